/*
 * Reads a hub output's number and name, and at module build visits the module list so each hub
 * module is told to drive that output from the parent's item.
 */
#include "XML/Parsers/HubOutputXML.h"

#include "XML/Parsers/Attributes.h"
#include "modules/HubModule.h"
#include "modules/SystemModuleList.h"

namespace XML {

HubOutputXML::HubOutputXML() : SingleXMLParser("HubOutput") {}

bool HubOutputXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        bool read = true;
        if (IsNamed(attribute, "Output"))
            read = ReadByte(attribute, m_Output, XML_REPORT_SITE, PropertyFailure("Output"));
        else if (IsNamed(attribute, "Name"))
            read = ReadText(attribute, m_Name, XML_REPORT_SITE, LineFailure(node, "Name"));
        // The read happens before the &&, so every attribute is still read after a failure.
        result = result && read;
    }
    return result;
}

void HubOutputXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    m_Local = local;
    m_ItemName = prefix;
    // Accept dispatches to VisitHubModule for hub modules, which uses the fields set just above.
    modules->Accept(*this);
}

void HubOutputXML::VisitHubModule(HubModule& hub) { hub.AddOutput(m_Output, m_ItemName, m_Local); }

} // namespace XML
