#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "FloatEnable": the enable of the float of one direction of a joystick function or switch half.
class FloatEnableInputXML : public JoystickInputXML {
public:
    FloatEnableInputXML();
};

} // namespace XML
