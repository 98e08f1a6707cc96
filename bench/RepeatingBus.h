#pragma once

#include "CAN/ICANBus.h"

#include <cstdint>

// A bus in this process that yields the same frame a given number of times, its last
// data byte counting up.
class RepeatingBus : public ICANBus {
public:
    bool Send(const CanMessage&) override { return true; }
    bool Receive(CanMessage& frame) override
    {
        if (remaining == 0)
            return false;
        --remaining;
        frame = next;
        ++next.m_Data[7];
        return true;
    }

    CanMessage next;
    std::uint64_t remaining = 0;
};
