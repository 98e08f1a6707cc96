/*
 * Drives a CANopen block SDO transfer. Start installs the sender, arms the timer and lets the
 * current state send. HandleResponse keeps only this node's answers, turns a server abort into an
 * ended attempt and passes other frames to the current state, which may replace itself through
 * Become. The state classes are friends and share the data, cursor and block buffers. Timeout and
 * CancelSDO both go through Abort and OnReset, which leaves the sequence in the initiate state.
 */
#include "CAN/CANOpen/BlockSDO_Sequence.h"

#include "CAN/CANOpen/AbortBlockSequenceState.h"
#include "CAN/CANOpen/InitiateBlockSequenceState.h"
#include "CAN/CANOpen/SDO.h"
#include "kit/Log.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

const int Upload = 0;
const int Download = 1;

} // namespace

std::shared_ptr<BlockSDO_Sequence> BlockSDO_Sequence::CreateDownload(unsigned short index,
                                                                     std::shared_ptr<BlockSerializer> serializer,
                                                                     CoreData::ConditionPtr legacyCrc, bool verbose)
{
    return std::make_shared<BlockSDO_Sequence>(Download, index, std::move(serializer), std::move(legacyCrc), verbose);
}

std::shared_ptr<BlockSDO_Sequence> BlockSDO_Sequence::CreateUpload(unsigned short index, unsigned blockSize,
                                                                   std::shared_ptr<BlockSerializer> serializer,
                                                                   CoreData::ConditionPtr legacyCrc, bool verbose)
{
    auto sequence = std::make_shared<BlockSDO_Sequence>(Upload, index, std::move(serializer), std::move(legacyCrc), verbose);
    // The upload block buffer holds 7 bytes per segment: a block size of 127 gives 889 bytes.
    sequence->m_Block.assign(7u * blockSize, 0);
    return sequence;
}

BlockSDO_Sequence::BlockSDO_Sequence(int direction, unsigned short index, std::shared_ptr<BlockSerializer> serializer,
                                     CoreData::ConditionPtr legacyCrc, bool verbose)
    : m_State(std::make_shared<InitiateBlockSequenceState>()), m_Direction(direction), m_Index(index),
      m_Serializer(std::move(serializer)), m_Verbose(verbose), m_LegacyCrc(std::move(legacyCrc))
{
}

std::string BlockSDO_Sequence::Describe()
{
    return SDO::Describe(GetNodeId(), m_Index);
}

void BlockSDO_Sequence::Trace(const char* operation)
{
    if (m_Verbose)
        kit::Log::Error("%s%s", operation, Describe().c_str());
}

void BlockSDO_Sequence::HandleResponse(const CanMessage& frame)
{
    if (m_Verbose) {
        std::ostringstream text;
        text << "BlockSDO_Sequence::HandleResponse" << Describe() << ": Got message " << frame;
        kit::Log::Error("%s", text.str().c_str());
    }
    // Only frames on this node's response identifier, ResponseBase + node id, are considered.
    if (frame.m_Id != SDO::ResponseBase + GetNodeId())
        return;
    if (frame.m_Data[0] == SDO::ServerAbort) {
        EndAttempt(SDO::AbortCode(frame));
        return;
    }
    // The local copy keeps the state alive while Handle runs, because Become inside it replaces
    // m_State.
    auto state = m_State; // the state may replace itself
    state->Handle(frame, *this);
}

void BlockSDO_Sequence::Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout)
{
    SetRunning(true);
    m_AbortCode.reset();
    // m_Transmit keeps a copy of the sender for the later sends of SendState, which the states and
    // Abort use.
    m_Transmit = [sender](const CanMessage& frame) { sender(frame); };
    m_Timer = std::move(timeout);
    // The timer is armed before the first frame goes out.
    ArmTimeout(m_Timer);
    Send(std::move(sender));
}

void BlockSDO_Sequence::Send(Sender sender)
{
    auto state = m_State;
    state->Send([sender = std::move(sender)](const CanMessage& frame) { sender(frame); }, *this);
}

void BlockSDO_Sequence::Abort()
{
    if (m_Timer)
        m_Timer->SetEnabled(false);
    Become<AbortBlockSequenceState>();
    SendState(false);
}

void BlockSDO_Sequence::CancelSDO()
{
    Abort();
    OnReset();
    SetRunning(false);
}

void BlockSDO_Sequence::Timeout()
{
    // Read before Abort and OnReset change the state, so the report reflects the attempt that was
    // running.
    const bool failed = IsRunning() && !IsComplete();
    Abort();
    Trace("BlockSDO_Sequence::Timeout: ");
    OnReset();
    SetRunning(false);
    // m_AbortCode is empty when no abort or failure ended the attempt before the time-out.
    if (failed)
        m_Failed(*this, SDO_Failure{m_Index, 0, m_AbortCode});
}

void BlockSDO_Sequence::OnReset()
{
    Trace("BlockSDO_Sequence::Reset");
    Become<InitiateBlockSequenceState>();
    m_SegmentCount = 0;
    m_Data.clear();
    m_Cursor = 0;
    // The block keeps its size and is only zeroed, so an upload keeps its buffer for the next
    // attempt.
    std::fill(m_Block.begin(), m_Block.end(), 0);
}

bool BlockSDO_Sequence::IsBlock()
{
    return true;
}

bool BlockSDO_Sequence::IsDownload()
{
    return m_Direction == Download;
}

void BlockSDO_Sequence::SendState(bool restart)
{
    if (m_Timer) {
        m_Timer->SetEnabled(false);
        // Disabling first means that a restart begins a fresh period, and no restart leaves the
        // timer stopped.
        if (restart)
            m_Timer->SetEnabled(true);
    }
    auto state = m_State;
    state->Send(m_Transmit, *this);
}

void BlockSDO_Sequence::FillBlock(std::size_t count)
{
    // Example: with 20 bytes of data, cursor 14 and count 889, taken is 6 and the cursor ends at
    // 20; at the end taken is 0 and the block becomes empty.
    const std::size_t taken = std::min(count, m_Data.size() - m_Cursor);
    m_Block.assign(m_Data.begin() + static_cast<std::ptrdiff_t>(m_Cursor),
                   m_Data.begin() + static_cast<std::ptrdiff_t>(m_Cursor + taken));
    m_Cursor += taken;
}

unsigned BlockSDO_Sequence::SegmentCount() const
{
    // Example: 15 bytes make 3 segments and 14 bytes make 2; an empty block makes 0.
    return static_cast<unsigned>((m_Block.size() + 6) / 7);
}

CanMessage BlockSDO_Sequence::Request(unsigned char command, bool withIndex)
{
    return SDO::Request(GetNodeId(), command, withIndex ? m_Index : 0, 0);
}

bool BlockSDO_Sequence::AnswersObject(const CanMessage& frame)
{
    return SDO::AnswersObject(frame, GetNodeId(), m_Index, 0);
}

void BlockSDO_Sequence::Fail(const char* why, unsigned long value, std::uint32_t abortCode)
{
    kit::Log::Error("BlockSDO_Sequence%s: %s %lu, transfer failed", Describe().c_str(), why, value);
    EndAttempt(abortCode);
}

void BlockSDO_Sequence::EndAttempt(std::uint32_t abortCode)
{
    m_AbortCode = abortCode;
    // The timer keeps running; the later time-out ends the attempt and reports it with this code.
    SetComplete(false);
}

CanMessage BlockSDO_Sequence::BlockAcknowledgement()
{
    CanMessage frame = Request(0xA2, false);
    frame.m_Data[1] = m_SegmentCount;
    frame.m_Data[2] = static_cast<unsigned char>(SegmentCount());
    return frame;
}
