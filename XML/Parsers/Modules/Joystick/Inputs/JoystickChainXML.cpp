/*
 * Binds "JoystickChain", read with the directed function key, to the chain input of one direction
 * of a joystick function; switches are left alone.
 */
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickChainXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

JoystickChainXML::JoystickChainXML()
    : JoystickInputXML("JoystickChain", DirectedFunctionKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddJoystickChain, nullptr,
                        nullptr, nullptr})
{
}

} // namespace XML
