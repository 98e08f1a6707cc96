/*
 * Binds "JoystickEnable", read with the function key, to the enable of a joystick function as a
 * whole; switches are left alone.
 */
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickEnableXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

JoystickEnableXML::JoystickEnableXML()
    : JoystickInputXML("JoystickEnable", FunctionKey,
                       {&JoystickBase::GetFunction, nullptr, &JoystickFunctionInterface::AddEnable,
                        nullptr, nullptr})
{
}

} // namespace XML
