#pragma once

#include "Control/model/IDataLogger.h"
#include "CoreData/Datum.h"
#include "CoreData/Enumeration.h"
#include "CoreData/ITimer.h"

#include <list>
#include <memory>

// Publishes what the truck spread as deltas: once a second, and at once when key
// power, the spray bar or an active material number changes, every registered
// logger fills a fresh record with what it accumulated since the last report; the
// main record goes to "DataLogging_SystemState" and, when a tow-plough function is
// configured, the tow-plough record to "DataLogging_TP_SystemState". A
// "ClearCommand" publishes at once with that clear option. A record carries the
// material numbers of the interval it covers.
class DataReporter {
public:
    explicit DataReporter(std::shared_ptr<CoreData::ITimer> timer);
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

private:
    void Stamp(CoreData::DataLoggingSystemState& record, DataLoggingClearDataOptions option);

    std::list<std::shared_ptr<IDataLogger>> m_Loggers;
    std::list<std::shared_ptr<IDataLogger>> m_TowPlowLoggers;
    std::shared_ptr<CoreData::ITimer> m_Timer;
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
};
