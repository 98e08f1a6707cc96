#pragma once

#include "CoreData/Datum.h"
#include "modules/Module.h"
#include "modules/OutputPort.h"
#include "modules/ProportionalOutputDatum.h"

#include <list>
#include <map>
#include <memory>
#include <string>

// A module that drives valve ports (the valve modules and the direct module). It keeps
// the item of each configured port: an on/off output item for an on/off usage, a
// proportional output item for the others. The module's CANopen mapping sends the
// value of each port.
class OutputModule : public Module {
public:
    OutputModule(unsigned int partNumber, unsigned int moduleNumber);

    // Makes the port's item from the bool (on/off usages) or int (proportional usages)
    // command item of the name, taken from the in-process registry when local is set,
    // else from the data store (whose errors pass on), replacing any earlier item of
    // the port. An unknown usage is logged and adds nothing.
    void AddOutput(int port, const std::string& name, int usage, const std::string& commandName, bool local);

    // A new handle of the port's item, with a change handler of its own; for a port
    // without an output a new free-standing item holding 0. A handle stays with the item
    // the port had when it was made.
    std::shared_ptr<CoreData::Datum<int>> GetOutputDatum(int port);

    // Adds to each proportional output of this module the usages chained to its usage
    // (usage -> chained usages), and removes the entries it used.
    void ApplyOutputUsages(std::map<int, std::list<int>>& usages);

private:
    // The latest proportional output made for each usage but the joystick's.
    std::map<int, std::shared_ptr<ProportionalOutputDatum>> m_ProportionalOutputs;
    std::map<int, std::shared_ptr<OutputPort>> m_Ports;
};
