/*
 * Send queues a copy and always reports success; Receive pops frames in the order they were
 * queued.
 */
#include "CAN/Interfaces/DummyICANBus.h"

namespace kit::Interfaces::CAN {

bool DummyICANBus::Send(const CanMessage& frame)
{
    m_SentFrames.push(frame);
    return true;
}

bool DummyICANBus::Receive(CanMessage& frame)
{
    if (m_FramesToReceive.empty())
        return false;
    frame = m_FramesToReceive.front();
    m_FramesToReceive.pop();
    return true;
}

} // namespace kit::Interfaces::CAN
