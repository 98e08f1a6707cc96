#pragma once

#include "Control/model/IDataLogger.h"
#include "Control/supervision/UnbookedAmounts.h"
#include "CoreData/Datum.h"
#include "CoreData/Enumeration.h"
#include "CoreData/ITimer.h"
#include "CoreData/TimeFunctions.h"

#include <list>
#include <memory>

// Publishes what the truck spread as deltas: once a second, and at once when key
// power, the spray bar or an active material number changes, every registered
// logger fills a fresh record with what it accumulated since the last report; the
// main record goes to "DataLogging_SystemState" and, when a tow-plough function is
// configured, the tow-plough record to "DataLogging_TP_SystemState". A
// "ClearCommand" publishes at once with that clear option. A record carries the
// material numbers of the interval it covers.
//
// What the loggers counted is booked once the data store has taken its record. Until
// then it is unbooked (Unbooked), in two parts: the records whose write went out and has
// not come back (the store may still take them), counted from the end of the last record
// it took; and what no record sent holds (a record filled and not sent yet and, at each
// look (LookAtUnbooked), what the loggers hold since), counted from the end of the last
// record sent, by the reporter's clock.
class DataReporter {
public:
    DataReporter(std::shared_ptr<CoreData::ITimer> timer, std::shared_ptr<ITimeProvider> clock);
    virtual ~DataReporter();
    DataReporter(const DataReporter&) = delete;
    DataReporter& operator=(const DataReporter&) = delete;

    // Loggers are held, not owned by the reporter alone; the caller keeps them alive.
    void AddLogger(std::shared_ptr<IDataLogger> logger);
    void AddTowPlowLogger(std::shared_ptr<IDataLogger> logger);
    // The registered loggers, in the order in which they fill their records.
    const std::list<std::shared_ptr<IDataLogger>>& Loggers() const { return m_Loggers; }
    const std::list<std::shared_ptr<IDataLogger>>& TowPlowLoggers() const { return m_TowPlowLoggers; }

    void Report(DataLoggingClearDataOptions option);

    // What no record in the data store holds yet, as the last look or report left it;
    // readable from any thread, also after the reporter has gone.
    std::shared_ptr<const UnbookedAmounts> Unbooked() const { return m_Unbooked; }
    // Looks at what the loggers hold now (without restarting them) and at the records
    // not yet taken, and sets the unbooked amounts from them.
    void LookAtUnbooked();

private:
    struct Amounts {
        double kg = 0.0;
        double litres = 0.0;
    };
    static Amounts Of(const CoreData::DataLoggingSystemState& record);
    bool TowPlowConfigured();
    void Stamp(CoreData::DataLoggingSystemState& record, DataLoggingClearDataOptions option);
    void SetUnbooked(Amounts amounts, std::int64_t to);
    // Writes a filled record, its amounts sent and not acknowledged from then on; `last`:
    // no record filled with it is still to go.
    void Send(CoreData::Datum<CoreData::DataLoggingSystemState>& item, const CoreData::DataLoggingSystemState& record,
              Amounts amounts, std::int64_t filled, bool last);
    std::int64_t Now();

    std::list<std::shared_ptr<IDataLogger>> m_Loggers;
    std::list<std::shared_ptr<IDataLogger>> m_TowPlowLoggers;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    std::shared_ptr<ITimeProvider> m_Clock;
    std::shared_ptr<CoreData::Datum<CoreData::DataLoggingSystemState>> m_Record;
    std::shared_ptr<CoreData::Datum<CoreData::DataLoggingSystemState>> m_TowPlowRecord;
    std::shared_ptr<CoreData::Datum<bool>> m_KeyPower;
    std::shared_ptr<Enumeration<DataLoggingClearDataOptions>> m_ClearCommand;
    std::shared_ptr<CoreData::Datum<int>> m_GranularMaterial;
    std::shared_ptr<CoreData::Datum<int>> m_PrewetMaterial;
    std::shared_ptr<CoreData::Datum<int>> m_DirectMaterial;
    std::shared_ptr<CoreData::Datum<bool>> m_TowPlowGranular;
    std::shared_ptr<CoreData::Datum<bool>> m_TowPlowDirect;
    std::shared_ptr<CoreData::Datum<bool>> m_SprayBarEnabled;
    std::shared_ptr<CoreData::Datum<bool>> m_SprayBarActive;
    int m_Granular = 0;
    int m_Prewet = 0;
    int m_Direct = 0;
    std::shared_ptr<UnbookedAmounts> m_Unbooked = std::make_shared<UnbookedAmounts>();
    // What the records filled and not sent yet hold; whether there are any.
    Amounts m_Unsent;
    bool m_FilledUnsent = false;
    // What the records whose write has not come back hold, how many there are, and the
    // end of the last of them.
    Amounts m_Sent;
    int m_SentRecords = 0;
    std::int64_t m_SentUntil = 0;
    // The end of the last record the data store took (at first, the reporter's start).
    std::int64_t m_BookedUntil = 0;
};
