#pragma once

#include "CAN/CANOpen/IShutdownMapping.h"

#include <memory>

// What a joystick module needs of the control program's phased shutdown: a place to
// register its node mapping, so that the shutdown waits for the node and resets it.
class IShutdownSequence {
public:
    virtual ~IShutdownSequence() = default;

    // Appends a joystick module's node mapping (no check for duplicates).
    virtual void AddMapping(std::shared_ptr<IShutdownMapping> mapping) = 0;
};
