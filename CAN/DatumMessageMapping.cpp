/*
 * Ties a multiplexed CAN message to a list of mapped values in both directions. A received frame
 * whose masked identifier and byte 0 match is length-checked, and its bytes 1 to 7 are unpacked
 * into the values; while the mapping is held and inactive, a captured frame is unpacked instead.
 * Sending packs the values into a new frame, either at once on a value change or from TimeOut.
 * TimeOut also repeats the frame and reports when no matching frame arrived. m_Sent, m_Forced and
 * m_Countdown are shared by the change and timer paths.
 */
#include "CAN/DatumMessageMapping.h"

#include "CoreData/FatalError.h"
#include "kit/Log.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Bit 8 and every bit above bit 10 of a received identifier are ignored.
const std::uint32_t ReceiveMask = 0x6FF;
const unsigned PayloadBytes = 7;

// The bit string's blocks into the buffer, the highest block first; only the low
// 8 × length bits fit, and missing high bytes are 0.
void WriteBlocks(Bits& bits, unsigned char* buffer, unsigned length)
{
    // resize keeps the low bits, so a string longer than the buffer loses its high bits; the
    // reverse iterator puts block 0 in the last byte.
    if (bits.size() > 8u * length)
        bits.resize(8u * length);
    std::memset(buffer, 0, length);
    boost::to_block_range(bits, std::make_reverse_iterator(buffer + length));
}

} // namespace

DatumMessageMapping::DatumMessageMapping(int messageId, int multiplexer, bool holdWhileInactive,
                                         const CanMessage& requestFrame)
    : m_RequestFrame(requestFrame), m_MessageId(messageId), m_Multiplexer(multiplexer),
      m_HoldWhileInactive(holdWhileInactive)
{
}

DatumMessageMapping::~DatumMessageMapping() = default;

const std::list<std::shared_ptr<MappedValue>>& DatumMessageMapping::PayloadToSend() const
{
    return (m_HoldWhileInactive && !m_Active) ? m_InactiveValues : m_Values;
}

void DatumMessageMapping::Pack(const std::list<std::shared_ptr<MappedValue>>& values, unsigned char* buffer,
                               unsigned length, bool checkSize)
{
    // A local string: packing may run inside an unpacking of this mapping (a received
    // value's change makes the mapping send).
    Bits bits;
    bits.reserve(8u * length);
    for (const auto& value : values)
        value->Retrieve(bits);
    // When sending, all values together must fill the payload exactly. CaptureInactivePayload
    // passes false and accepts any size, zero-filled or cut as WriteBlocks does.
    if (checkSize && bits.size() != 8u * length) {
        kit::Log::Debug("DatumMessageMapping(NodeId = %x)::GetMappedData(): mapping_size(%d)  != buffer_size(%d)",
                        m_MessageId, static_cast<int>(bits.size()), static_cast<int>(8u * length));
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                         "FATAL_ERROR: DatumMessageMapping::GetMappedData():  data.size() != size * 8");
    }
    WriteBlocks(bits, buffer, length);
}

void DatumMessageMapping::GetMappedData(unsigned char* buffer, unsigned length)
{
    Pack(PayloadToSend(), buffer, length, true);
    m_Forced = false;
    m_Sent = true;
}

void DatumMessageMapping::SetMappedData(const unsigned char* buffer, unsigned length, const timespec& timestamp)
{
    // The last byte becomes block 0. A frame decoded while another is (a handler
    // that feeds a frame back) gets a bit string of its own.
    Bits local;
    Bits& bits = m_Unpacking ? local : m_Received;
    bits.clear();
    bits.append(std::make_reverse_iterator(buffer + length), std::make_reverse_iterator(buffer));
    {
        struct Unpacking {
            explicit Unpacking(bool& flag) : m_Flag(flag), m_Was(flag) { m_Flag = true; }
            ~Unpacking() { m_Flag = m_Was; }
            bool& m_Flag;
            bool m_Was;
        } unpacking(m_Unpacking);
        for (auto value = m_Values.rbegin(); value != m_Values.rend(); ++value)
            (*value)->Assign(bits, timestamp);
    }
    if (!bits.empty()) {
        kit::Log::Debug(
            "DatumMessageMapping(NodeId = %x)::SetMappedData(): mapping_size(%d) != buffer_size(%d), MessageID(%d)",
            m_MessageId, static_cast<int>(bits.size()), static_cast<int>(8u * length), m_Multiplexer);
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                         "FATAL_ERROR: DatumMessageMapping::SetMappedData():  data.size() != size * 8");
    }
}

unsigned DatumMessageMapping::BytesNeeded(unsigned first, unsigned payloadBytes) const
{
    // Values take their bits from the end of the payload: what follows the last value
    // that reads is the part a frame may leave out.
    unsigned unread = 0;
    for (auto value = m_Values.rbegin(); value != m_Values.rend(); ++value) {
        if ((*value)->ReadsData()) {
            const unsigned bits = 8u * payloadBytes;
            // Example: with 7 payload bytes (56 bits) and two trailing non-reading values of 8
            // bits each, unread is 16, so the frame needs 1 + (40 + 7) / 8 = 6 bytes. With no
            // reading value, only first is needed.
            return first + (unread < bits ? (bits - unread + 7) / 8 : 0);
        }
        unread += (*value)->GetSize();
    }
    return first;
}

bool DatumMessageMapping::CarriesPayload(const CanMessage& frame, unsigned first, unsigned payloadBytes)
{
    if (frame.m_Length >= 8u)
        return true;
    const unsigned needed = BytesNeeded(first, payloadBytes);
    if (frame.m_Length >= needed)
        return true;
    // A short frame is dropped, and the handler, if any, is told how many bytes were needed.
    if (m_ShortFrame)
        m_ShortFrame(frame, needed);
    return false;
}

void DatumMessageMapping::SetShortFrameHandler(ShortFrameHandler handler)
{
    m_ShortFrame = std::move(handler);
}

void DatumMessageMapping::HandleMessage(const CanMessage& frame)
{
    // Example: frame 0x181 masks to 0x081, so a mapping with identifier 0x081 and a matching byte
    // 0 takes it. A mapping identifier with bit 8 or bits above 10 set never matches.
    if ((frame.m_Id & ReceiveMask) != static_cast<std::uint32_t>(m_MessageId) ||
        frame.m_Data[0] != static_cast<unsigned char>(m_Multiplexer))
        return;
    // The multiplexer is byte 0, so even a mapping that reads nothing needs it.
    if (!CarriesPayload(frame, 1, PayloadBytes))
        return;
    m_Seen = true;
    // While held and inactive, the captured frame's payload replaces the received one, but the
    // received time stamp is kept.
    const CanMessage& source = (m_HoldWhileInactive && !m_Active) ? m_InactiveFrame : frame;
    SetMappedData(source.m_Data + 1, PayloadBytes, frame.m_Timestamp);
}

CanMessage DatumMessageMapping::CreateMessage()
{
    CanMessage frame;
    frame.m_Id = static_cast<std::uint32_t>(m_MessageId);
    frame.m_Data[0] = static_cast<unsigned char>(m_Multiplexer);
    GetMappedData(frame.m_Data + 1, PayloadBytes);
    return frame;
}

void DatumMessageMapping::Activate()
{
    m_Active = true;
}

void DatumMessageMapping::Deactivate()
{
    m_Active = false;
}

void DatumMessageMapping::ConnectValue(const std::shared_ptr<MappedValue>& value)
{
    m_Values.push_back(value);
    // The slot expires with this mapping, since values may be shared and outlive it.
    value->m_Changed.connect([self = LifeToken()] {
        if (auto mapping = self.lock())
            static_cast<DatumMessageMapping*>(*mapping)->SendOnChange();
    });
}

void DatumMessageMapping::AddValue(const std::shared_ptr<MappedValue>& value)
{
    m_InactiveValues.push_back(value);
}

void DatumMessageMapping::CaptureInactivePayload()
{
    m_InactiveFrame = CanMessage();
    m_InactiveFrame.m_Id = static_cast<std::uint32_t>(m_MessageId);
    m_InactiveFrame.m_Data[0] = static_cast<unsigned char>(m_Multiplexer);
    Pack(m_InactiveValues, m_InactiveFrame.m_Data + 1, PayloadBytes, false);
}

bool DatumMessageMapping::CanSendNow()
{
    // With no timer, every change is sent at once. With a timer, a second change before the next
    // tick is deferred through Force, so TimeOut resets the countdown on the first tick and sends
    // on the second.
    return !m_Sent || !m_Timer;
}

bool DatumMessageMapping::WasSent()
{
    return m_Sent;
}

void DatumMessageMapping::ClearSent()
{
    m_Sent = false;
}

bool DatumMessageMapping::IsForced()
{
    return m_Forced;
}

void DatumMessageMapping::Force()
{
    m_Forced = true;
}

void DatumMessageMapping::SetMessageId(int messageId)
{
    m_MessageId = messageId;
}

int DatumMessageMapping::GetMessageId()
{
    return m_MessageId;
}

void DatumMessageMapping::SendOnChange()
{
    if (m_Transmit.empty())
        return;
    if (CanSendNow())
        m_Transmit(CreateMessage());
    else
        Force();
}

void DatumMessageMapping::TimeOut()
{
    const int interval = m_Timer->Interval();
    if (!m_Transmit.empty()) {
        if (m_Sent) {
            // Example with an interval of 100: the tick after a send sets the countdown to 300,
            // and the next ticks give 200, 100 and 0. At 0 the frame is sent and the countdown
            // becomes 300 again, so an unchanged frame repeats every three ticks.
            m_Countdown = 3 * interval;
            m_Sent = false;
        } else {
            m_Countdown -= interval;
            // A forced send adds to the remaining countdown instead of resetting it: at 200 it
            // becomes 500, which delays the next periodic send.
            if (m_Countdown <= 0 || m_Forced) {
                m_Transmit(CreateMessage());
                m_Countdown += 3 * interval;
                // CreateMessage sets m_Sent. Clearing it here lets a change right after a periodic
                // send go out at once.
                m_Sent = false;
            }
        }
    }
    // The no-frame handler receives m_RequestFrame when no matching frame was accepted since the
    // previous tick.
    if (!m_NoFrame.empty() && !m_Seen)
        m_NoFrame(m_RequestFrame);
    m_Seen = false;
}
