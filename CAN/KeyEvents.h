#pragma once

#include <functional>

// The display's virtual keyboard as the CAN layer and everything above it reach it.
// The control program connects its keyboard when it creates it; until then, and after
// a disconnect, key events go nowhere.
class KeyEvents {
public:
    // Takes the key code and the value (1 press, 0 release).
    using Sender = std::function<void(int code, int value)>;

    // Makes the sender the one that receives the keys and returns the previous one
    // (an empty sender disconnects).
    static Sender Connect(Sender sender);

    // A press (value not 0) or release (0) of the key; dropped while nothing is connected.
    static void Send(int code, int value);
};
