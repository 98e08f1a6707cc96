/*
 * Reads the "Number" attribute of a number-keyed usage element as unsigned. In the link pass it
 * stores the signal's item name and local flag, then visits every behaviour so that the subclass
 * can bind the matching ones.
 */
#include "XML/Parsers/Spreader/NumberInputXML.h"

#include "behaviours/SystemBehaviorList.h"
#include "XML/Parsers/ElementReading.h"

namespace XML {

bool NumberInputXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // A failed read makes the result false without stopping the remaining "Number" attributes.
    ForEachAttribute(node, "Number", [&](const xmlAttr* attribute) {
        if (!ReadUnsigned(attribute, m_Number, XML_REPORT_SITE, LineFailure(node, "Number")))
            result = false;
    });
    return result;
}

void NumberInputXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    // The item and flag must be stored before Accept, because the subclass visits read them.
    m_Local = local;
    m_ItemName = prefix;
    behaviours->Accept(*this);
}

} // namespace XML
