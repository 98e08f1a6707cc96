/*
 * Implements one CANopen node's mapping. HandleMessage sorts incoming frames by identifier into
 * SDO answers, heartbeats, emergencies and receive PDOs. TimeOut, driven by the owner's timer,
 * ticks the heartbeat trackers, starts the first incomplete configuration sequence and sends due
 * transmit PDOs. The sequence list and its cursor m_Current are shared by the configuration,
 * heartbeat and activation code. The node-active item (active and assigned) gates SDO requests and
 * change-driven PDO frames, and the device manager's communicating flag, written by the heartbeat
 * callback, decides whether a tick does anything beyond supervision.
 */
#include "CAN/CANOpen/CANOpenMapping.h"

#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/IDeviceManager.h"
#include "CAN/MappedConstant.h"
#include "CAN/NullMappedValue.h"
#include "CAN/ThrottledPDO_MessageMapping.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/FatalError.h"
#include "kit/Log.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr std::uint32_t NMT_Id = 0x000;
constexpr std::uint32_t EmergencyBase = 0x080;
constexpr std::uint32_t SDO_ResponseBase = 0x580;
constexpr std::uint32_t HeartbeatBase = 0x700;
constexpr std::uint32_t FirstReceivePDO = 0x180;
constexpr std::uint32_t FirstTransmitPDO = 0x200;
// Only the first four PDOs of each direction get an identifier derived from these bases (see
// AddReceivePDO and AddTransmitPDO).
constexpr std::size_t NumberedPDOs = 4;

// Data bytes a frame of the node must carry to be read.
constexpr unsigned HeartbeatBytes = 1;   // the state
constexpr unsigned EmergencyBytes = 2;   // the error code
constexpr unsigned SDO_AnswerBytes = 8;  // every SDO answer is a full frame

constexpr int BootUp = 0x00;
constexpr int Operational = 0x05;
constexpr int PreOperational = 0x7F;

// SendNMT checks this range, so id 0 (which would address every node) and ids above 127 send no
// NMT command.
bool IsNodeId(int nodeId)
{
    return nodeId >= 1 && nodeId <= 127;
}

} // namespace

// The initializers rely on declaration order: m_Sequences is built before m_Current takes its
// end(), and m_NodeId is set before the trackers read NodeByte().
CANOpenMapping::CANOpenMapping(std::uint32_t partNumber, int nodeId, bool resetAllowed,
                               std::shared_ptr<IDeviceManager> deviceManager, bool standardIndexOrder,
                               std::shared_ptr<CoreData::ITimer> sdoTimeout)
    : m_PartNumber(partNumber),
      m_NodeId(nodeId),
      m_ResetAllowed(resetAllowed),
      m_Current(m_Sequences.end()),
      m_Heartbeat(NodeByte(), HeartbeatTimeoutMilliseconds, [this](unsigned char, bool present) { OnHeartbeatState(present); }),
      m_Presence(NodeByte(), HeartbeatTimeoutMilliseconds,
                 [this](unsigned char, bool present) { OnUnassignedHeartbeatState(present); }),
      m_Devices(std::move(deviceManager)),
      m_SdoTimeout(std::move(sdoTimeout)),
      m_StandardIndexOrder(standardIndexOrder)
{
    // Runs only while a sequence waits for its answer.
    m_SdoTimeout->SetEnabled(false);
    // Starts true to match the defaults of m_Active and m_Assigned. The changed handler is
    // attached only after this first Write, so that write runs no OnActiveChanged.
    m_NodeActive = CoreData::WriteCachedDatum<bool>::CreateDiscrete();
    m_NodeActive->Write(true);
    m_NodeActive->changed = [this](CoreData::Datum<bool>&, const bool&) { OnActiveChanged(); };
    m_EStop = CoreData::Factory::latest()->Get<bool>("EStopActive");
    m_EStop->changed = [this](CoreData::Datum<bool>&, const bool&) { OnEStopChanged(); };
    m_EmergencyItem = CoreData::WriteCachedDatum<int>::GetLocal("EmergencyErrorCode");
    m_HeartbeatTime = CoreData::DiscreteDatum<int>::Create();

    // These become the first two list entries: the download writes 500 to 0x1017, and the upload
    // reads it back into m_HeartbeatTime. With standard index order both swap their index bytes
    // before they are built.
    auto heartbeatTime = SDO_Builder::Download(ProducerHeartbeatObject).SetValue(MappedConstant::Create(16, ProducerHeartbeatMilliseconds));
    auto readBack = SDO_Builder::Upload(ProducerHeartbeatObject).SetValue(ConcreteMappedDatum<int>::Create(m_HeartbeatTime, 16));
    if (standardIndexOrder) {
        heartbeatTime.SwapIndexBytes();
        readBack.SwapIndexBytes();
    }
    AddSDO(heartbeatTime);
    // The upload is built here rather than through AddSDO so the mapping keeps a handle on it. It
    // is marked complete at once, which makes the first pass skip it; HandleHeartbeat clears it on
    // a pre-operational to operational step.
    m_HeartbeatTimeCheck = readBack.Create(*this);
    m_HeartbeatTimeCheck->SetInitialComplete(true);
    AddSequence(m_HeartbeatTimeCheck);
    m_HeartbeatTime->changed = [this](CoreData::Datum<int>&, const int& value) { OnHeartbeatTimeReadBack(value); };
}

// The handlers capture this, and the items are shared pointers that other code can also hold, so
// the handlers are cleared before the mapping goes. Running transfers are cancelled for the same
// reason.
CANOpenMapping::~CANOpenMapping()
{
    m_HeartbeatTime->changed = nullptr;
    m_NodeActive->changed = nullptr;
    m_EStop->changed = nullptr;
    for (const auto& sequence : m_Sequences)
        if (sequence->IsRunning())
            sequence->CancelSDO();
}

// Only the low byte is kept; for example, id 0x105 gives 0x05.
unsigned char CANOpenMapping::NodeByte() const
{
    return static_cast<unsigned char>(m_NodeId & 0xFF);
}

// Configuration list

void CANOpenMapping::AddSDO(const SDO_Builder& builder)
{
    // Create can return an empty pointer, which adds nothing.
    if (auto sequence = builder.Create(*this))
        AddSequence(std::move(sequence));
}

void CANOpenMapping::AddSequence(SequencePtr sequence)
{
    sequence->SetNodeId(NodeByte());
    WatchSequence(sequence);
    m_Sequences.push_back(std::move(sequence));
    // Resetting the cursor makes the next GetCurrentSequence scan from the first sequence.
    // Appending to a list would leave the old cursor valid anyway.
    m_Current = m_Sequences.begin();
}

void CANOpenMapping::ClearSequences()
{
    // The reports go first: their scoped connections disconnect, and because they are keyed by raw
    // pointer, a later sequence at the same address cannot inherit an old failure count. The
    // cursor must be reset since clear() invalidates it.
    m_ConfigurationReports.clear();
    m_Sequences.clear();
    m_Current = m_Sequences.end();
}

void CANOpenMapping::WatchSequence(const SequencePtr& sequence)
{
    const SDO_Sequence* key = sequence.get();
    // A sequence added twice keeps one report and one pair of connections, so its failures are
    // counted once.
    auto [report, added] = m_ConfigurationReports.try_emplace(key);
    if (!added)
        return;
    report->second.failed = sequence->m_Failed.connect(
        [this](const SDO_Sequence& failed, const SDO_Failure& failure) { OnConfigurationFailed(failed, failure); });
    report->second.completed =
        sequence->m_Completed.connect([this](const SDO_Sequence& completed) { OnConfigurationCompleted(completed); });
}

unsigned CANOpenMapping::ObjectIndex(unsigned short sentIndex) const
{
    // Swaps the bytes under standard order: a sent 0x1710 is logged as 0x1017.
    return m_StandardIndexOrder ? ((sentIndex & 0xFFu) << 8) | (sentIndex >> 8) : sentIndex;
}

void CANOpenMapping::OnConfigurationFailed(const SDO_Sequence& sequence, const SDO_Failure& failure)
{
    // Failures of sequences without a report are ignored. Every failure is counted, but a line is
    // written only when the pacer allows it.
    auto found = m_ConfigurationReports.find(&sequence);
    if (found == m_ConfigurationReports.end())
        return;
    ConfigurationReport& report = found->second;
    ++report.failures;
    report.last = failure;
    if (!report.pacer.Allow())
        return;
    // Room for "abort code 0x" plus eight hex digits and the terminator.
    char reason[40] = "no answer";
    if (failure.abortCode)
        std::snprintf(reason, sizeof reason, "abort code 0x%08x", static_cast<unsigned>(*failure.abortCode));
    kit::Log::Error("Configuration object 0x%04x sub %u of CAN Node ID %d (part %u) failed: %s; attempt %u, retrying",
                    ObjectIndex(failure.index), static_cast<unsigned>(failure.subIndex), m_NodeId, m_PartNumber, reason,
                    report.failures);
}

void CANOpenMapping::OnConfigurationCompleted(const SDO_Sequence& sequence)
{
    auto found = m_ConfigurationReports.find(&sequence);
    // A completion without earlier failures logs nothing.
    if (found == m_ConfigurationReports.end() || found->second.failures == 0)
        return;
    ConfigurationReport& report = found->second;
    // The object named is the one that last failed, kept in report.last.
    kit::Log::Notice("Configuration object 0x%04x sub %u of CAN Node ID %d (part %u) done after %u failed attempts",
                     ObjectIndex(report.last.index), static_cast<unsigned>(report.last.subIndex), m_NodeId, m_PartNumber,
                     report.failures);
    // A later failure is a new one, logged at once.
    report.failures = 0;
    report.pacer = CoreData::ReportPacer();
}

CANOpenMapping::SequencePtr CANOpenMapping::GetCurrentSequence()
{
    // Fast path: the cached cursor stays current while it is incomplete. Otherwise the scan starts
    // at the front, so an earlier sequence that was reset wins. For example, with [A done, B open,
    // C open] and the cursor on A, the scan picks B. When all are complete, the cursor stays put
    // and nothing is returned.
    if (m_Current != m_Sequences.end() && !(*m_Current)->IsComplete())
        return *m_Current;
    for (auto it = m_Sequences.begin(); it != m_Sequences.end(); ++it)
        if (!(*it)->IsComplete()) {
            m_Current = it;
            return *it;
        }
    return nullptr;
}

bool CANOpenMapping::IsConfigurationComplete()
{
    // An empty list counts as complete.
    return !GetCurrentSequence();
}

void CANOpenMapping::HandleSDOResponse(const CanMessage& frame)
{
    if (!Carries(frame, SDO_AnswerBytes))
        return;
    // The answer goes only to the current sequence; with none incomplete, it is dropped.
    if (auto sequence = GetCurrentSequence())
        sequence->HandleResponse(frame);
}

void CANOpenMapping::CancelRunningSequence()
{
    auto sequence = GetCurrentSequence();
    if (sequence && sequence->IsRunning())
        sequence->CancelSDO();
}

void CANOpenMapping::RestartConfiguration()
{
    // The running transfer is cancelled first. Then every sequence, complete ones included, gets
    // Reset, so the list is worked through again from the front.
    CancelRunningSequence();
    for (const auto& sequence : m_Sequences)
        sequence->Reset();
}

// Frames

void CANOpenMapping::HandleMessage(const CanMessage& frame)
{
    // Identifiers use the whole node id, so a mapping that was given no valid id (a
    // missing device record) claims no other node's frames.
    const auto node = static_cast<std::uint32_t>(m_NodeId);
    // While assigned, frames are routed by node id (for node 5: 0x585 SDO, 0x705 heartbeat, 0x85
    // emergency). Every other frame is offered to each receive PDO in turn. While unassigned, only
    // the heartbeat's arrival matters, and only while active.
    if (m_Assigned) {
        if (frame.m_Id == SDO_ResponseBase + node)
            HandleSDOResponse(frame);
        else if (frame.m_Id == HeartbeatBase + node)
            HandleHeartbeat(frame);
        else if (frame.m_Id == EmergencyBase + node)
            HandleEmergency(frame);
        else
            for (const auto& pdo : m_ReceivePDOs)
                pdo->HandleMessage(frame);
    } else if (m_Active && frame.m_Id == HeartbeatBase + node && Carries(frame, HeartbeatBytes)) {
        m_Presence.Received(NodeByte());
    }
}

bool CANOpenMapping::Carries(const CanMessage& frame, unsigned needed)
{
    // For example, a heartbeat with length 0 fails against the one byte needed; it is reported and
    // not decoded.
    if (frame.m_Length >= needed)
        return true;
    ReportShortFrame(frame, needed);
    return false;
}

void CANOpenMapping::ReportShortFrame(const CanMessage& frame, unsigned needed)
{
    // operator[] creates a pacer the first time an identifier is seen. An empty result means this
    // report is held back; a value counts the reports held back since the last one.
    const auto heldBack = m_ShortFrameReports[frame.m_Id].Allow();
    if (!heldBack)
        return;
    char more[64] = "";
    if (*heldBack > 0)
        std::snprintf(more, sizeof more, " (%u more since the last report)", *heldBack);
    kit::Log::Warning("Frame 0x%03x of CAN Node ID %d (part %u) carries %u of the %u data bytes read from it: not decoded%s",
                      static_cast<unsigned>(frame.m_Id), m_NodeId, m_PartNumber, static_cast<unsigned>(frame.m_Length),
                      needed, more);
}

void CANOpenMapping::HandleHeartbeat(const CanMessage& frame)
{
    if (!Carries(frame, HeartbeatBytes))
        return;
    // A boot-up, or pre-operational right after operational (5 then 0x7F), means the node
    // restarted. Configuration begins again, and m_StartupSeen is set so that a regained heartbeat
    // does not reset the node once more.
    const int state = frame.m_Data[0];
    m_Devices->SetNodeStateByNodeID(m_PartNumber, static_cast<unsigned>(m_NodeId), state);
    if (state == BootUp || (state == PreOperational && m_LastNodeState == Operational)) {
        BootState(true);
        RestartConfiguration();
        LogNodeInfo("Start-up detected");
        m_StartupSeen = true;
        SetBootState(true);
    } else if (state == PreOperational) {
        BootState(true);
        m_StartupSeen = false;
        SetBootState(true);
    } else if (state == Operational) {
        // Re-arms the 0x1017 read-back each time the node turns operational after pre-operational.
        // Other states only update m_LastNodeState.
        if (m_LastNodeState == PreOperational)
            m_HeartbeatTimeCheck->SetComplete(false);
        BootState(false);
        m_StartupSeen = false;
        SetBootState(false);
    }
    m_LastNodeState = state;
    // The start command repeats at every heartbeat until the node reports operational, but only
    // once the configuration is complete and node start is enabled.
    if (!GetCurrentSequence() && m_NodeStartEnabled && state != Operational)
        SendNMT(NMT_StartRemoteNode);
    // Recorded after the state is handled, so any presence callback it triggers sees m_StartupSeen
    // as set by this frame.
    m_Heartbeat.Received(NodeByte());
}

void CANOpenMapping::OnHeartbeatState(bool present)
{
    const bool was = IsCommunicating();
    // Acts only on a change against the device manager's flag, and then files the new value there.
    if (was == present)
        return;
    if (!present) {
        LogNodeInfo("CAN Communication Failure");
        CancelRunningSequence();
    } else if (m_ResetAllowed && !m_StartupSeen) {
        CancelRunningSequence();
        SendNMT(NMT_ResetNode);
        LogNodeInfo("Heartbeat acquired - Resetting");
    } else {
        LogNodeInfo("Heartbeat acquired");
    }
    m_Devices->SetCommunicatingByNodeID(m_PartNumber, static_cast<unsigned>(m_NodeId), present);
}

void CANOpenMapping::OnUnassignedHeartbeatState(bool present)
{
    // While unassigned: when a silent node has a reset requested in the device manager, its id is
    // written to the "ResetNode" item.
    if (!present && m_Devices->IsResetRequestedByNodeID(m_PartNumber, static_cast<unsigned>(m_NodeId)))
        CoreData::Factory::latest()->Get<int>("ResetNode")->Write(m_NodeId);
}

void CANOpenMapping::OnHeartbeatTimeReadBack(int value)
{
    // The expected 500 ms needs nothing. Any other value configures the node again and resets it
    // where allowed.
    if (value == ProducerHeartbeatMilliseconds)
        return;
    RestartConfiguration();
    if (m_ResetAllowed)
        SendNMT(NMT_ResetNode);
}

void CANOpenMapping::HandleEmergency(const CanMessage& frame)
{
    if (!Carries(frame, EmergencyBytes))
        return;
    // Little-endian: bytes 0x10, 0x82 give 0x8210.
    const int code = frame.m_Data[0] + 256 * frame.m_Data[1];
    // Without an item, the fatal error is raised and nothing is logged.
    if (!m_EmergencyItem) {
        ReportFatalError(__FILE__, __LINE__, "void CANOpenMapping::HandleEmergency(const CanMessage&)",
                         "Emergency error code datum is missing.");
        return;
    }
    m_EmergencyItem->Write(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%#x", static_cast<unsigned>(code));
    // "%#x" prints zero without the 0x prefix, hence the explicit text.
    LogNodeInfo(std::string("Received Emergency Code: ") + (code == 0 ? "0x0" : hex));
}

// Tick

void CANOpenMapping::TimeOut()
{
    // Without a timer the interval is 0, so the trackers and PDO countdowns do not advance.
    const int interval = m_Timer ? m_Timer->Interval() : 0;
    if (!m_Assigned) {
        if (m_Active)
            m_Presence.Tick(interval);
        return;
    }
    m_Heartbeat.Tick(interval);
    // A silent node completes a requested shutdown at once. Communicating(false) is emitted only
    // when no shutdown is requested.
    if (!IsCommunicating()) {
        if (m_ShutdownRequested)
            ShutDownNode();
        else
            Communicating(false);
        return;
    }
    Communicating(true);

    if (auto sequence = GetCurrentSequence()) {
        if (!sequence->IsRunning()) {
            ConfigurationRunning(true);
            // Its requests would not go out: the configuration waits, without a
            // time-out, until the node is active again and runs from its start.
            if (IsActive())
                StartSequence(sequence);
            else
                m_ConfigurationHeld = true;
        }
    } else {
        // Configuration is done. A requested shutdown waits for this point, and that tick sends no
        // transmit PDOs.
        ConfigurationRunning(false);
        BlockTransferRunning(false);
        if (m_ShutdownRequested) {
            ShutDownNode();
            return;
        }
    }
    // Reached only while assigned and communicating. Periodic PDOs also go out while configuration
    // runs.
    SendTransmitPDOs(interval);
}

void CANOpenMapping::StartSequence(const SequencePtr& sequence)
{
    BlockTransferRunning(sequence->IsBlock());
    UploadRunning(!sequence->IsDownload());
    // Whether the first request went onto the bus; one that did not (the bus refused
    // it) is no transfer: nothing waits for its answer, and the next tick tries again.
    auto firstSent = std::make_shared<std::optional<bool>>();
    auto life = LifeToken();
    sequence->Start(
        [this, life, firstSent](const CanMessage& frame) {
            // Through the life token, a sender called after the mapping is gone sends nothing.
            const bool sent = !life.expired() && TransmitIfActive(frame);
            if (!firstSent->has_value())
                *firstSent = sent;
            return sent;
        },
        m_SdoTimeout);
    // Only when Start sent its first request synchronously and the bus refused it. If Start sent
    // nothing yet, the value is empty and the sequence keeps running.
    if (firstSent->has_value() && !**firstSent && sequence->IsRunning())
        sequence->CancelSDO();
}

void CANOpenMapping::ShutDownNode()
{
    if (m_ResetAllowed)
        SendNMT(NMT_ResetNode);
    Deactivate();
}

void CANOpenMapping::SendTransmitPDOs(int interval)
{
    for (auto& entry : m_TransmitPDOs) {
        auto& pdo = *entry.pdo;
        // A PDO sent outside the tick (change-driven) restarts its full countdown instead of
        // sending again soon.
        if (pdo.WasSent()) {
            entry.countdown = pdo.GetSendDelay();
            pdo.ClearSent();
            continue;
        }
        // Example with delay 250 and tick 100: 250, 150, 50, then -50 sends and becomes 200, then
        // 100, then 0 sends and becomes 250. Sends come 300 and 200 ms apart, averaging the delay.
        entry.countdown -= interval;
        if (entry.countdown > 0 && !pdo.IsForced())
            continue;
        // Periodic frames use m_Transmit directly rather than TransmitIfActive.
        m_Transmit(pdo.CreateMessage());
        entry.countdown += pdo.GetSendDelay();
        // A send delay shorter than the tick sends at every tick; the countdown must not
        // run away below zero meanwhile.
        if (entry.countdown < 0)
            entry.countdown = 0;
        pdo.ClearSent();
    }
}

// PDOs

CANOpenMapping::PDOPtr CANOpenMapping::AddReceivePDO(bool throttled)
{
    const auto k = m_ReceivePDOs.size();
    // For example, the third receive PDO (k = 2) of node 5 gets 0x180 + 0x200 + 5 = 0x385. The
    // fifth and later PDOs get 0.
    const int id = k < NumberedPDOs ? static_cast<int>(FirstReceivePDO + 0x100 * k) + m_NodeId : 0;
    PDOPtr pdo = throttled ? std::make_shared<ThrottledPDO_MessageMapping>(id, 0) : std::make_shared<PDO_MessageMapping>(id, 0);
    m_ReceivePDOs.push_back(pdo);
    pdo->SetShortFrameHandler([this, life = LifeToken()](const CanMessage& frame, unsigned needed) {
        if (!life.expired())
            ReportShortFrame(frame, needed);
    });
    // Eight zero bytes, decoded when the node is switched off or its heartbeat is lost.
    auto zeros = std::make_shared<PDO_MessageMapping>(0, 0);
    // Two 32-bit zero values make up the eight bytes.
    zeros->ConnectValue(NullMappedValue::Create(32, 0));
    zeros->ConnectValue(NullMappedValue::Create(32, 0));
    pdo->SetSourceMapping(zeros);
    return pdo;
}

CANOpenMapping::PDOPtr CANOpenMapping::AddTransmitPDO(int sendDelay)
{
    const auto k = m_TransmitPDOs.size();
    const int id = k < NumberedPDOs ? static_cast<int>(FirstTransmitPDO + 0x100 * k) + m_NodeId : 0;
    auto pdo = std::make_shared<PDO_MessageMapping>(id, sendDelay);
    // The countdown starts at the full delay, so the first periodic send comes one delay after the
    // first tick.
    m_TransmitPDOs.push_back({sendDelay, pdo});
    auto life = LifeToken();
    // Change-driven sends go through TransmitIfActive and are dropped while the node is inactive.
    pdo->m_Transmit.connect([this, life](const CanMessage& frame) { return !life.expired() && TransmitIfActive(frame); });
    return pdo;
}

// Address and activation

void CANOpenMapping::SetNodeId(int nodeId)
{
    // Identifiers move by the difference; from node 5 to 7, 0x385 becomes 0x387.
    const int shift = nodeId - m_NodeId;
    m_NodeId = nodeId;
    m_Heartbeat.SetNodeId(NodeByte());
    m_Presence.SetNodeId(NodeByte());
    for (const auto& sequence : m_Sequences)
        sequence->SetNodeId(NodeByte());
    for (const auto& pdo : m_ReceivePDOs)
        pdo->SetMessageId(pdo->GetMessageId() + shift);
    for (const auto& entry : m_TransmitPDOs)
        entry.pdo->SetMessageId(entry.pdo->GetMessageId() + shift);
}

int CANOpenMapping::GetNodeId()
{
    return m_NodeId;
}

void CANOpenMapping::SetAssigned()
{
    // These four methods keep the node-active item equal to m_Active and m_Assigned.
    m_Assigned = true;
    m_NodeActive->Write(m_Active);
}

void CANOpenMapping::ClearAssigned()
{
    m_Assigned = false;
    m_NodeActive->Write(false);
}

void CANOpenMapping::Activate()
{
    m_Active = true;
    m_NodeActive->Write(m_Assigned);
}

void CANOpenMapping::Deactivate()
{
    m_Active = false;
    m_NodeActive->Write(false);
}

bool CANOpenMapping::IsActive()
{
    return m_NodeActive->Read();
}

void CANOpenMapping::OnActiveChanged()
{
    // Restarting the timer makes ticks count from the change.
    if (m_Timer) {
        m_Timer->SetEnabled(false);
        m_Timer->SetEnabled(true);
    }
    if (m_NodeActive->Read()) {
        // Treated as a fresh start: m_StartupSeen prevents a reset when the heartbeat returns. A
        // last state of pre-operational means the next operational heartbeat re-arms the 0x1017
        // read-back.
        m_Heartbeat.Restart();
        RestartConfiguration();
        m_StartupSeen = true;
        m_LastNodeState = PreOperational;
        if (m_ConfigurationHeld)
            kit::Log::Notice("Configuration of CAN Node ID %d (part %u) held while the node was not active: runs now",
                             m_NodeId, m_PartNumber);
        m_ConfigurationHeld = false;
        return;
    }
    // A transfer under way can send nothing more: it ends here, not by a time-out.
    CancelRunningSequence();
    // Inactive: presence watching restarts, and the receive PDOs fall back to their zero source.
    m_Presence.Restart();
    if (m_ResetAllowed)
        SendNMT(NMT_ResetNode);
    for (const auto& pdo : m_ReceivePDOs)
        pdo->UpdateFromSource();
}

bool CANOpenMapping::IsCommunicating()
{
    // Written by OnHeartbeatState through the device manager.
    return m_Devices->IsCommunicatingByNodeID(m_PartNumber, static_cast<unsigned>(m_NodeId));
}

// Items and options

void CANOpenMapping::SetBootStateItem(std::shared_ptr<CoreData::Datum<bool>> item)
{
    m_BootStateItem = std::move(item);
}

void CANOpenMapping::SetBootState(bool booting)
{
    if (m_BootStateItem)
        m_BootStateItem->Write(booting);
}

void CANOpenMapping::SetEmergencyItem(std::shared_ptr<CoreData::Datum<int>> item)
{
    m_EmergencyItem = std::move(item);
}

void CANOpenMapping::RequireKeyPowerForEStopReset()
{
    m_RequireKeyPower = true;
}

void CANOpenMapping::SkipEStopResetDuringTest()
{
    m_SkipDuringEStopTest = true;
}

void CANOpenMapping::DisableNodeStart()
{
    m_NodeStartEnabled = false;
}

void CANOpenMapping::OnEStopChanged()
{
    // Acts only when E-stop turns true on an active node whose reset is allowed.
    if (!m_NodeActive->Read() || !m_EStop->Read() || !m_ResetAllowed)
        return;
    auto factory = CoreData::Factory::latest();
    if (m_RequireKeyPower && (m_ShutdownRequested || !factory->Get<bool>("DashKeyPower")->Read()))
        return;
    if (m_SkipDuringEStopTest && factory->Get<bool>("ESTOPTest_InProgress")->Read())
        return;
    // The configuration restarts before the reset, so the node is configured again after it
    // reboots.
    RestartConfiguration();
    SendNMT(NMT_ResetNode);
    LogNodeInfo("ESTOP activated - Resetting");
}

// Shutdown

void CANOpenMapping::BeginShutdown()
{
    m_ShutdownRequested = true;
}

void CANOpenMapping::CancelShutdown()
{
    m_ShutdownRequested = false;
    // Undoes the Deactivate that ShutDownNode may already have done.
    Activate();
}

void CANOpenMapping::StartShutdown()
{
    BeginShutdown();
}

// Device records and reports

CoreData::RegisteredDevice CANOpenMapping::GetRegisteredDevice()
{
    return m_Devices->GetDeviceByNodeID(m_PartNumber, static_cast<unsigned>(m_NodeId));
}

void CANOpenMapping::ReportNodeState(int state)
{
    m_Devices->SetNodeStateByNodeID(m_PartNumber, static_cast<unsigned>(m_NodeId), state);
}

void CANOpenMapping::SendNMT(unsigned char command)
{
    if (!IsNodeId(m_NodeId)) {
        // The flag limits this error to one line per mapping.
        if (!m_BadNodeIdLogged)
            kit::Log::Error("CANOpenMapping: no NMT command 0x%02x for part %u: node id %d names no single node", command,
                            m_PartNumber, m_NodeId);
        m_BadNodeIdLogged = true;
        return;
    }
    CanMessage frame;
    frame.m_Id = NMT_Id;
    frame.m_Data[0] = command;
    frame.m_Data[1] = NodeByte();
    m_Transmit(frame);
}

bool CANOpenMapping::TransmitIfActive(const CanMessage& frame)
{
    if (!m_NodeActive->Read())
        return false;
    const auto sent = m_Transmit(frame);
    // An empty result, with nothing answering, counts as not sent.
    return sent && *sent;
}

void CANOpenMapping::LogNodeInfo(const std::string& text)
{
    const auto node = static_cast<unsigned>(m_NodeId);
    kit::Log::Error("%s - CAN Node ID % u", text.c_str(), node);
    kit::Log::Error("    Part Number: %u", m_PartNumber);
    // Device details are added only for a registered node.
    if (!m_Devices->IsRegistered(m_PartNumber, node)) {
        kit::Log::Error("    Device not found in Registered Devices!");
        return;
    }
    kit::Log::Error("    Serial Number: %u", m_Devices->GetSerialNumberByNodeID(m_PartNumber, node));
    kit::Log::Error("    Module Number: %u", m_Devices->GetModuleNumberByNodeID(m_PartNumber, node));
    kit::Log::Error("    Firmware Version: %s", m_Devices->GetFirmwareVersionText(m_PartNumber, node).c_str());
}
