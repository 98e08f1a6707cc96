#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/ITimer.h"
#include "tools/canopen-node-sim/ObjectDictionary.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace canopensim {

// How a node reads the index of an SDO request: high byte in data[1] (the order this
// system's valve, direct, joystick and simulator modules use) or CiA 301 (low byte first).
enum class IndexOrder { HighByteFirst, CiA301 };

// Switches that make a node misbehave on purpose, for tests.
struct NodeFaults {
    // The command byte of every expedited upload answer.
    enum class UploadAnswer {
        Natural,   // 0x43 + 4 × empty bytes, after the object's size
        TwoBytes,  // 0x4B, data[4..5]
        FourBytes, // 0x43, data[4..7], padded with 0
        Unsized,   // 0x42, data[4..7], padded with 0
        Segmented, // 0x41, the size in data[4..7] (a segmented transfer's initiate)
    };
    UploadAnswer uploadAnswer = UploadAnswer::Natural;
    // Every SDO request is answered with an abort.
    bool abort = false;
    // One object whose transfers the node refuses: every request that opens a transfer
    // of it is answered with the abort code, or, with code 0, not answered at all.
    struct RefusedObject {
        std::uint16_t index = 0;
        std::uint8_t subIndex = 0;
        std::uint32_t abortCode = 0x06020000; // the object does not exist
    };
    std::optional<RefusedObject> refused;
    // No SDO request is answered.
    bool silent = false;
    // SDO answers go out this late (ms); 0: at once.
    int lateMilliseconds = 0;
    // The CRC of a block upload's end frame is wrong, and a block download's CRC is
    // refused.
    bool wrongCrc = false;
};

// One CANopen node: NMT states with boot-up and heartbeat, an SDO server over an object
// dictionary with expedited and block transfers. Its timers come from
// CoreData::TimerFactory, so the node runs on the main loop or on a test's virtual clock.
//
// The heartbeat period is object 0x1017 (ms, 500 by default; 0 stops it). A reset
// (node or communication) brings the objects back to their state at Boot, sends the
// boot-up {0x700 + n: 00} and goes pre-operational (heartbeat 0x7F); NMT start makes
// it operational (05). A block transfer that the client leaves for TransferTimeout ms
// is forgotten, as this system's controller sends no abort in a download. Block transfers follow the peers of this system: the last
// segment of every block carries bit 7.
class SimulatedNode {
public:
    using Send = std::function<void(const CanMessage&)>;

    static const std::uint16_t HeartbeatObject = 0x1017;
    static const std::uint32_t DefaultHeartbeat = 500;
    // A block transfer that hears nothing from the client for this long is forgotten.
    static const int TransferTimeout = 1000;

    SimulatedNode(unsigned char nodeId, IndexOrder order, Send send);
    ~SimulatedNode();
    SimulatedNode(const SimulatedNode&) = delete;
    SimulatedNode& operator=(const SimulatedNode&) = delete;

    unsigned char NodeId() const { return m_NodeId; }
    // The node answers at the new id from now on (an id given by LSS and taken at a reset).
    void SetNodeId(unsigned char nodeId) { m_NodeId = nodeId; }
    ObjectDictionary& Objects() { return m_Objects; }
    NodeFaults& Faults() { return m_Faults; }
    // The NMT state its heartbeat reports.
    unsigned char State() const { return m_State; }
    // The block size the node grants in downloads (1 to 127).
    void SetBlockSize(unsigned blockSize) { m_GrantedBlockSize = blockSize; }
    // Block CRCs with the legacy table.
    void SetLegacyCrc(bool legacy) { m_LegacyCrc = legacy; }

    // Keeps the objects as they are now for every later reset, sends the boot-up and
    // starts the heartbeat.
    void Boot();
    void HandleNmt(unsigned char command);
    // A frame on 0x600 + node id.
    void HandleSdo(const CanMessage& request);
    // Block downloads finished and refused so far.
    int BlockDownloads() const { return m_BlockDownloads; }

private:
    struct BlockUpload;
    struct BlockDownload;

    void Restart();
    void ApplyHeartbeatPeriod();
    void Answer(const CanMessage& frame);
    CanMessage Reply(const CanMessage& request, unsigned char command) const;
    void Abort(const CanMessage& request, std::uint32_t code);
    std::uint16_t IndexOf(const CanMessage& request) const;
    // Whether the request opens a transfer of the refused object.
    bool IsRefused(const CanMessage& request) const;
    std::uint16_t Crc(const ObjectDictionary::Bytes& data) const;

    void InitiateUpload(const CanMessage& request);
    void InitiateDownload(const CanMessage& request);
    void BlockUploadRequest(const CanMessage& request);
    void BlockDownloadRequest(const CanMessage& request);
    void BlockDownloadSegment(const CanMessage& segment);
    void SendUploadBlock();
    // Restarts the wait for the client's next frame of a block transfer.
    void AwaitClient();

    unsigned char m_NodeId;
    IndexOrder m_Order;
    Send m_Send;
    ObjectDictionary m_Objects;
    ObjectDictionary m_BootObjects;
    NodeFaults m_Faults;
    unsigned char m_State = 0;
    unsigned m_GrantedBlockSize = 127;
    bool m_LegacyCrc = false;
    int m_BlockDownloads = 0;
    std::shared_ptr<CoreData::ITimer> m_Heartbeat;
    std::list<std::shared_ptr<CoreData::ITimer>> m_LateAnswers;
    std::shared_ptr<CoreData::ITimer> m_TransferTimer;
    std::unique_ptr<BlockUpload> m_Upload;
    std::unique_ptr<BlockDownload> m_Download;
    const std::shared_ptr<SimulatedNode*> m_Self;
};

} // namespace canopensim
