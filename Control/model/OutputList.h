#pragma once

#include "CoreData/Datum.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The outputs of material-flow controllers, by name: the duty items (percent, as
// the valve output chains carry them to the modules) and the on/off valve items
// (lane and boom valves). A controller registers every output item as it makes it
// and drives the output through the handle it gets back; a duty written through
// such a handle is held to 0..100 %, the first duty out of range logged once
// (HeldRange::Duty). The control application joins the lists of all its controllers into
// one, which the shutdown supervisor switches off when the spreading system stops
// being active; a test walks the same list.
//
//   IntItem output = m_Outputs.AddDuty("PrewetOutputDC", LocalCached<int>("PrewetOutputDC"));
//   output->Write(150);   // writes 100 and logs once
class OutputList {
public:
    using DutyItem = std::shared_ptr<CoreData::Datum<int>>;
    using ValveItem = std::shared_ptr<CoreData::Datum<bool>>;

    struct Duty {
        std::string name;
        DutyItem item;
    };
    struct Valve {
        std::string name;
        ValveItem item;
    };

    // Registers the duty item under `name` and returns the handle to drive it
    // through. A null name is an output the instance does not have: the item is
    // returned as it is and not registered.
    DutyItem AddDuty(const char* name, DutyItem item);
    DutyItem AddDuty(const std::string& name, DutyItem item) { return AddDuty(name.c_str(), std::move(item)); }
    ValveItem AddValve(const char* name, ValveItem item);

    // Takes the other list's outputs in; both then share the handles.
    void Add(const OutputList& other);

    // Every duty to 0 and every valve closed.
    void AllOff() const;

    const std::vector<Duty>& Duties() const { return m_Duties; }
    const std::vector<Valve>& Valves() const { return m_Valves; }
    std::size_t Size() const { return m_Duties.size() + m_Valves.size(); }

private:
    std::vector<Duty> m_Duties;
    std::vector<Valve> m_Valves;
};
