/*
 * Throttles decoding of a receive PDO with a one-shot 100 ms timer. HandleMessage decodes a frame
 * at once while the timer is off, then starts it. While the timer runs, frames are copied into a
 * single pending buffer that each later frame overwrites. OnThrottleTimer decodes that buffer and
 * restarts the window, or leaves the timer off when the buffer is empty.
 */
#include "CAN/ThrottledPDO_MessageMapping.h"

#include "CoreData/TimerFactory.h"

#include <cstring>

namespace {

// The window length; the timer is made with false as its second argument, the same argument
// ControlApp's OneShot helper passes.
const int WindowMilliseconds = 100;
const unsigned PayloadBytes = 8;

} // namespace

ThrottledPDO_MessageMapping::ThrottledPDO_MessageMapping(int cobId, int sendDelay)
    : PDO_MessageMapping(cobId, sendDelay), m_ThrottleTimer(CoreData::TimerFactory::Make(WindowMilliseconds, false))
{
    m_ThrottleTimer->handler = [this](CoreData::ITimer&) { OnThrottleTimer(); };
    // The timer starts disabled, so the first accepted frame is decoded at once.
    m_ThrottleTimer->SetEnabled(false);
}

ThrottledPDO_MessageMapping::~ThrottledPDO_MessageMapping() = default;

CanMessage ThrottledPDO_MessageMapping::CreateMessage()
{
    return PDO_MessageMapping::CreateMessage();
}

void ThrottledPDO_MessageMapping::HandleMessage(const CanMessage& frame)
{
    if (frame.m_Id != static_cast<std::uint32_t>(m_MessageId) || !CarriesPayload(frame, 0, PayloadBytes))
        return;
    if (!m_ThrottleTimer->IsEnabled()) {
        SetMappedData(frame.m_Data, PayloadBytes, frame.m_Timestamp);
        m_ThrottleTimer->SetEnabled(true);
        return;
    }
    // Only the newest frame's bytes and timestamp are kept. With three frames inside one window,
    // only the third is decoded when the window ends.
    std::memcpy(m_PendingData, frame.m_Data, PayloadBytes);
    m_PendingTimestamp = frame.m_Timestamp;
    m_Pending = true;
}

void ThrottledPDO_MessageMapping::OnThrottleTimer()
{
    // When nothing was gathered, the window closes and the timer stays off until the next frame.
    if (!m_Pending) {
        m_ThrottleTimer->SetEnabled(false);
        return;
    }
    SetMappedData(m_PendingData, PayloadBytes, m_PendingTimestamp);
    m_Pending = false;
    // Disabling and then enabling restarts the one-shot timer, opening a fresh 100 ms window after
    // this decode.
    m_ThrottleTimer->SetEnabled(false);
    m_ThrottleTimer->SetEnabled(true);
}
