#include "XML/Parsers/Modules/Joystick/Inputs/SwitchEnableXML.h"

#include "behaviours/Switch.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"

namespace XML {

SwitchEnableXML::SwitchEnableXML()
    : JoystickInputXML("SwitchEnable", ReadsPart | ReadsModule | ReadsSwitch,
                       {nullptr, nullptr, nullptr,
                        nullptr, &Switch::AddEnable})
{
}

} // namespace XML
