#pragma once

#include "behaviours/joysticks/JoystickFunctionBase.h"

#include <cstdint>
#include <string>

namespace Oxvel {

// A function of the joystick grip: with twist, and every function starts as the
// function base starts them (the main one enabled).
class JoystickFunction : public JoystickFunctionBase {
public:
    JoystickFunction(const std::string& joystickName, std::uint8_t number)
        : JoystickFunctionBase(joystickName, number, true, false)
    {
    }
};

} // namespace Oxvel
