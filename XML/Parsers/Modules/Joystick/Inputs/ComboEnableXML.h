#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "ComboEnable": the enable of a joystick's combo; "Function" is the combo number.
class ComboEnableXML : public JoystickInputXML {
public:
    ComboEnableXML();
};

} // namespace XML
