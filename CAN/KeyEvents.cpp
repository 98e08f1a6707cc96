/*
 * Passes each key event to the sender, or drops it when there is none.
 */
#include "CAN/KeyEvents.h"

#include <utility>

KeyEvents::KeyEvents(Sender sender) : m_Sender(std::move(sender)) {}

void KeyEvents::Send(int code, int value) const
{
    if (m_Sender)
        m_Sender(code, value);
}
