#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "FunctionLimit": the limit of one direction of a joystick function or switch half.
class FunctionLimitXML : public JoystickInputXML {
public:
    FunctionLimitXML();
};

} // namespace XML
