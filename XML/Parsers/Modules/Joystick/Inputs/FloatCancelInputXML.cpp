/*
 * Binds "FloatCancel", read with the full key, to the directed float cancel of a joystick function
 * or a switch, taking the orientation from "Direction".
 */
#include "XML/Parsers/Modules/Joystick/Inputs/FloatCancelInputXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

FloatCancelInputXML::FloatCancelInputXML()
    : JoystickInputXML("FloatCancel", FullKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddFloatCancel, nullptr,
                        &Switch::AddFloatCancel, nullptr})
{
}

} // namespace XML
