/*
 * Binds "AutoRecallActivation", read with the full key, to the directed auto-recall activation of
 * a joystick function or a switch, taking the orientation from "Direction".
 */
#include "XML/Parsers/Modules/Joystick/Inputs/AutoRecallActivationXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

AutoRecallActivationXML::AutoRecallActivationXML()
    : JoystickInputXML("AutoRecallActivation", FullKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddAutoRecallActivation, nullptr,
                        &Switch::AddAutoRecallActivation, nullptr})
{
}

} // namespace XML
