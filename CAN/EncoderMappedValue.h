#pragma once

#include "CAN/KeyEvents.h"
#include "CAN/MappedValue.h"

#include <cstdint>

// A rotary encoder's 8-bit count in a received payload. Each frame turns the step
// since the last count (taken modulo 256 as -128 to 127, at most 20 either way) into
// as many strokes of the up or the down key on the virtual keyboard. The first frame,
// and the first after Reset, only takes the reference count.
class EncoderMappedValue : public MappedValue {
public:
    // The strokes go to the keyboard through keys.
    EncoderMappedValue(int upKeyCode, int downKeyCode, unsigned int width, KeyEvents keys);

    void Assign(Bits& data, const timespec& time) override;
    // Throws std::runtime_error: the value only receives.
    void Retrieve(Bits& data) override;

    // The next frame only takes a new reference count.
    void Reset();

private:
    void Strokes(int key, int count) const;

    const int m_UpKeyCode;
    const int m_DownKeyCode;
    const KeyEvents m_Keys;
    std::uint8_t m_LastCount = 0;
    bool m_Started = false;
};
