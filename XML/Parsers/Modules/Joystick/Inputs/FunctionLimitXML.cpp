/*
 * Binds "FunctionLimit", read with the full key, to the directed function limit of a joystick
 * function or a switch, taking the orientation from "Direction".
 */
#include "XML/Parsers/Modules/Joystick/Inputs/FunctionLimitXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

FunctionLimitXML::FunctionLimitXML()
    : JoystickInputXML("FunctionLimit", FullKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddFunctionLimit, nullptr,
                        &Switch::AddFunctionLimit, nullptr})
{
}

} // namespace XML
