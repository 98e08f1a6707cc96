#pragma once

#include "CAN/CanMessage.h"

#include <functional>

// A CAN bus: sends one frame, reads one waiting frame, and calls OnReady when frames wait.
class ICANBus {
public:
    virtual ~ICANBus() = default;

    // True when the frame was handed to the interface.
    virtual bool Send(const CanMessage& frame) = 0;
    // True when a waiting frame was read into the argument; false when none waits or reading failed.
    virtual bool Receive(CanMessage& frame) = 0;

    // Called when frames wait; a message processor installs its read loop here.
    std::function<void()> OnReady = [] {};
};
