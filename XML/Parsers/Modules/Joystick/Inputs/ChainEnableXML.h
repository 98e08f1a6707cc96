#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "ChainEnable": the chain enable of a joystick function.
class ChainEnableXML : public JoystickInputXML {
public:
    ChainEnableXML();
};

} // namespace XML
