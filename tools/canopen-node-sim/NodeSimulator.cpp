/*
 * Runs a set of simulated CANopen nodes behind one send function. HandleFrame routes each bus
 * frame to NMT handling, to every LSS slave, to module nodes as process data, and to the SDO
 * servers by id. Each node lives in a heap-owned Entry that holds its LSS slave, the id it was
 * added with, its profile, the last payload of each PDO it sends and, for a valve module, its
 * motors and their periodic timer. Script lines are parsed when read and turned into timers that
 * later send a frame, change a truck setting or send a PDO encoded from a signal value. SetProfile
 * and SetFeedbackPeriod act on the entry added last, so they must follow the add call directly.
 */
#include "tools/canopen-node-sim/NodeSimulator.h"

#include "CAN/CANOpen/NMT.h"
#include "CAN/CANOpen/SDO.h"
#include "CoreData/TimerFactory.h"
#include "tools/CanFrameText.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace canopensim {

namespace {

const std::uint16_t IdentityObject = 0x1018;
const std::uint32_t Vendor = 0x0000034D;
// Where a node takes a block download (any length).
const std::uint16_t ProgramData = 0x1F50;

} // namespace

NodeSimulator::NodeSimulator(SimulatedNode::Send send)
    : m_Send(std::move(send)), m_Clock(std::make_shared<RealTimeProvider>())
{
}

void NodeSimulator::SetClock(std::shared_ptr<ITimeProvider> clock)
{
    m_Clock = std::move(clock);
    // Each motor's last step restarts on the new clock, so the first step after the switch does
    // not measure time across two clocks.
    for (auto& entry : m_Entries)
        entry->lastStep = m_Clock->Now();
}

const ValveFeedback* NodeSimulator::Valves(unsigned char nodeId) const
{
    // Only an entry with motors counts, so a node without them at the same id is passed over.
    for (const auto& entry : m_Entries)
        if (entry->valves && entry->node->NodeId() == nodeId)
            return entry->valves.get();
    return nullptr;
}

void NodeSimulator::SetProfile(const ModuleProfile& profile)
{
    // Takes the entry pushed last, so this must run right after Add. For a profile that is not a
    // valve module, only the pointer is stored.
    Entry& entry = *m_Entries.back();
    entry.profile = &profile;
    if (!IsValveModule(profile))
        return;
    entry.valves = std::make_unique<ValveFeedback>(profile);
    entry.lastStep = m_Clock->Now();
    entry.plantTimer = CoreData::TimerFactory::Make(PlantPeriodMilliseconds, true);
    // The handler keeps a reference to the entry. It stays valid because each Entry is owned
    // through a unique_ptr and never moves when m_Entries grows.
    entry.plantTimer->handler = [this, &entry](CoreData::ITimer&) { StepPlants(entry); };
}

void NodeSimulator::SetFeedbackPeriod(int milliseconds)
{
    Entry& entry = *m_Entries.back();
    if (!entry.valves)
        throw std::invalid_argument("only a valve module's feedback has a period");
    if (milliseconds < 1)
        throw std::invalid_argument("a feedback period is 1 ms or more");
    entry.plantTimer->SetInterval(milliseconds);
}

void NodeSimulator::StepPlants(Entry& entry)
{
    // The state is read before stepping. When the node is not operational, its motors run at 0 and
    // nothing is sent, but the elapsed time is still consumed.
    const bool started = entry.node->State() == NMT::Operational;
    RunPlants(entry, started);
    if (started)
        for (std::uint16_t base : entry.valves->Fill(entry.sent, entry.node->NodeId()))
            m_Send(entry.sent[base]);
}

void NodeSimulator::RefreshCounters(Entry& entry)
{
    // Records the bases sent before. Fill may add other bases to the map; those are erased so that
    // the start-up burst repeats only PDOs that already existed.
    std::set<std::uint16_t> had;
    for (const auto& sent : entry.sent)
        had.insert(sent.first);
    for (std::uint16_t base : entry.valves->Fill(entry.sent, entry.node->NodeId()))
        if (had.count(base) == 0)
            entry.sent.erase(base);
}

void NodeSimulator::RunPlants(Entry& entry, bool started)
{
    const timespec now = m_Clock->Now();
    // A clock that stands still or goes back gives a 0 s step. For example, lastStep at 10.000 s
    // and now at 10.150 s give 0.15 s.
    const double seconds = now > entry.lastStep ? TimespecToMilliseconds(now - entry.lastStep) / 1000.0 : 0.0;
    entry.lastStep = now;
    entry.valves->Step(seconds, m_Truck.plantGain, started);
}

SimulatedNode& NodeSimulator::AddNode(unsigned char nodeId, IndexOrder order, std::uint32_t productCode,
                                      std::uint32_t serialNumber)
{
    return Add(nodeId, order, productCode, serialNumber, false);
}

SimulatedNode& NodeSimulator::Add(unsigned char nodeId, IndexOrder order, std::uint32_t productCode,
                                  std::uint32_t serialNumber, bool shared)
{
    // Valid CANopen node ids are 1 to 127; 0 is the NMT broadcast target.
    if (nodeId < 1 || nodeId > 127)
        throw std::invalid_argument("node id " + std::to_string(nodeId) + " is outside 1..127");
    // Factory modules pass shared, so several may sit at one id; Node then finds only the first of
    // them.
    if (!shared && Node(nodeId))
        throw std::invalid_argument("node " + std::to_string(nodeId) + " is there already");
    auto entry = std::make_unique<Entry>();
    entry->node = std::make_unique<SimulatedNode>(nodeId, order, m_Send);
    ObjectDictionary& objects = entry->node->Objects();
    objects.SetNumber(0x1000, 0, 0x00000191, 4);
    // Sub-index 0 holds the number of identity entries that follow, written one byte wide.
    objects.SetNumber(IdentityObject, 0, 4, 1);
    objects.SetNumber(IdentityObject, 1, Vendor, 4);
    objects.SetNumber(IdentityObject, 2, productCode, 4);
    objects.SetNumber(IdentityObject, 3, 0x00010000, 4);
    objects.SetNumber(IdentityObject, 4, serialNumber, 4);
    // An empty object so that a block download has somewhere to write.
    objects.Set(ProgramData, 0, {});
    // This system's LSS addresses carry vendor and revision 0.
    entry->home = nodeId;
    entry->lss = std::make_unique<LssSlave>(LssSlave::Address{0, productCode, 0, serialNumber}, m_Send);
    m_Entries.push_back(std::move(entry));
    return *m_Entries.back()->node;
}

SimulatedNode& NodeSimulator::AddModule(const ModuleProfile& profile, unsigned char nodeId, unsigned firmwareVersion,
                                        std::uint32_t serialNumber)
{
    SimulatedNode& node = AddNode(nodeId, profile.order, profile.partNumber, serialNumber);
    ApplyProfile(node, profile, firmwareVersion);
    SetProfile(profile);
    return node;
}

SimulatedNode& NodeSimulator::AddFactoryModule(const ModuleProfile& profile, unsigned firmwareVersion,
                                               std::uint32_t serialNumber)
{
    // shared is true, so this device may join others already sitting at the kind's default id.
    SimulatedNode& node = Add(profile.defaultNodeId, profile.order, profile.partNumber, serialNumber, true);
    ApplyProfile(node, profile, firmwareVersion);
    SetProfile(profile);
    return node;
}

SimulatedNode* NodeSimulator::Node(unsigned char nodeId)
{
    for (auto& entry : m_Entries)
        if (entry->node->NodeId() == nodeId)
            return entry->node.get();
    return nullptr;
}

SimulatedNode* NodeSimulator::NodeBySerial(std::uint32_t serialNumber)
{
    for (auto& entry : m_Entries)
        if (entry->lss->GetAddress().serial == serialNumber)
            return entry->node.get();
    return nullptr;
}

void NodeSimulator::AddDefaultNodes()
{
    // The profiles are found by part number. Each default module gets firmware version 20 and a
    // serial number of 100000 plus its node id.
    AddModule(*FindProfile(3324476), 6, 20, 100006);
    AddModule(*FindProfile(3308732), 16, 20, 100016);
    AddModule(*FindProfile(3325481), 20, 20, 100020);
}

void NodeSimulator::BootAll()
{
    for (auto& entry : m_Entries)
        entry->node->Boot();
}

void NodeSimulator::HandleFrame(const CanMessage& frame)
{
    // Identifier 0 is NMT: byte 0 is the command and byte 1 the target node id, where 0 addresses
    // every node.
    if (frame.m_Id == 0) {
        const unsigned char command = frame.m_Data[0], target = frame.m_Data[1];
        const bool reset = command == NMT::ResetNode || command == NMT::ResetCommunication;
        for (auto& entry : m_Entries) {
            if (target != 0 && target != entry->node->NodeId())
                continue;
            // A node id configured by LSS is taken at the reset; without one the node
            // goes back to its own.
            if (reset)
                entry->node->SetNodeId(entry->lss->PendingNodeId() ? entry->lss->TakePendingNodeId() : entry->home);
            // The state before the command decides both how the motors ran until now and whether
            // this command starts the node.
            const bool wasStarted = entry->node->State() == NMT::Operational;
            // The motors ran as the node was until now: the counters of its first
            // frames are those of this moment.
            if (entry->valves)
                RunPlants(*entry, wasStarted);
            entry->node->HandleNmt(command);
            // A module entering operation sends its process data as it stands, as
            // real modules do: what was scripted before the master listened arrives,
            // and the counters a frame of it carried before (a reset, a stop) as they
            // count now, not as that frame had them.
            if (!wasStarted && entry->node->State() == NMT::Operational) {
                if (entry->valves)
                    RefreshCounters(*entry);
                for (auto& [base, pdo] : entry->sent) {
                    // The identifier is rebuilt from the current node id, because a reset may have
                    // moved the node since the payload was stored.
                    pdo.m_Id = base + entry->node->NodeId();
                    m_Send(pdo);
                }
            }
        }
        return;
    }
    if (frame.m_Id == LssSlave::RequestId) {
        HandleLss(frame);
        return;
    }
    // Every module node sees every process-data frame; its own node id goes with the frame to the
    // ports and to the description.
    if (frame.m_Id >= 0x200 && frame.m_Id < SDO::ResponseBase)
        for (const auto& entry : m_Entries) {
            if (!entry->profile)
                continue;
            if (entry->valves)
                entry->valves->HandlePorts(frame, entry->node->NodeId(), m_Truck.valveFullScale);
            if (!m_Printer)
                continue;
            const std::string text =
                DescribeReceived(*entry->profile, entry->node->NodeId(), frame, m_Truck.valveFullScale);
            if (!text.empty())
                m_Printer(text);
        }
    // Nodes sharing one id, as factory modules can, each handle the request.
    if (frame.m_Id > SDO::RequestBase && frame.m_Id <= SDO::RequestBase + 127) {
        const auto target = static_cast<unsigned char>(frame.m_Id - SDO::RequestBase);
        for (auto& entry : m_Entries)
            if (entry->node->NodeId() == target)
                entry->node->HandleSdo(frame);
    }
}

void NodeSimulator::HandleLss(const CanMessage& frame)
{
    // LSS command 0x04 with mode 0 switches every device back to waiting. Each slave handles the
    // frame before the check, so a pending id set by it is already there.
    const bool backToWaiting = frame.m_Data[0] == 0x04 && frame.m_Data[1] == 0;
    for (auto& entry : m_Entries) {
        entry->lss->Handle(frame);
        if (m_LssAtOnce && backToWaiting && entry->lss->PendingNodeId()) {
            entry->node->SetNodeId(entry->lss->TakePendingNodeId());
            entry->node->HandleNmt(NMT::ResetNode);
        }
    }
}

void NodeSimulator::Schedule(int delayMilliseconds, const CanMessage& frame)
{
    ScheduleAction(delayMilliseconds, [send = m_Send, frame] { send(frame); });
}

void NodeSimulator::ScheduleAction(int delayMilliseconds, std::function<void()> action)
{
    // A zero or negative delay runs the action inline, before this call returns.
    if (delayMilliseconds <= 0) {
        action();
        return;
    }
    // Drops timers that are no longer enabled, so the list does not grow with every scheduled
    // line.
    m_Scheduled.remove_if([](const std::shared_ptr<CoreData::ITimer>& timer) { return !timer->IsEnabled(); });
    auto timer = CoreData::TimerFactory::Make(delayMilliseconds, false);
    timer->handler = [action = std::move(action)](CoreData::ITimer&) { action(); };
    // The list holds the shared timer, which keeps it and its action alive until it fires.
    m_Scheduled.push_back(std::move(timer));
}

bool NodeSimulator::ScheduleLine(const std::string& line, std::string& error)
{
    std::istringstream words(line);
    std::string first, second, rest;
    words >> first;
    // Blank lines and comments succeed without scheduling anything.
    if (first.empty() || first[0] == '#')
        return true;
    std::string frameText = first;
    long delay = 0;
    // With a second word, the first one is the delay. For example, "250 9.port1=600" gives 250 ms
    // and the signal text. Delays from 0 to 86,400,000 ms (24 h) are accepted.
    if (words >> second) {
        char* end = nullptr;
        errno = 0;
        delay = std::strtol(first.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || delay < 0 || delay > 24L * 3600 * 1000) {
            error = "\"" + first + "\" is not a time in milliseconds";
            return false;
        }
        frameText = second;
    }
    if (words >> rest) {
        error = "more than a time and a frame";
        return false;
    }
    // The setting prefixes are checked first, because their text also contains '='.
    if (frameText.rfind("speed=", 0) == 0 || frameText.rfind("gain=", 0) == 0)
        return ScheduleSetting(delay, frameText, error);
    if (frameText.find('=') != std::string::npos)
        return ScheduleSignal(delay, frameText, error);
    can_frame raw;
    if (!tools::ParseFrame(frameText, raw, error))
        return false;
    CanMessage frame;
    // The mask keeps the identifier bits and drops any flag bits the parser set.
    frame.m_Id = raw.can_id & CAN_EFF_MASK;
    std::copy(raw.data, raw.data + raw.can_dlc, frame.m_Data);
    Schedule(static_cast<int>(delay), frame);
    return true;
}

bool NodeSimulator::ScheduleSetting(long delay, const std::string& text, std::string& error)
{
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    double value = 0.0;
    // Parse checks the value when the line is read, so a bad line fails at once; the setting
    // itself changes only when the action runs.
    if (!TruckSettings::Parse(name, text.substr(equals + 1), value, error))
        return false;
    ScheduleAction(static_cast<int>(delay), [this, name, value] {
        std::string ignored;
        m_Truck.Set(name, value, ignored);
    });
    return true;
}

bool NodeSimulator::ScheduleSignal(long delay, const std::string& text, std::string& error)
{
    const std::size_t dot = text.find('.');
    const std::size_t equals = text.find('=');
    char* end = nullptr;
    // For "9.port1=600", strtoul stops at the dot, so end must sit at index 1; "9x.port1=600" is
    // rejected by the test below.
    const unsigned long id = std::strtoul(text.c_str(), &end, 10);
    Entry* module = nullptr;
    for (auto& entry : m_Entries)
        if (!module && entry->profile && entry->node->NodeId() == id)
            module = entry.get();
    if (dot == std::string::npos || dot > equals || end != text.c_str() + dot || !module) {
        error = "\"" + text + "\" names no simulated module node";
        return false;
    }
    const std::string name = text.substr(dot + 1, equals - dot - 1);
    const std::string valueText = text.substr(equals + 1);
    const double value = std::strtod(valueText.c_str(), &end);
    if (valueText.empty() || *end != '\0') {
        error = "\"" + valueText + "\" is not a number";
        return false;
    }
    for (const PdoField& field : module->profile->sent) {
        if (field.name != name)
            continue;
        // The payload is kept per PDO in the entry, so this signal joins those scripted before
        // into one frame. Schedule copies the frame now, so the sent frame holds only signals from
        // earlier lines, whatever their delays.
        CanMessage& frame = module->sent[field.base];
        frame.m_Id = field.base + module->node->NodeId();
        EncodeField(field, value, frame.m_Data);
        Schedule(static_cast<int>(delay), frame);
        return true;
    }
    error = std::string(module->profile->name) + " has no signal \"" + name + "\"";
    return false;
}

} // namespace canopensim
