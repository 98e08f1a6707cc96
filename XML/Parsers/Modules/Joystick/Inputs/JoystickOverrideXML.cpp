#include "XML/Parsers/Modules/Joystick/Inputs/JoystickOverrideXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

JoystickOverrideXML::JoystickOverrideXML()
    : JoystickInputXML("JoystickOverride", DirectedFunctionKey,
                       {&JoystickBase::GetFunction, &JoystickFunctionInterface::AddOverride, nullptr,
                        nullptr, nullptr})
{
}

} // namespace XML
