/*
 * A Varkstell joystick function that adds nothing to JoystickFunctionBase: each constructor
 * argument passes straight through to the base.
 */
#pragma once

#include "behaviours/joysticks/JoystickFunctionBase.h"

#include <cstdint>
#include <string>

namespace Varkstell {

// A function of the Varkstell joystick.
class JoystickFunction : public JoystickFunctionBase {
public:
    JoystickFunction(const std::string& joystickName, std::uint8_t number, bool twist, bool startDisabled)
        : JoystickFunctionBase(joystickName, number, twist, startDisabled)
    {
    }
};

} // namespace Varkstell
