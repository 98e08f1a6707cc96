#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "SwitchEnable": the enable of a joystick-module switch.
class SwitchEnableXML : public JoystickInputXML {
public:
    SwitchEnableXML();
};

} // namespace XML
