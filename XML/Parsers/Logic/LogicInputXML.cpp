/*
 * Reads a logic input's Number and, for kinds that have it, Connection. In the link pass, the
 * received prefix and local flag are stored as the item to attach. The behaviour list is then
 * walked with this object as visitor, so the subclass's visit method can call Feed on each gate of
 * its kind.
 */
#include "XML/Parsers/Logic/LogicInputXML.h"

#include "XML/Parsers/Attributes.h"
#include "behaviours/SystemBehaviorList.h"

namespace XML {

LogicInputXML::LogicInputXML(const std::string& element, const char* connectionFailure, const char* numberFailure)
    : SingleXMLParser(element), m_ConnectionFailure(connectionFailure), m_NumberFailure(numberFailure)
{
}

bool LogicInputXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        bool read = true;
        // For kinds without Connection, a "Connection" attribute fails this test and also the
        // "Number" test, so it is passed over.
        if (m_ConnectionFailure && IsNamed(attribute, "Connection"))
            read = ReadUnsigned(attribute, m_Connection, XML_REPORT_SITE, LineFailure(node, m_ConnectionFailure));
        else if (IsNamed(attribute, "Number"))
            read = ReadUnsigned(attribute, m_Number, XML_REPORT_SITE, LineFailure(node, m_NumberFailure));
        result = result && read;
    }
    return result;
}

void LogicInputXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    // These must be stored before Accept, because Feed reads them while the list is walked.
    m_Local = local;
    m_ItemName = prefix;
    if (behaviours)
        behaviours->Accept(*this);
}

} // namespace XML
