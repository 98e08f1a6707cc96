/*
 * Configures the float group for "_DA": switched outputs, input elements accepted, and every child
 * kept.
 */
#include "XML/Parsers/Modules/Float/DualOutputsXML.h"

namespace XML {

DualOutputsXML::DualOutputsXML()
    : FloatOutputGroupXML("DualOutputs", "_DA", OutputUsage_OnOff, true, true, "DualOutputs unknown child tag: %s  LINE: %i")
{
}

} // namespace XML
