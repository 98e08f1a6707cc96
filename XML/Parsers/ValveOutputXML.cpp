/*
 * Reads which port of which module a valve output uses, and its name. The module pass makes sure
 * the module exists, then visits the module list and adds the output to the valve or direct module
 * whose part and module numbers match, with the usage the parent set and the item name and flag it
 * passed down.
 */
#include "XML/Parsers/ValveOutputXML.h"

#include "XML/Parsers/Attributes.h"
#include "modules/DirectModule.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

namespace XML {

ValveOutputXML::ValveOutputXML() : SingleXMLParser("ValveOutput") {}

bool ValveOutputXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // Attributes with other names are skipped. Each attribute is read even after one has failed,
    // because read is computed before it is combined with result.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        bool read = true;
        if (IsNamed(attribute, "Module"))
            read = ReadByte(attribute, m_Module, XML_REPORT_SITE, PropertyFailure("Module"));
        else if (IsNamed(attribute, "Output"))
            read = ReadByte(attribute, m_Output, XML_REPORT_SITE, PropertyFailure("Output"));
        else if (IsNamed(attribute, "Part"))
            read = ReadPartNumber(attribute, m_Part, XML_REPORT_SITE, PropertyFailure("Part"));
        else if (IsNamed(attribute, "Name"))
            read = ReadText(attribute, m_Name, XML_REPORT_SITE, LineFailure(node, "Name"));
        result = result && read;
    }
    return result;
}

void ValveOutputXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    m_Local = local;
    m_ItemName = prefix;
    // Where("Part") gives the location that reports from AddModule name.
    modules->AddModule(m_Part, m_Module, Where("Part"));
    modules->Accept(*this);
}

template <typename Valves>
void ValveOutputXML::Bind(Valves& module)
{
    // Both numbers must match; if the list holds two modules with the same numbers, each one gets
    // the output.
    if (module.GetPartNumber() == m_Part && module.GetModuleNumber() == m_Module)
        module.AddOutput(m_Output, m_Name, m_Usage, m_ItemName, m_Local);
}

void ValveOutputXML::VisitDirectModule(DirectModule& module) { Bind(module); }

void ValveOutputXML::VisitTenPortValveModule(TenPortValveModule& module) { Bind(module); }

void ValveOutputXML::VisitTwentyPortValveModule(TwentyPortValveModule& module) { Bind(module); }

} // namespace XML
