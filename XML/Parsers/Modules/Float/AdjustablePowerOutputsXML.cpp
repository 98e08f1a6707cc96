/*
 * Configures the float group for "_APF": valve outputs of joystick usage only, no input elements,
 * and every child kept.
 */
#include "XML/Parsers/Modules/Float/AdjustablePowerOutputsXML.h"

namespace XML {

AdjustablePowerOutputsXML::AdjustablePowerOutputsXML()
    : FloatOutputGroupXML("AdjustableOutputs", "_APF", OutputUsage_Joystick, false, true, "AdjustablePowerOutput unknown child tag: %s  LINE: %i")
{
}

} // namespace XML
