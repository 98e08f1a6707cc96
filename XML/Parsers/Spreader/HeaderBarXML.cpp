/*
 * Reads a header bar's "Number" as a byte and, in the behaviour pass, adds one HeaderBar behaviour
 * built from it.
 */
#include "XML/Parsers/Spreader/HeaderBarXML.h"

#include "behaviours/HeaderBar.h"
#include "behaviours/SystemBehaviorList.h"
#include "XML/Parsers/ElementReading.h"

#include <memory>

namespace XML {

bool HeaderBarXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // Each "Number" attribute is read in turn; a failed read makes the result false but does not
    // stop the later reads.
    ForEachAttribute(node, "Number", [&](const xmlAttr* attribute) {
        if (!ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number")))
            result = false;
    });
    return result;
}

void HeaderBarXML::BuildBehaviors(SystemBehaviorList* behaviours) { behaviours->Add(std::make_shared<HeaderBar>(m_Number)); }

} // namespace XML
