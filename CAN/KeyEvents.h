#pragma once

#include <functional>

// The display's virtual keyboard as the CAN layer and everything above it reach it: the
// control program makes its keyboard at start and hands a sender of its keys to the
// modules and behaviours that press keys. An empty one drops the keys.
class KeyEvents {
public:
    // Takes the key code and the value (1 press, 0 release).
    using Sender = std::function<void(int code, int value)>;

    KeyEvents() = default;
    explicit KeyEvents(Sender sender);

    // A press (value not 0) or release (0) of the key; dropped without a sender.
    void Send(int code, int value) const;

private:
    Sender m_Sender;
};
