/*
 * Simulates one CANopen node: HandleNmt moves its NMT state, and HandleSdo sends each request to
 * the expedited or block handler for its command class. Every answer goes through Answer, which
 * may hold it back on a timer. A block transfer lives in m_Upload or m_Download between client
 * frames, and Abort, a client abort and the transfer timer all clear both. Timer handlers reach
 * the node only through a weak pointer to m_Self, so a handler that fires after the node is gone
 * does nothing. Boot has to come before any reset, because Restart replaces the objects with the
 * copy Boot saved.
 */
#include "tools/canopen-node-sim/SimulatedNode.h"

#include "CAN/CANOpen/NMT.h"
#include "CAN/CANOpen/SDO.h"
#include "CAN/CRC16.h"
#include "CoreData/TimerFactory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace canopensim {

namespace {

// Abort codes, sent least significant byte first.
const std::uint32_t ObjectMissing = 0x06020000;
const std::uint32_t CommandUnknown = 0x05040001;
const std::uint32_t BlockSizeInvalid = 0x05040002;
const std::uint32_t CrcError = 0x05040004;
const std::uint32_t GeneralError = 0x08000000;

const unsigned char StopRemoteNode = 0x02;
const unsigned char Stopped = 0x04;
const unsigned char EnterPreOperational = 0x80;

// Reads four bytes least significant first, as the size in a block download initiate is carried.
std::uint32_t Number32(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t(bytes[3]) << 24);
}

// Writes the value least significant first, as abort codes and sizes go in data[4..7].
void PutNumber32(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

// One block upload between client frames: sent counts the bytes already put in segments, and
// lastSegmentBytes holds the count of the latest segment, which the end frame needs.
struct SimulatedNode::BlockUpload {
    CanMessage request; // the initiate request, for the index bytes of answers
    ObjectDictionary::Bytes data;
    std::size_t sent = 0;
    unsigned blockSize = 1;
    unsigned lastSegmentBytes = 0;
};

// One block download: receiving stays true while segments are expected, expected is the next
// segment number in the current block, and size is what the client announced, or 0.
struct SimulatedNode::BlockDownload {
    CanMessage request;
    std::uint16_t index = 0;
    std::uint8_t subIndex = 0;
    std::uint32_t size = 0;
    bool receiving = true;
    unsigned expected = 1;
    ObjectDictionary::Bytes data;
};

// The heartbeat object exists from the start as 500 in two bytes, so it is part of what Boot
// saves.
SimulatedNode::SimulatedNode(unsigned char nodeId, IndexOrder order, Send send)
    : m_NodeId(nodeId), m_Order(order), m_Send(std::move(send)), m_Self(std::make_shared<SimulatedNode*>(this))
{
    m_Objects.SetNumber(HeartbeatObject, 0, DefaultHeartbeat, 2);
}

SimulatedNode::~SimulatedNode() = default;

void SimulatedNode::Boot()
{
    // Objects written after this, by SDO or through Objects(), are lost at every reset, which
    // restores this copy.
    m_BootObjects = m_Objects;
    Restart();
}

void SimulatedNode::Restart()
{
    // Open transfers are dropped, the boot-up goes out, and only then does the state become
    // pre-operational and the period get read from the restored objects.
    m_Objects = m_BootObjects;
    m_Upload.reset();
    m_Download.reset();
    m_State = NMT::BootUp;
    CanMessage bootUp;
    bootUp.m_Id = NMT::HeartbeatBase + m_NodeId;
    bootUp.m_Data[0] = NMT::BootUp;
    m_Send(bootUp);
    m_State = NMT::PreOperational;
    ApplyHeartbeatPeriod();
}

void SimulatedNode::ApplyHeartbeatPeriod()
{
    // The object is unsigned, so a value above INT_MAX is clamped before it becomes a timer
    // interval.
    const int period = static_cast<int>(std::min<std::uint32_t>(m_Objects.Number(HeartbeatObject, 0), INT_MAX));
    if (!m_Heartbeat) {
        // Created once, with an interval of at least 1 even when the period is 0; the interval set
        // below replaces it.
        m_Heartbeat = CoreData::TimerFactory::Make(std::max(period, 1), true);
        m_Heartbeat->handler = [self = std::weak_ptr<SimulatedNode*>(m_Self)](CoreData::ITimer&) {
            if (auto node = self.lock()) {
                CanMessage beat;
                beat.m_Id = NMT::HeartbeatBase + (*node)->m_NodeId;
                beat.m_Data[0] = (*node)->m_State;
                (*node)->m_Send(beat);
            }
        };
    }
    // A period of 0 stops the heartbeat but keeps the timer, so a later write to the object can
    // start it again.
    if (period <= 0) {
        m_Heartbeat->SetEnabled(false);
        return;
    }
    m_Heartbeat->SetInterval(period);
    // Off and then on, as in AwaitClient, so that the wait starts anew with the new interval.
    m_Heartbeat->SetEnabled(false);
    m_Heartbeat->SetEnabled(true);
}

void SimulatedNode::HandleNmt(unsigned char command)
{
    // Unknown commands leave the state as it is; both resets go through Restart, which also sends
    // the boot-up.
    switch (command) {
    case NMT::StartRemoteNode:
        m_State = NMT::Operational;
        break;
    case StopRemoteNode:
        m_State = Stopped;
        break;
    case EnterPreOperational:
        m_State = NMT::PreOperational;
        break;
    case NMT::ResetNode:
    case NMT::ResetCommunication:
        Restart();
        break;
    default:
        break;
    }
}

// With HighByteFirst, data[1] = 0x10 and data[2] = 0x17 give 0x1017; under CiA301 the same bytes
// give 0x1710.
std::uint16_t SimulatedNode::IndexOf(const CanMessage& request) const
{
    const unsigned first = request.m_Data[1], second = request.m_Data[2];
    return static_cast<std::uint16_t>(m_Order == IndexOrder::HighByteFirst ? (first << 8) | second : (second << 8) | first);
}

bool SimulatedNode::IsRefused(const CanMessage& request) const
{
    if (!m_Faults.refused)
        return false;
    const unsigned command = request.m_Data[0];
    // The initiates name the object, the other frames of a transfer do not: download
    // and upload (classes 1 and 2), block upload (class 5, sub-command 0 of bits 1..0)
    // and block download (class 6, sub-command 0 of bit 0).
    const unsigned kind = command >> 5;
    const bool initiate =
        kind == 1 || kind == 2 || (kind == 5 && (command & 0x03) == 0) || (kind == 6 && (command & 0x01) == 0);
    // Only frames that open a transfer are refused, so a transfer already under way runs on.
    return initiate && IndexOf(request) == m_Faults.refused->index && request.m_Data[3] == m_Faults.refused->subIndex;
}

std::uint16_t SimulatedNode::Crc(const ObjectDictionary::Bytes& data) const
{
    // CRC16 takes an int length, so the size is clamped.
    const int length = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
    return m_LegacyCrc ? CRC16::ComputeLegacy(data.data(), length) : CRC16::Compute(data.data(), length);
}

// Bytes 1 to 3 of the request are echoed unchanged, so the index stays in the client's byte order
// whatever m_Order is.
CanMessage SimulatedNode::Reply(const CanMessage& request, unsigned char command) const
{
    CanMessage frame;
    frame.m_Id = SDO::ResponseBase + m_NodeId;
    frame.m_Data[0] = command;
    frame.m_Data[1] = request.m_Data[1];
    frame.m_Data[2] = request.m_Data[2];
    frame.m_Data[3] = request.m_Data[3];
    return frame;
}

void SimulatedNode::Answer(const CanMessage& frame)
{
    // With no delay the frame goes out at once; otherwise each answer gets its own one-shot timer,
    // and the list keeps it alive until it has fired.
    if (m_Faults.lateMilliseconds <= 0) {
        m_Send(frame);
        return;
    }
    // Answers already sent leave their timers behind, stopped.
    m_LateAnswers.remove_if([](const std::shared_ptr<CoreData::ITimer>& timer) { return !timer->IsEnabled(); });
    // The frame is captured by value, so a later answer cannot change one that is still waiting.
    auto timer = CoreData::TimerFactory::Make(m_Faults.lateMilliseconds, false);
    timer->handler = [self = std::weak_ptr<SimulatedNode*>(m_Self), frame](CoreData::ITimer&) {
        if (auto node = self.lock())
            (*node)->m_Send(frame);
    };
    m_LateAnswers.push_back(std::move(timer));
}

void SimulatedNode::Abort(const CanMessage& request, std::uint32_t code)
{
    CanMessage frame = Reply(request, SDO::ServerAbort); // the request may belong to a transfer ended here
    m_Upload.reset();
    m_Download.reset();
    PutNumber32(frame.m_Data + 4, code);
    Answer(frame);
}

void SimulatedNode::AwaitClient()
{
    // One timer serves every transfer; when it fires, whatever transfer is open is dropped without
    // an answer.
    if (!m_TransferTimer) {
        m_TransferTimer = CoreData::TimerFactory::Make(TransferTimeout, false);
        m_TransferTimer->handler = [self = std::weak_ptr<SimulatedNode*>(m_Self)](CoreData::ITimer&) {
            if (auto node = self.lock()) {
                (*node)->m_Upload.reset();
                (*node)->m_Download.reset();
            }
        };
    }
    m_TransferTimer->SetEnabled(false);
    m_TransferTimer->SetEnabled(true);
}

void SimulatedNode::HandleSdo(const CanMessage& request)
{
    if (m_Faults.silent)
        return;
    // Every frame that arrives while a transfer is open restarts the wait, before anything else is
    // looked at.
    if (m_Upload || m_Download)
        AwaitClient();
    // While segments are expected, every frame, whatever its first byte, is taken as a download
    // segment.
    if (m_Download && m_Download->receiving) {
        BlockDownloadSegment(request);
        return;
    }
    const unsigned char command = request.m_Data[0];
    if (command == SDO::ServerAbort) { // the client gives up
        m_Upload.reset();
        m_Download.reset();
        return;
    }
    // The client's abort is handled before this fault, so the abort fault never answers an abort
    // with one of its own.
    if (m_Faults.abort) {
        Abort(request, GeneralError);
        return;
    }
    if (IsRefused(request)) {
        // With abort code 0 the request is dropped without an answer.
        if (m_Faults.refused->abortCode != 0)
            Abort(request, m_Faults.refused->abortCode);
        return;
    }
    // Bits 7..5 of the command byte choose the handler; classes 0, 3, 4 and 7, a client's upload
    // segment request among them, get CommandUnknown.
    switch (command >> 5) {
    case 1:
        InitiateDownload(request);
        break;
    case 2:
        InitiateUpload(request);
        break;
    case 5:
        BlockUploadRequest(request);
        break;
    case 6:
        BlockDownloadRequest(request);
        break;
    default:
        Abort(request, CommandUnknown);
        break;
    }
}

void SimulatedNode::InitiateUpload(const CanMessage& request)
{
    const std::uint16_t index = IndexOf(request);
    const std::uint8_t subIndex = request.m_Data[3];
    if (!m_Objects.Has(index, subIndex)) {
        Abort(request, ObjectMissing);
        return;
    }
    const ObjectDictionary::Bytes value = m_Objects.Get(index, subIndex);
    using Mode = NodeFaults::UploadAnswer;
    CanMessage frame;
    // An object of more than 4 bytes is only announced: 0x41 with the size in data[4..7].
    if (m_Faults.uploadAnswer == Mode::Segmented || value.size() > 4) {
        frame = Reply(request, 0x41);
        PutNumber32(frame.m_Data + 4, static_cast<std::uint32_t>(value.size()));
        Answer(frame);
        return;
    }
    unsigned carried = static_cast<unsigned>(value.size());
    // Natural head: 0x43 plus 4 times the unused bytes, so a 2-byte object gives 0x4B and a 1-byte
    // object 0x4F.
    unsigned char head = static_cast<unsigned char>(0x43 + 4 * (4 - carried));
    if (m_Faults.uploadAnswer == Mode::TwoBytes) {
        carried = 2;
        head = 0x4B;
    } else if (m_Faults.uploadAnswer == Mode::FourBytes) {
        head = 0x43;
    } else if (m_Faults.uploadAnswer == Mode::Unsized) {
        head = 0x42;
    }
    frame = Reply(request, head);
    // No more bytes are copied than the object has; the rest of the frame stays as a new
    // CanMessage holds it.
    std::copy_n(value.begin(), std::min<std::size_t>(carried, value.size()), frame.m_Data + 4);
    Answer(frame);
}

void SimulatedNode::InitiateDownload(const CanMessage& request)
{
    const unsigned char command = request.m_Data[0];
    const std::uint16_t index = IndexOf(request);
    const std::uint8_t subIndex = request.m_Data[3];
    // Bit 1 marks an expedited download; a request without it gets CommandUnknown.
    if (!(command & 0x02)) { // segmented downloads are not simulated
        Abort(request, CommandUnknown);
        return;
    }
    if (!m_Objects.Has(index, subIndex)) {
        Abort(request, ObjectMissing);
        return;
    }
    // With bit 0 set, the size is 4 minus bits 3..2, so 0x2F gives 1 byte, 0x2B 2 and 0x23 4;
    // without bit 0 all four bytes are taken.
    const unsigned size = (command & 0x01) ? 4u - ((command >> 2) & 0x03u) : 4u;
    m_Objects.Set(index, subIndex, ObjectDictionary::Bytes(request.m_Data + 4, request.m_Data + 4 + size));
    // A write to the heartbeat object changes the running heartbeat at once.
    if (index == HeartbeatObject && subIndex == 0)
        ApplyHeartbeatPeriod();
    Answer(Reply(request, 0x60));
}

void SimulatedNode::BlockUploadRequest(const CanMessage& request)
{
    const unsigned char command = request.m_Data[0];
    // Bits 1..0 give the sub-command: 0 initiate, 3 start, 2 block acknowledgement, 1 the client's
    // end.
    switch (command & 0x03) {
    case 0: { // initiate: 0xA4 with the client's block size
        const std::uint16_t index = IndexOf(request);
        const std::uint8_t subIndex = request.m_Data[3];
        if (!m_Objects.Has(index, subIndex)) {
            Abort(request, ObjectMissing);
            return;
        }
        const unsigned blockSize = request.m_Data[4];
        if (blockSize < 1 || blockSize > 127) {
            Abort(request, BlockSizeInvalid);
            return;
        }
        m_Upload = std::make_unique<BlockUpload>();
        m_Upload->request = request;
        m_Upload->data = m_Objects.Get(index, subIndex);
        m_Upload->blockSize = blockSize;
        AwaitClient();
        CanMessage frame = Reply(request, 0xC6);
        PutNumber32(frame.m_Data + 4, static_cast<std::uint32_t>(m_Upload->data.size()));
        Answer(frame);
        return;
    }
    case 3: // start
        if (m_Upload)
            SendUploadBlock();
        return;
    case 2: { // acknowledgement: the next block, or the end
        if (!m_Upload)
            return;
        if (request.m_Data[2] >= 1 && request.m_Data[2] <= 127)
            m_Upload->blockSize = request.m_Data[2];
        // While data is left, the next block is sent; the acknowledgement after the last block
        // gets the end frame.
        if (m_Upload->sent < m_Upload->data.size()) {
            SendUploadBlock();
            return;
        }
        std::uint16_t crc = Crc(m_Upload->data);
        if (m_Faults.wrongCrc)
            crc ^= 0xFFFF;
        // Empty bytes of the last segment: for 10 bytes sent as segments of 7 and 3, empty is 4
        // and the head is 0xC1 | 0x10 = 0xD1.
        const unsigned empty = m_Upload->data.empty() ? 0 : 7 - m_Upload->lastSegmentBytes;
        CanMessage frame;
        frame.m_Id = SDO::ResponseBase + m_NodeId;
        frame.m_Data[0] = static_cast<unsigned char>(0xC1 | (empty << 2));
        frame.m_Data[1] = static_cast<unsigned char>(crc & 0xFF);
        frame.m_Data[2] = static_cast<unsigned char>(crc >> 8);
        Answer(frame);
        return;
    }
    default: // 1: the client's end
        m_Upload.reset();
        return;
    }
}

void SimulatedNode::SendUploadBlock()
{
    BlockUpload& upload = *m_Upload;
    // Each call sends one block from upload.sent on. With block size 2 and 20 bytes, the first
    // call sends segments 1 and 2 of 7 bytes each, and the second call sends segment 1 with the
    // last 6 bytes and bit 7 set.
    for (unsigned segment = 1; segment <= upload.blockSize; ++segment) {
        const std::size_t left = upload.data.size() - upload.sent;
        const unsigned bytes = static_cast<unsigned>(std::min<std::size_t>(7, left));
        // A segment closes the block when it is the block's last or holds the last of the data;
        // such a segment gets bit 7.
        const bool lastOfBlock = segment == upload.blockSize || left <= 7;
        CanMessage frame;
        frame.m_Id = SDO::ResponseBase + m_NodeId;
        frame.m_Data[0] = static_cast<unsigned char>(segment | (lastOfBlock ? 0x80 : 0));
        std::copy_n(upload.data.begin() + static_cast<std::ptrdiff_t>(upload.sent), bytes, frame.m_Data + 1);
        upload.sent += bytes;
        upload.lastSegmentBytes = bytes;
        Answer(frame);
        if (lastOfBlock)
            return;
    }
}

void SimulatedNode::BlockDownloadRequest(const CanMessage& request)
{
    const unsigned char command = request.m_Data[0];
    if (command & 0x01) { // end: 0xC1 + n << 2 and the client's CRC
        if (!m_Download)
            return;
        BlockDownload& download = *m_Download;
        // Each kept segment adds all 7 bytes, so the data is cut or padded to the announced size
        // before the CRC is checked.
        download.data.resize(download.size);
        const std::uint16_t crc = static_cast<std::uint16_t>(request.m_Data[1] | (request.m_Data[2] << 8));
        // Counted before the CRC check, so refused downloads count as well.
        ++m_BlockDownloads;
        if (m_Faults.wrongCrc || crc != Crc(download.data)) {
            // The abort echoes the initiate's index bytes, since the end frame carries none.
            Abort(download.request, CrcError);
            return;
        }
        m_Objects.Set(download.index, download.subIndex, download.data);
        m_Download.reset();
        CanMessage frame;
        frame.m_Id = SDO::ResponseBase + m_NodeId;
        frame.m_Data[0] = 0xA1;
        Answer(frame);
        return;
    }
    const std::uint16_t index = IndexOf(request);
    const std::uint8_t subIndex = request.m_Data[3];
    if (!m_Objects.Has(index, subIndex)) {
        Abort(request, ObjectMissing);
        return;
    }
    m_Download = std::make_unique<BlockDownload>();
    m_Download->request = request;
    m_Download->index = index;
    m_Download->subIndex = subIndex;
    // Bit 1 of the initiate means data[4..7] hold the size; otherwise the size is 0.
    m_Download->size = (command & 0x02) ? Number32(request.m_Data + 4) : 0;
    AwaitClient();
    CanMessage frame = Reply(request, 0xA4);
    frame.m_Data[4] = static_cast<unsigned char>(m_GrantedBlockSize);
    Answer(frame);
}

void SimulatedNode::BlockDownloadSegment(const CanMessage& segment)
{
    BlockDownload& download = *m_Download;
    const unsigned number = segment.m_Data[0] & 0x7F;
    // Only the segment with the expected number is kept, with all 7 of its data bytes; a repeated
    // or skipped number is ignored.
    if (number == download.expected) {
        download.data.insert(download.data.end(), segment.m_Data + 1, segment.m_Data + 8);
        ++download.expected;
    }
    // The block ends at a segment with bit 7 or at the granted block size; nothing is answered
    // before then.
    if (!(segment.m_Data[0] & 0x80) && number < m_GrantedBlockSize)
        return;
    CanMessage ack;
    ack.m_Id = SDO::ResponseBase + m_NodeId;
    ack.m_Data[0] = 0xA2;
    // The acknowledgement reports the last segment taken in order: with segments 1, 2 and 4 of a
    // block received, expected is 3 and it reports 2.
    ack.m_Data[1] = static_cast<unsigned char>(download.expected - 1);
    ack.m_Data[2] = static_cast<unsigned char>(m_GrantedBlockSize);
    download.expected = 1;
    // Once the announced size is reached, later frames go through HandleSdo's dispatch again,
    // where the end frame is class 6 with bit 0 set.
    if (download.data.size() >= download.size)
        download.receiving = false;
    Answer(ack);
}

} // namespace canopensim
