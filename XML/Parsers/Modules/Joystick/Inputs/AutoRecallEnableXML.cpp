/*
 * Binds "AutoRecallEnable", read with the full key, to the directed auto-recall enable of a
 * joystick function or a switch, taking the orientation from "Direction".
 */
#include "XML/Parsers/Modules/Joystick/Inputs/AutoRecallEnableXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

AutoRecallEnableXML::AutoRecallEnableXML()
    : JoystickInputXML("AutoRecallEnable", FullKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddAutoRecallEnable, nullptr,
                        &Switch::AddAutoRecallEnable, nullptr})
{
}

} // namespace XML
