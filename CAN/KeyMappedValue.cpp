/*
 * Turns one received bit into key presses and releases on the keyboard.
 */
#include "CAN/KeyMappedValue.h"

#include <stdexcept>
#include <utility>

KeyMappedValue::KeyMappedValue(int keyCode, KeyEvents keys)
    : MappedValue(1, false), m_KeyCode(keyCode), m_Keys(std::move(keys))
{
}

void KeyMappedValue::Assign(Bits& data, const timespec&)
{
    const bool pressed = ExtractValue(data) != 0;
    // Only a change sends: bits 0, 1, 1, 0 send one press, then one release.
    if (pressed != m_State) {
        m_State = pressed;
        m_Keys.Send(m_KeyCode, m_State ? 1 : 0);
    }
}

void KeyMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("KeyMappedValue retrieval not supported");
}
