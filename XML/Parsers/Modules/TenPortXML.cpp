/*
 * Sets up the "TenPort" parser with its part number, the "10P" item prefix and analog, feedback
 * and input children; its visit only claims the module.
 */
#include "XML/Parsers/Modules/TenPortXML.h"

#include "modules/TenPortValveModule.h"

namespace XML {

TenPortXML::TenPortXML()
    : InputModuleXML("TenPort", TenPortValveModule::PartNumber, "10P", "TenPortXML Port - Unknown child tag: %s LINE: %i",
                     {Child::Analog, Child::Feedback, Child::Input})
{
}

void TenPortXML::VisitTenPortValveModule(TenPortValveModule& module) { ClaimModule(module); }

} // namespace XML
