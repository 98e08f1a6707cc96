/*
 * Receive hands out waiting answers oldest first. Pump alternates bus delivery with OnReady until
 * a round leaves nothing queued.
 */
#include "tools/canopen-node-sim/ControllerBus.h"

namespace canopensim {

bool ControllerBus::Receive(CanMessage& frame)
{
    if (m_Waiting.empty())
        return false;
    frame = m_Waiting.front();
    m_Waiting.pop_front();
    return true;
}

void ControllerBus::Pump()
{
    for (;;) {
        m_Bus.Pump([this](const CanMessage& frame) { m_Waiting.push_back(frame); });
        if (m_Waiting.empty())
            return;
        OnReady();
    }
}

} // namespace canopensim
