#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/ITimer.h"
#include "tools/canopen-node-sim/ModuleProfiles.h"
#include "tools/canopen-node-sim/SimulatedNode.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace canopensim {

// Any number of simulated CANopen nodes on one bus. Every frame of the bus goes to
// HandleFrame; what the nodes send leaves through the send function. NMT commands
// reach the node they name (node 0: all); SDO requests 0x600 + n reach node n.
class NodeSimulator {
public:
    explicit NodeSimulator(SimulatedNode::Send send);

    // A new node with its identity object 0x1018 (vendor, product code, revision, serial)
    // and an empty program data object 0x1F50 for block transfers.
    // Throws std::invalid_argument for an id outside 1..127 or one already present.
    SimulatedNode& AddNode(unsigned char nodeId, IndexOrder order, std::uint32_t productCode = 0,
                           std::uint32_t serialNumber = 0);
    // A node standing for a module of the profile: its identity, index order and
    // start-up objects, the firmware version given; its PDOs can be scripted by signal.
    SimulatedNode& AddModule(const ModuleProfile& profile, unsigned char nodeId, unsigned firmwareVersion,
                             std::uint32_t serialNumber = 0);
    // Receives the text of every process-data frame a module node gets, decoded.
    void SetPrinter(std::function<void(const std::string&)> printer) { m_Printer = std::move(printer); }
    // The node of the id, or null.
    SimulatedNode* Node(unsigned char nodeId);
    // The modules this system has on every bus: hub 6, operator interface 16 and
    // simulator 20, with their profiles.
    void AddDefaultNodes();
    // Every node sends its boot-up and starts its heartbeat.
    void BootAll();

    void HandleFrame(const CanMessage& frame);
    // Sends the frame after the delay (ms; 0 or less: at once).
    void Schedule(int delayMilliseconds, const CanMessage& frame);
    // A script line "[<ms>] <frame in the cansend form>": the frame is sent that long
    // after now. "[<ms>] <node>.<signal>=<value>" sets a signal of a module node (in its
    // unit, as the profile names it) and sends the PDO that carries it. Blank lines and lines starting with '#' do nothing. False, with the
    // reason, when the line is neither.
    bool ScheduleLine(const std::string& line, std::string& error);

private:
    struct ModuleNode {
        const ModuleProfile* profile;
        // The payload of each PDO the module sends, by identifier base.
        std::map<std::uint16_t, CanMessage> sent;
    };

    bool ScheduleSignal(long delay, const std::string& text, std::string& error);

    SimulatedNode::Send m_Send;
    std::function<void(const std::string&)> m_Printer;
    std::map<unsigned char, ModuleNode> m_Modules;
    std::map<unsigned char, std::unique_ptr<SimulatedNode>> m_Nodes;
    std::list<std::shared_ptr<CoreData::ITimer>> m_Scheduled;
};

} // namespace canopensim
