#include "CAN/KeyEvents.h"

#include <utility>

namespace {

KeyEvents::Sender& Current()
{
    static KeyEvents::Sender sender;
    return sender;
}

} // namespace

KeyEvents::Sender KeyEvents::Connect(Sender sender)
{
    std::swap(sender, Current());
    return sender;
}

void KeyEvents::Send(int code, int value)
{
    if (Current())
        Current()(code, value);
}
