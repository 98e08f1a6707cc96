#pragma once

#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputXML.h"

namespace XML {

// "AutoRecallActivation": the activation of the auto-recall of one direction of a joystick function or switch half.
class AutoRecallActivationXML : public JoystickInputXML {
public:
    AutoRecallActivationXML();
};

} // namespace XML
