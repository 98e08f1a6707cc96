#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/ITimer.h"
#include "CoreData/TimeFunctions.h"
#include "tools/canopen-node-sim/LssSlave.h"
#include "tools/canopen-node-sim/ModuleProfiles.h"
#include "tools/canopen-node-sim/SimulatedNode.h"
#include "tools/canopen-node-sim/TruckSettings.h"
#include "tools/canopen-node-sim/ValveFeedback.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace canopensim {

// Any number of simulated CANopen nodes on one bus. Every frame of the bus goes to
// HandleFrame; what the nodes send leaves through the send function. NMT commands
// reach the nodes they name (node 0: all); SDO requests 0x600 + n reach the nodes at n.
//
// Every node has an LSS slave with the address vendor 0, product code, revision 0,
// serial number. A node id configured by LSS is taken at the node's next NMT reset, or,
// with SetLssTakesIdAtOnce, as soon as the master switches the devices back to waiting
// (the node then boots at the new id). It is not stored: a later reset brings the node
// back to the id it was added with. Devices fresh from the factory all sit at their
// kind's default node id (AddFactoryModule), several at one id if need be, until LSS
// moves them.
//
// Every valve module node (20-port, 10-port, direct) drives three motors with its ports
// 1 to 3 (ValveFeedback); every 100 ms (or its own feedback period) the motors run for
// the time that passed on the clock and, while the node is started, it sends the PDOs
// that carry its feedback counters, the other signals in them as last scripted. The truck settings (plant
// gain, valve full scale, vehicle speed) are read where they are used, so a change
// takes effect at the next step.
class NodeSimulator {
public:
    static const int PlantPeriodMilliseconds = 100;

    explicit NodeSimulator(SimulatedNode::Send send);

    // The clock the motors measure their steps on (the monotonic clock by default).
    void SetClock(std::shared_ptr<ITimeProvider> clock);
    TruckSettings& Truck() { return m_Truck; }
    // The motors of the valve module node at the id, or null.
    const ValveFeedback* Valves(unsigned char nodeId) const;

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
    // A device of the profile in its factory default state: at the kind's default node
    // id, which other factory devices may share, with no configuration of its own.
    SimulatedNode& AddFactoryModule(const ModuleProfile& profile, unsigned firmwareVersion, std::uint32_t serialNumber);
    // The valve module added last reports its feedback every `milliseconds` (100 unless
    // set). Throws std::invalid_argument for another node, or a period below 1 ms.
    void SetFeedbackPeriod(int milliseconds);
    // The first node at the id, or null.
    SimulatedNode* Node(unsigned char nodeId);
    // The node with the serial number, or null.
    SimulatedNode* NodeBySerial(std::uint32_t serialNumber);
    // LSS node ids are taken when the devices are switched back to waiting, not at the
    // next reset.
    void SetLssTakesIdAtOnce(bool atOnce) { m_LssAtOnce = atOnce; }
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
    // unit, as the profile names it) and sends the PDO that carries it.
    // "[<ms>] speed=<km/h>" and "[<ms>] gain=<g>" change the truck settings then. Blank
    // lines and lines starting with '#' do nothing. False, with the reason, when the
    // line is none of these.
    bool ScheduleLine(const std::string& line, std::string& error);

private:
    struct Entry {
        std::unique_ptr<SimulatedNode> node;
        std::unique_ptr<LssSlave> lss;
        // The id the node was added with, which it takes at a reset without an LSS id.
        unsigned char home = 0;
        // A module node's profile, else null.
        const ModuleProfile* profile = nullptr;
        // The payload of each PDO the module sends, by identifier base.
        std::map<std::uint16_t, CanMessage> sent;
        // A valve module's motors, else null; when they last ran, and the timer of their
        // steps and feedback.
        std::unique_ptr<ValveFeedback> valves;
        timespec lastStep{};
        std::shared_ptr<CoreData::ITimer> plantTimer;
    };

    SimulatedNode& Add(unsigned char nodeId, IndexOrder order, std::uint32_t productCode, std::uint32_t serialNumber,
                       bool shared);
    void HandleLss(const CanMessage& frame);
    bool ScheduleSignal(long delay, const std::string& text, std::string& error);
    bool ScheduleSetting(long delay, const std::string& text, std::string& error);
    // Runs the action after the delay (ms; 0 or less: at once).
    void ScheduleAction(int delayMilliseconds, std::function<void()> action);
    // A module node added last: its profile and, for a valve module, its motors.
    void SetProfile(const ModuleProfile& profile);
    void StepPlants(Entry& entry);
    // Runs a valve module's motors from their last step to now, at their duties while
    // `started`, else at 0.
    void RunPlants(Entry& entry, bool started);
    // The counters as they stand now in those of a valve module's PDOs it sent before.
    void RefreshCounters(Entry& entry);

    SimulatedNode::Send m_Send;
    std::function<void(const std::string&)> m_Printer;
    // In the order the nodes were added; entries never move.
    std::vector<std::unique_ptr<Entry>> m_Entries;
    bool m_LssAtOnce = false;
    std::list<std::shared_ptr<CoreData::ITimer>> m_Scheduled;
    TruckSettings m_Truck;
    std::shared_ptr<ITimeProvider> m_Clock;
};

} // namespace canopensim
