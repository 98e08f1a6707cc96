#include "behaviours/KeyboardPort.h"

#include <utility>

namespace {

KeyboardPort::Sender& Current()
{
    static KeyboardPort::Sender sender;
    return sender;
}

} // namespace

KeyboardPort::Sender KeyboardPort::Connect(Sender sender)
{
    std::swap(sender, Current());
    return sender;
}

void KeyboardPort::SendKey(int code, bool pressed)
{
    if (Current())
        Current()(code, pressed ? 1 : 0);
}
