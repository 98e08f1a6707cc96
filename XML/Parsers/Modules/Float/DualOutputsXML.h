#pragma once

#include "XML/Parsers/Modules/Float/FloatOutputGroupXML.h"

namespace XML {

// "DualOutputs": valve outputs switched (usage OnOff) and input elements fed by the float's dual output item (prefix + "_DA").
class DualOutputsXML : public FloatOutputGroupXML {
public:
    DualOutputsXML();
};

} // namespace XML
