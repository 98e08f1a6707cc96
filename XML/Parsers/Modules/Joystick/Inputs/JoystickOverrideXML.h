#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "JoystickOverride": the override of one direction of a joystick function.
class JoystickOverrideXML : public JoystickInputXML {
public:
    JoystickOverrideXML();
};

} // namespace XML
