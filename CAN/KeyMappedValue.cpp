#include "CAN/KeyMappedValue.h"

#include "CAN/KeyEvents.h"

#include <stdexcept>

KeyMappedValue::KeyMappedValue(int keyCode) : MappedValue(1, false), m_KeyCode(keyCode) {}

void KeyMappedValue::Assign(Bits& data, const timespec&)
{
    const bool pressed = ExtractValue(data) != 0;
    if (pressed != m_State) {
        m_State = pressed;
        KeyEvents::Send(m_KeyCode, m_State ? 1 : 0);
    }
}

void KeyMappedValue::Retrieve(Bits&)
{
    throw std::runtime_error("KeyMappedValue retrieval not supported");
}
