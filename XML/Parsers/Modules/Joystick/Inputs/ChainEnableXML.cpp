/*
 * Binds "ChainEnable", read with the function key, to the chain enable of a joystick function as a
 * whole; switches are left alone.
 */
#include "XML/Parsers/Modules/Joystick/Inputs/ChainEnableXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

ChainEnableXML::ChainEnableXML()
    : JoystickInputXML("ChainEnable", FunctionKey,
                       {&JoystickBase::GetFunction, nullptr, &JoystickFunctionInterface::AddChainEnable,
                        nullptr, nullptr})
{
}

} // namespace XML
