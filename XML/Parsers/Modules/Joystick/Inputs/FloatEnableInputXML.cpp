/*
 * Binds "FloatEnable", read with the full key, to the directed float enable of a joystick function
 * or a switch, taking the orientation from "Direction".
 */
#include "XML/Parsers/Modules/Joystick/Inputs/FloatEnableInputXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

FloatEnableInputXML::FloatEnableInputXML()
    : JoystickInputXML("FloatEnable", FullKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddFloatEnable, nullptr,
                        &Switch::AddFloatEnable, nullptr})
{
}

} // namespace XML
