/*
 * Builds the Varkstell trigger as a pushbutton parser for the "Trigger" element.
 */
#include "XML/Parsers/Modules/Varkstell/TriggerXML.h"

namespace XML::Varkstell {

TriggerXML::TriggerXML() : PushbuttonXML("Trigger") {}

} // namespace XML::Varkstell
