/*
 * Configures the float group for "_PF": switched outputs, input elements accepted, and every child
 * kept.
 */
#include "XML/Parsers/Modules/Float/PowerOutputsXML.h"

namespace XML {

PowerOutputsXML::PowerOutputsXML()
    : FloatOutputGroupXML("PowerOutputs", "_PF", OutputUsage_OnOff, true, true, "PowerOutput unknown child tag: %s  LINE: %i")
{
}

} // namespace XML
