/*
 * Sets up the "TwentyPort" parser with its part number, the "20P" item prefix and analog, feedback
 * and input children; its visit only claims the module.
 */
#include "XML/Parsers/Modules/TwentyPortXML.h"

#include "modules/TwentyPortValveModule.h"

namespace XML {

TwentyPortXML::TwentyPortXML()
    : InputModuleXML("TwentyPort", TwentyPortValveModule::PartNumber, "20P", "Twenty Port - Unknown child tag: %s LINE: %i",
                     {Child::Analog, Child::Feedback, Child::Input})
{
}

void TwentyPortXML::VisitTwentyPortValveModule(TwentyPortValveModule& module) { ClaimModule(module); }

} // namespace XML
