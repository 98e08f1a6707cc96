/*
 * Builds and decodes eight-byte CANopen process data frames through the datum mapping's
 * GetMappedData and SetMappedData. A received frame is decoded only when its identifier equals
 * m_MessageId and CarriesPayload accepts it. A PDO can also be fed by another mapping:
 * SetSourceMapping stores the source, and SetUpdateSignal hooks a signal whose firing asks the
 * source for its frame and decodes those bytes here.
 */
#include "CAN/PDO_MessageMapping.h"

#include <algorithm>
#include <iterator>

namespace {

// Reading and writing both use all eight data bytes, starting at offset 0.
const unsigned PayloadBytes = 8;

} // namespace

PDO_MessageMapping::PDO_MessageMapping(int cobId, int sendDelay)
    : DatumMessageMapping(cobId, 0, false, CanMessage()), m_SendDelay(sendDelay)
{
}

PDO_MessageMapping::~PDO_MessageMapping() = default;

CanMessage PDO_MessageMapping::CreateMessage()
{
    CanMessage frame;
    frame.m_Id = static_cast<std::uint32_t>(m_MessageId);
    GetMappedData(frame.m_Data, PayloadBytes);
    // The fill runs after GetMappedData, so a held frame carries zeros whatever GetMappedData
    // wrote.
    if (m_HeldAtZero)
        std::fill(std::begin(frame.m_Data), std::begin(frame.m_Data) + PayloadBytes, 0);
    return frame;
}

void PDO_MessageMapping::HandleMessage(const CanMessage& frame)
{
    if (frame.m_Id != static_cast<std::uint32_t>(m_MessageId) || !CarriesPayload(frame, 0, PayloadBytes))
        return;
    SetMappedData(frame.m_Data, PayloadBytes, frame.m_Timestamp);
}

bool PDO_MessageMapping::CanSendNow()
{
    return !m_Sent;
}

int PDO_MessageMapping::GetSendDelay()
{
    return m_SendDelay;
}

void PDO_MessageMapping::SetSourceMapping(const std::shared_ptr<MessageMapping>& source)
{
    m_Source = source;
}

void PDO_MessageMapping::SetUpdateSignal(const std::shared_ptr<CoreData::Signal>& signal)
{
    m_UpdateSignal = signal;
    if (!m_UpdateSignal)
        return;
    // The signal is shared; it reaches this PDO only while the PDO lives.
    m_UpdateSignal->handler = [self = LifeToken()] {
        if (auto mapping = self.lock())
            static_cast<PDO_MessageMapping*>(*mapping)->UpdateFromSource();
    };
}

void PDO_MessageMapping::UpdateFromSource()
{
    // Without a source, a fired signal has no effect.
    if (!m_Source)
        return;
    const CanMessage frame = m_Source->CreateMessage();
    SetMappedData(frame.m_Data, PayloadBytes, frame.m_Timestamp);
}
