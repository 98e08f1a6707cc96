#pragma once

#include "CAN/ICANBus.h"

#include <queue>

namespace kit::Interfaces::CAN {

// A bus without hardware: frames to read are queued by hand, sent frames are kept.
class DummyICANBus : public ICANBus {
public:
    // Appends a copy to m_SentFrames.
    bool Send(const CanMessage& frame) override;
    // Takes the oldest frame of m_FramesToReceive (time stamp included); false, and the
    // argument untouched, when there is none.
    bool Receive(CanMessage& frame) override;

    std::queue<CanMessage> m_FramesToReceive;
    std::queue<CanMessage> m_SentFrames;
};

} // namespace kit::Interfaces::CAN
