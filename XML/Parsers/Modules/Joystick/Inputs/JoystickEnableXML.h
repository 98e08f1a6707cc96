#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "JoystickEnable": the enable of a joystick function.
class JoystickEnableXML : public JoystickInputXML {
public:
    JoystickEnableXML();
};

} // namespace XML
