#pragma once

#include "XML/Parsers/Modules/Joystick/PushbuttonXML.h"

namespace XML::Varkstell {

// "Trigger" of a "VarkstellJoystick": a pushbutton whose item is the joystick's name
// followed by "_TR" (Varkstell1_JS1_TR). An "Interlock" trigger is the joystick's
// interlock input; a "State" trigger hands its item to one valve output (usage Switch)
// and one generic input element. Children of another kind are logged "Pushbutton
// unknown child tag: %s  LINE: %i".
class TriggerXML : public PushbuttonXML {
public:
    TriggerXML();

    std::string GetPrefix() const override { return "_TR"; }
};

} // namespace XML::Varkstell
