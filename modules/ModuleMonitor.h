#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Timestamped.h"

#include <list>
#include <memory>
#include <string>
#include <utility>

// Makes chosen in-process signals of one module visible in the data store, for service
// and diagnostics. Each signal is a pair: the local item and a data-store item of the
// same name (the published item, write-cached, declared with the local value when the
// pair is added). While enabled, every change of a local item is written to its
// published item; while disabled nothing is forwarded and nothing is remembered: the
// next switch on publishes the values the local items hold at that moment.
//
// Switching on installs a forwarder as the change handler of each local handle (the
// monitor's own handle for the by-name adders, the given item for the two Datum
// adders); switching off clears those handlers. A module hands the Datum adders an
// item of its own that nothing else uses for its change handler.
class ModuleMonitor {
public:
    ModuleMonitor();
    ModuleMonitor(const ModuleMonitor&) = delete;
    ModuleMonitor& operator=(const ModuleMonitor&) = delete;

    // By name, each from a new handle of the in-process item of that name (created when
    // no handle of the name exists yet).
    // The published value is the low 16 bits of the local value as a signed 16-bit number.
    void AddInt16(const std::string& name);
    void AddBool(const std::string& name);
    void AddDouble(const std::string& name);
    // Published as an int: the value without its time.
    void AddTimestampedInt(const std::string& name);
    void AddInt(const std::string& name);
    void AddString(const std::string& name);
    // An item the module already holds, published under the name.
    void AddBoolDatum(const std::shared_ptr<CoreData::Datum<bool>>& item, const std::string& name);
    void AddIntDatum(const std::shared_ptr<CoreData::Datum<int>>& item, const std::string& name);

    // On: publishes every local value once and forwards its later changes; off: stops
    // forwarding. A request for the current state does nothing. Pairs added while on are
    // forwarded from the next switch on.
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_Enabled; }

    static void PublishInt16(const std::shared_ptr<CoreData::Datum<int>>& published, int value);
    static void PublishTimestampedInt(const std::shared_ptr<CoreData::Datum<int>>& published,
                                      const CoreData::Timestamped<int>& value);

private:
    // The pairs of one value type, in the order added, with the conversion from the
    // local value to the published one.
    template <typename Local, typename Published>
    struct List {
        using Convert = Published (*)(const Local&);
        explicit List(Convert conversion) : convert(conversion) {}
        Convert convert;
        std::list<std::pair<std::shared_ptr<CoreData::Datum<Local>>, std::shared_ptr<CoreData::Datum<Published>>>> pairs;
    };

    template <typename Local, typename Published>
    static void Add(List<Local, Published>& list, const std::shared_ptr<CoreData::Datum<Local>>& local,
                    const std::string& name);
    template <typename Local, typename Published>
    static void Subscribe(List<Local, Published>& list);
    template <typename Local, typename Published>
    static void Unsubscribe(List<Local, Published>& list);

    bool m_Enabled = false;
    List<int, int> m_Int16;
    List<bool, bool> m_Bools;
    List<double, double> m_Doubles;
    List<CoreData::Timestamped<int>, int> m_TimestampedInts;
    List<int, int> m_Ints;
    List<std::string, std::string> m_Strings;
};
