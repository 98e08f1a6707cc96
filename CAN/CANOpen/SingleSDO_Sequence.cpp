#include "CAN/CANOpen/SingleSDO_Sequence.h"

#include "CAN/CANOpen/SDO.h"
#include "kit/Log.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

const int Upload = 0;
const int Download = 1;

const unsigned char UploadRequest = 0x40;
const unsigned char CommandMask = 0xE0;
const unsigned char UploadAnswer = 0x40;
const unsigned char DownloadAnswer = 0x60;
const unsigned char Expedited = 0x02;
const unsigned char SizeIndicated = 0x01;

} // namespace

std::shared_ptr<SingleSDO_Sequence> SingleSDO_Sequence::CreateUpload(unsigned short index, unsigned char subIndex,
                                                                     std::shared_ptr<MappedValue> target, bool trace)
{
    return std::make_shared<SingleSDO_Sequence>(Upload, index, subIndex, std::move(target), trace);
}

std::shared_ptr<SingleSDO_Sequence> SingleSDO_Sequence::CreateDownload(unsigned short index, unsigned char subIndex,
                                                                       std::shared_ptr<MappedValue> source, bool trace)
{
    auto sequence = std::make_shared<SingleSDO_Sequence>(Download, index, subIndex, std::move(source), trace);
    sequence->m_SourceChanged = sequence->m_Value->m_Changed.connect([self = sequence->LifeToken()] {
        if (auto held = self.lock())
            static_cast<SingleSDO_Sequence*>(*held)->OnTrigger();
    });
    return sequence;
}

SingleSDO_Sequence::SingleSDO_Sequence(int direction, unsigned short index, unsigned char subIndex,
                                       std::shared_ptr<MappedValue> value, bool trace)
    : m_Direction(direction), m_Index(index), m_SubIndex(subIndex), m_Value(std::move(value)), m_Trace(trace)
{
}

unsigned SingleSDO_Sequence::ValueBytes() const
{
    return std::clamp((m_Value->GetSize() + 7) / 8, 1u, 4u);
}

void SingleSDO_Sequence::Trace(const char* what)
{
    if (m_Trace)
        kit::Log::Error("%s%s", what, Describe().c_str());
}

std::string SingleSDO_Sequence::Describe()
{
    return SDO::Describe(GetNodeId(), m_Index);
}

void SingleSDO_Sequence::Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout)
{
    SetRunning(true);
    m_AbortCode.reset();
    m_Timer = std::move(timeout);
    ArmTimeout(m_Timer);
    Send(std::move(sender));
}

void SingleSDO_Sequence::Send(Sender sender)
{
    const unsigned bytes = ValueBytes();
    if (m_Direction != Download) {
        Trace("SingleSDO_Sequence::SendUpload");
        sender(SDO::Request(GetNodeId(), UploadRequest, m_Index, m_SubIndex));
        return;
    }
    Trace("SingleSDO_Sequence::SendDownload");
    // 0x23 + 4 × the count of empty bytes: 0x2F for one byte ... 0x23 for four.
    CanMessage frame = SDO::Request(GetNodeId(), static_cast<unsigned char>(0x23 + 4 * (4 - bytes)), m_Index, m_SubIndex);
    Bits bits;
    m_Value->Retrieve(bits);
    // A value narrower than its bytes fills them from the top, as every payload field
    // does: a 1-bit 1 travels as 0x80.
    const std::size_t width = bits.size();
    bits.resize(8 * bytes);
    if (width < bits.size())
        bits <<= bits.size() - width;
    // The most significant block first, from data[4] on.
    boost::to_block_range(bits, std::make_reverse_iterator(frame.m_Data + 4 + bytes));
    sender(frame);
}

void SingleSDO_Sequence::HandleResponse(const CanMessage& frame)
{
    Trace(m_Direction == Download ? "SingleSDO_Sequence::HandleDownload" : "SingleSDO_Sequence::HandleUpload");
    if (!SDO::AnswersObject(frame, GetNodeId(), m_Index, m_SubIndex))
        return;
    const unsigned char command = frame.m_Data[0];
    if (command == SDO::ServerAbort) {
        // Left to the time-out, as any answer that completes nothing.
        m_AbortCode = SDO::AbortCode(frame);
        return;
    }
    if (m_Direction == Download) {
        if ((command & CommandMask) == DownloadAnswer)
            SetComplete(true);
        return;
    }
    if ((command & CommandMask) != UploadAnswer || !(command & Expedited))
        return;
    // Bytes the answer carries: 4 − n when it gives its size, else all four.
    const unsigned carried = (command & SizeIndicated) ? 4u - ((command >> 2) & 0x03u) : 4u;
    const unsigned bytes = ValueBytes();
    unsigned char value[4] = {0, 0, 0, 0};
    const unsigned taken = std::min(carried, bytes);
    // A shorter answer is zero-extended at its most significant end, which comes last
    // in the CiA 301 order and first in the other.
    const unsigned at = m_Value->IsByteSwapped() ? 0 : bytes - taken;
    std::memcpy(value + at, frame.m_Data + 4, taken);
    Bits bits;
    bits.append(std::make_reverse_iterator(value + bytes), std::make_reverse_iterator(value));
    m_Value->Assign(bits, timespec{0, 0});
    SetComplete(true);
}

void SingleSDO_Sequence::CancelSDO()
{
    if (m_Timer)
        m_Timer->SetEnabled(false);
    SetRunning(false);
    Trace("SingleSDO_Sequence::CancelSDO");
}

void SingleSDO_Sequence::Timeout()
{
    m_Timer->SetEnabled(false);
    // An expiry after the answer completed the transfer is no failure.
    const bool failed = IsRunning() && !IsComplete();
    SetRunning(false);
    Trace(" SingleSDO_Sequence::Timeout: ");
    if (failed)
        m_Failed(*this, SDO_Failure{m_Index, m_SubIndex, m_AbortCode});
}

bool SingleSDO_Sequence::IsBlock()
{
    return false;
}

bool SingleSDO_Sequence::IsDownload()
{
    return m_Direction == Download;
}
