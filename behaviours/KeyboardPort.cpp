/*
 * Both members pass straight through to the static KeyEvents functions; no state is kept here.
 */
#include "behaviours/KeyboardPort.h"

#include <utility>

KeyboardPort::Sender KeyboardPort::Connect(Sender sender)
{
    return KeyEvents::Connect(std::move(sender));
}

void KeyboardPort::SendKey(int code, bool pressed)
{
    KeyEvents::Send(code, pressed ? 1 : 0);
}
