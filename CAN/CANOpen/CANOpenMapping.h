#pragma once

#include "CAN/CANOpen/IShutdownMapping.h"
#include "CAN/CANOpen/Heartbeat.h"
#include "CAN/CANOpen/SDO_Sequence.h"
#include "CAN/MessageMapping.h"
#include "CAN/PDO_MessageMapping.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/RegisteredDevices/RegisteredDevice.h"
#include "CoreData/ReportPacer.h"
#include "CoreData/WriteCachedDatum.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

class IDeviceManager;
class SDO_Builder;

// The control program's image of one CANopen node of can0 (one vehicle module). It
// claims the node's frames (n = node id):
//   0x000 NMT {command, n} sent: 0x01 start remote node, 0x81 reset node
//   0x080 + n emergency, 0x580 + n SDO answer, 0x700 + n heartbeat (0 boot-up,
//   5 operational, 0x7F pre-operational), 0x180/0x280/0x380/0x480 + n receive PDOs;
//   sent: 0x200/0x300/0x400/0x500 + n transmit PDOs, 0x600 + n SDO requests.
// It watches the heartbeat (absent after 1500 ms) and files it with the device manager,
// runs the configuration list of SDO sequences one at a time after every start-up of
// the node, starts the node once configured, resets it when it is heard without a
// boot-up, on an emergency stop and at shutdown, and sends its transmit PDOs
// periodically on the tick of the timer its owner sets (MessageMapping::SetTimer).
//
// Every configuration list starts with [download 0x1017 = 500, upload 0x1017]; the
// upload, complete at start, reads the producer heartbeat time back when the node turns
// operational after pre-operational, and a value other than 500 configures the node
// again (and resets it where allowed). A configuration object that the node refuses or
// leaves unanswered is asked for again at the next tick, without end; it is logged with
// the abort code or "no answer" when it first fails, then at most once a minute while
// it goes on failing, and once when it succeeds. Only a request that went onto the bus
// can fail: while the node is not active (Deactivate, or not assigned) the
// configuration waits, with no request, time-out or line, and runs from its start when
// the node is active again (one line at notice level says so when a sequence was due
// meanwhile); a transfer under way when the node is switched off ends there, and a
// request that the bus refuses is tried again at the next tick.
//
// A frame of the node shorter than what is read from it is not decoded and changes
// nothing: a heartbeat needs its state byte, an emergency its two code bytes, an SDO
// answer all eight, a receive PDO the bytes up to the last one its values read. It is
// logged at once, then at most once a minute per identifier.
//
//   auto mapping = std::make_shared<CANOpenMapping>(part, node, true, devices, false,
//                                                   CoreData::TimerFactory::Make(500, false));
//   mapping->AddSDO(SDO_Builder::Download(0x2000).SetValue(MappedConstant::Create(8, 1)));
//   auto rx = mapping->AddReceivePDO(false);
//   rx->ConnectValue(...);
//   mapping->SetTimer(CoreData::TimerFactory::Make(100, true));
//   processor->AddMapping(mapping);
//   processor->ConnectTransmitter(mapping);
class CANOpenMapping : public MessageMapping, public IShutdownMapping {
public:
    using SequencePtr = std::shared_ptr<SDO_Sequence>;
    using PDOPtr = std::shared_ptr<PDO_MessageMapping>;
    using StateSignal = boost::signals2::signal<void(bool)>;

    static constexpr int HeartbeatTimeoutMilliseconds = 1500;
    static constexpr int ProducerHeartbeatMilliseconds = 500;
    static constexpr std::uint16_t ProducerHeartbeatObject = 0x1017;
    static constexpr unsigned char NMT_StartRemoteNode = 0x01;
    static constexpr unsigned char NMT_ResetNode = 0x81;

    // standardIndexOrder: SDO indexes low byte first (CiA 301) rather than high byte
    // first. The SDO time-out timer is handed to every sequence the mapping starts.
    CANOpenMapping(std::uint32_t partNumber, int nodeId, bool resetAllowed, std::shared_ptr<IDeviceManager> deviceManager,
                   bool standardIndexOrder, std::shared_ptr<CoreData::ITimer> sdoTimeout);
    ~CANOpenMapping() override;

    void TimeOut() override;
    void HandleMessage(const CanMessage& frame) override;
    // Active again (supervision and configuration restart when the node-active item
    // turns true).
    void Activate() override;
    // Inactive: the node is reset where allowed and the receive PDOs decode eight zero
    // bytes; SDO requests and change-driven PDO frames are held back.
    void Deactivate() override;

    // Configuration list.
    // Builds the sequence and appends it; a builder that makes none adds nothing.
    void AddSDO(const SDO_Builder& builder);
    // Gives the sequence this node's id and appends it.
    void AddSequence(SequencePtr sequence);
    void ClearSequences();
    // The first sequence that is not complete, kept until it completes; empty when the
    // whole list is complete.
    SequencePtr GetCurrentSequence();
    bool IsConfigurationComplete() override;
    void HandleSDOResponse(const CanMessage& frame);

    // PDOs. The first four of a direction get 0x180/0x200 + 0x100 × k + node id, later
    // ones identifier 0 (their owner sets one). A receive PDO decodes eight zero bytes
    // on UpdateFromSource. A transmit PDO goes out once per send delay (ms) while the
    // node communicates, and at once on a change while the node is active.
    PDOPtr AddReceivePDO(bool throttled);
    PDOPtr AddTransmitPDO(int sendDelay);

    // Moves trackers, sequences and every PDO identifier to the new node id.
    void SetNodeId(int nodeId);
    int GetNodeId();
    std::uint32_t GetPartNumber() const { return m_PartNumber; }
    // The node id is (not) valid on the bus; while not assigned and active, only the
    // node's heartbeat is watched.
    void SetAssigned();
    void ClearAssigned();
    // The node-active item: active and assigned.
    bool IsActive();
    // Restarts supervision and configuration (true) or resets the node and clears its
    // inputs (false), after the node-active item's value.
    void OnActiveChanged();
    // The device manager's heartbeat-present flag of this node.
    bool IsCommunicating() override;

    // Written with each boot state the heartbeat reports (true: booting).
    void SetBootStateItem(std::shared_ptr<CoreData::Datum<bool>> item);
    void SetBootState(bool booting);
    // Replaces the shared in-process "EmergencyErrorCode".
    void SetEmergencyItem(std::shared_ptr<CoreData::Datum<int>> item);
    // E-stop reset only while "DashKeyPower" is true and no shutdown is requested.
    void RequireKeyPowerForEStopReset();
    // No E-stop reset while "ESTOPTest_InProgress" is true.
    void SkipEStopResetDuringTest();
    // NMT start remote node is never sent.
    void DisableNodeStart();

    // The node is reset and deactivated at the first tick that finds it silent or
    // configured.
    void BeginShutdown();
    void CancelShutdown();
    // The shutdown observer's step: BeginShutdown.
    void StartShutdown() override;
    bool IsShutdownRequested() const { return m_ShutdownRequested; }

    CoreData::RegisteredDevice GetRegisteredDevice();
    void ReportNodeState(int state);
    // {0x000: command, node id, 0...}; not held back while inactive. Nothing goes out for
    // a node id outside 1..127 (0 would address every node); that is logged once.
    void SendNMT(unsigned char command);
    // Sends the frame while the node is active; false otherwise.
    bool TransmitIfActive(const CanMessage& frame);
    // The node report at error priority: the text with the node id, the part number and
    // the registered serial number, module number and firmware version.
    void LogNodeInfo(const std::string& text);
    void HandleEmergency(const CanMessage& frame);

    // How long a repeated report (short frames, a failing configuration object) waits
    // before it is logged again.
    static constexpr int ReportPauseMilliseconds = CoreData::ReportPacer::DefaultPauseMilliseconds;

    // Emitted at every tick: a configuration sequence is running (or pending).
    StateSignal ConfigurationRunning;
    // The running sequence is a block transfer.
    StateSignal BlockTransferRunning;
    // The node booted (true) or reported operational (false).
    StateSignal BootState;
    // At every tick while assigned: whether the node's heartbeat is present (false is
    // not emitted while shutdown is requested).
    StateSignal Communicating;
    // The running sequence reads from the node.
    StateSignal UploadRunning;

private:
    struct TransmitEntry {
        int countdown;
        PDOPtr pdo;
    };
    // The failures of one configuration sequence since it last succeeded.
    struct ConfigurationReport {
        boost::signals2::scoped_connection failed;
        boost::signals2::scoped_connection completed;
        CoreData::ReportPacer pacer;
        unsigned failures = 0;
        // The failed object, named again when it succeeds.
        SDO_Failure last;
    };

    void RestartConfiguration();
    void CancelRunningSequence();
    // Starts the sequence with TransmitIfActive as its sender; a first request that does
    // not go onto the bus cancels it again (no time-out, no failure).
    void StartSequence(const SequencePtr& sequence);
    void HandleHeartbeat(const CanMessage& frame);
    void OnHeartbeatState(bool present);
    void OnUnassignedHeartbeatState(bool present);
    void OnHeartbeatTimeReadBack(int value);
    void OnEStopChanged();
    void ShutDownNode();
    void SendTransmitPDOs(int interval);
    unsigned char NodeByte() const;
    // Whether the frame carries the data bytes; a shorter one is reported.
    bool Carries(const CanMessage& frame, unsigned needed);
    void ReportShortFrame(const CanMessage& frame, unsigned needed);
    void WatchSequence(const SequencePtr& sequence);
    void OnConfigurationFailed(const SDO_Sequence& sequence, const SDO_Failure& failure);
    void OnConfigurationCompleted(const SDO_Sequence& sequence);
    // The object's index as its node names it (the sequences hold it as sent).
    unsigned ObjectIndex(unsigned short sentIndex) const;

    std::uint32_t m_PartNumber;
    int m_NodeId;
    bool m_ShutdownRequested = false;
    bool m_ResetAllowed;
    bool m_StartupSeen = false;
    bool m_NodeStartEnabled = true;
    bool m_Active = true;
    bool m_Assigned = true;
    int m_LastNodeState = 0;
    std::list<SequencePtr> m_Sequences;
    std::list<SequencePtr>::iterator m_Current;
    std::list<PDOPtr> m_ReceivePDOs;
    std::list<TransmitEntry> m_TransmitPDOs;
    Heartbeat m_Heartbeat;
    Heartbeat m_Presence;
    std::shared_ptr<IDeviceManager> m_Devices;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_NodeActive;
    std::shared_ptr<CoreData::Datum<bool>> m_EStop;
    bool m_RequireKeyPower = false;
    bool m_SkipDuringEStopTest = false;
    SequencePtr m_HeartbeatTimeCheck;
    std::shared_ptr<CoreData::Datum<int>> m_HeartbeatTime;
    std::shared_ptr<CoreData::Datum<bool>> m_BootStateItem;
    std::shared_ptr<CoreData::Datum<int>> m_EmergencyItem;
    std::shared_ptr<CoreData::ITimer> m_SdoTimeout;
    bool m_StandardIndexOrder;
    bool m_BadNodeIdLogged = false;
    // A configuration sequence was due while the node was not active.
    bool m_ConfigurationHeld = false;
    // By frame identifier.
    std::map<std::uint32_t, CoreData::ReportPacer> m_ShortFrameReports;
    // By configuration sequence.
    std::map<const SDO_Sequence*, ConfigurationReport> m_ConfigurationReports;
};
