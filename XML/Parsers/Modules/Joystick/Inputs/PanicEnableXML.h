#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "PanicEnable": the enable of a joystick's panic; "Function" is the panic number (TZLR joysticks keep no panics).
class PanicEnableXML : public JoystickInputXML {
public:
    PanicEnableXML();
};

} // namespace XML
