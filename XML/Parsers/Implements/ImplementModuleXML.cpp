/*
 * Reads an "ActiveModule" element's Part and Module attributes, reading both even after a failure.
 * In the module pass, it asks the module list to add that module, giving Where("Part") as the
 * location to report against.
 */
#include "XML/Parsers/Implements/ImplementModuleXML.h"

#include "modules/SystemModuleList.h"
#include "XML/Parsers/ElementReading.h"

namespace XML {

bool ImplementModuleXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Part"))
            result = ReadPartNumber(attribute, m_Part, XML_REPORT_SITE, PropertyFailure("Part")) && result;
        else if (IsNamed(attribute, "Module"))
            result = ReadByte(attribute, m_Module, XML_REPORT_SITE, PropertyFailure("Module")) && result;
    }
    return result;
}

void ImplementModuleXML::BuildModules(SystemModuleList* modules, std::string, bool)
{
    // The received prefix and local flag are not used.
    modules->AddModule(m_Part, m_Module, Where("Part"));
}

} // namespace XML
