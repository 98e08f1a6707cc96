#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "AutoRecallEnable": the enable of the auto-recall of one direction of a joystick function or switch half.
class AutoRecallEnableXML : public JoystickInputXML {
public:
    AutoRecallEnableXML();
};

} // namespace XML
