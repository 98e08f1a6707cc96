#pragma once

#include "behaviours/joysticks/JoystickFunctionBase.h"

#include <cstdint>
#include <string>

// A function of a TZLR or TZLS joystick. Those joysticks have no interlock and no
// function type: the four operations for them only log a notice.
class JoystickFunction : public JoystickFunctionBase {
public:
    JoystickFunction(const std::string& joystickName, std::uint8_t number, bool startDisabled)
        : JoystickFunctionBase(joystickName, number, false, startDisabled)
    {
    }

    // Logs; true.
    bool InterlockEnabled() override;
    // Logs; 0.
    int Type() override;
    void SetInterlockEnabled(bool enabled) override;
    void SetType(int type) override;

    // The activity byte the joystick shows: the largest of the last Forward to Right
    // values (not below 0), with bit 7 set while a float is active; 0 while the chain
    // drives the function.
    int ActivityLevel() const;
};
