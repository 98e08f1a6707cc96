/*
 * Configures the float group for "_AS": switched outputs, input elements accepted, and only the
 * last child of each kind kept.
 */
#include "XML/Parsers/Modules/Float/ActiveSignalXML.h"

namespace XML {

ActiveSignalXML::ActiveSignalXML()
    : FloatOutputGroupXML("ActiveSignal", "_AS", OutputUsage_OnOff, true, false, "ActiveSignal unknown child tag: %s  LINE: %i")
{
}

} // namespace XML
