#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "FloatCancel": the cancel of the float of one direction of a joystick function or switch half.
class FloatCancelInputXML : public JoystickInputXML {
public:
    FloatCancelInputXML();
};

} // namespace XML
