#pragma once

#include "XML/Parsers/Modules/Joystick/JoystickFunctionXML.h"

namespace XML {

// "MainFunction": function 0 of a joystick; its items are named "<joystick>_MAIN...".
class MainFunctionXML : public JoystickFunctionXML {
public:
    MainFunctionXML();

    std::string GetPrefix() const override { return "_MAIN"; }
};

} // namespace XML
