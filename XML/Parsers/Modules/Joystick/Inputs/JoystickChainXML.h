#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "JoystickChain": the chained value of one direction of a joystick function (stands in a movement, whose value item it hands over).
class JoystickChainXML : public JoystickInputXML {
public:
    JoystickChainXML();
};

} // namespace XML
