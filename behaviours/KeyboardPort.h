#pragma once

#include "CAN/KeyEvents.h"

// The display's virtual keyboard as the behaviours reach it: the keyboard seam of the
// CAN layer. The control program connects it to its keyboard at start; until then key
// events go nowhere.
class KeyboardPort {
public:
    // Takes the key code and the value (1 press, 0 release).
    using Sender = KeyEvents::Sender;

    // Makes the sender the one that receives the keys and returns the previous one
    // (an empty sender disconnects).
    static Sender Connect(Sender sender);

    static void SendKey(int code, bool pressed);
};
