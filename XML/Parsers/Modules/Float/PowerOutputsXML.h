#pragma once

#include "XML/Parsers/Modules/Float/FloatOutputGroupXML.h"

namespace XML {

// "PowerOutputs": valve outputs switched (usage OnOff) and input elements fed by the float's power output item (prefix + "_PF").
class PowerOutputsXML : public FloatOutputGroupXML {
public:
    PowerOutputsXML();
};

} // namespace XML
