#pragma once

#include "CAN/KeyEvents.h"
#include "CAN/MappedValue.h"

// A key in one bit of a received payload: each change of the bit presses or releases
// the key on the virtual keyboard; a key that stays pressed over many frames is sent once.
class KeyMappedValue : public MappedValue {
public:
    // The key goes to the keyboard through keys.
    KeyMappedValue(int keyCode, KeyEvents keys);

    void Assign(Bits& data, const timespec& time) override;
    // Throws std::runtime_error: the value only receives.
    void Retrieve(Bits& data) override;

private:
    bool m_State = false;
    const int m_KeyCode;
    const KeyEvents m_Keys;
};
