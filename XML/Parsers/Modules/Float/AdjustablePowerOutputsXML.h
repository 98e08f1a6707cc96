#pragma once

#include "XML/Parsers/Modules/Float/FloatOutputGroupXML.h"

namespace XML {

// "AdjustableOutputs": valve outputs driven proportionally (usage Joystick) by the float's adjustable power item (prefix + "_APF"); it takes no input elements.
class AdjustablePowerOutputsXML : public FloatOutputGroupXML {
public:
    AdjustablePowerOutputsXML();
};

} // namespace XML
