#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/Datum.h"
#include "modules/Module.h"
#include "modules/OutputPort.h"
#include "modules/ProportionalOutputDatum.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FeedbackRunDown;
class PDO_MessageMapping;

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

    // Files a transmit PDO of the node mapping that carries ports of this module (and
    // nothing else: its other bits are always 0).
    void AddPortMessage(const std::shared_ptr<PDO_MessageMapping>& pdo);
    // The frames that set every port of this module to 0: one per transmit PDO filed,
    // at its identifier of now, with eight zero bytes. They are made without the data
    // store, for the bus itself when the control program ends; none while the node
    // mapping has not been built.
    std::vector<CanMessage> PortsOffFrames() const;

    // Files a feedback counter item of the module (process-local, stamped samples), whose
    // motor runs down when the module is taken out of use.
    void AddFeedbackCounter(const std::string& item);
    // The feedback counters whose frames come now (the module in use, its node
    // communicating): those a run-down reads. None otherwise.
    std::vector<std::string> CountersSending() const;

    // Taken out of use while its node communicates, a module with feedback counters puts
    // its ports to 0 at once (its port frames carry zeros from here on, the first sent
    // now) and reads its counters on until their motors have run down
    // (FeedbackRunDown, at most CoreData::CounterRunDown::SwitchLimitMs), so that what
    // they still turn out is read and booked; only then its node mapping is switched off
    // (the node reset). Otherwise, and without a node mapping, as Module does.
    void DeactivateCAN() override;
    // Back in use: a run-down under way ends without the reset, the port frames carry the
    // ports' values again.
    void ActivateCAN() override;
    // A run-down is under way.
    bool RunningDown() const;

    ~OutputModule() override;

private:
    void HoldPortsAtZero(bool held);

    // The latest proportional output made for each usage but the joystick's.
    std::map<int, std::shared_ptr<ProportionalOutputDatum>> m_ProportionalOutputs;
    std::map<int, std::shared_ptr<OutputPort>> m_Ports;
    // Owned by the node mapping.
    std::vector<std::weak_ptr<PDO_MessageMapping>> m_PortMessages;
    std::vector<std::string> m_FeedbackCounters;
    std::unique_ptr<FeedbackRunDown> m_RunDown;
};
