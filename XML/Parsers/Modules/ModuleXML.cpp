/*
 * Parses a module element, numbered or not, and delegates its children to subclass hooks. A
 * numbered module reads its "Module" and "Name" attributes and registers its part and module
 * number with the module list. It is then handed to the list's Accept, and ClaimModule can apply
 * its name to a matching module.
 */
#include "XML/Parsers/Modules/ModuleXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"
#include "modules/Module.h"
#include "modules/SystemModuleList.h"

namespace XML {

// An unnumbered module reads no attributes and has part number 0; its prefix is the stem alone.
ModuleXML::ModuleXML(const std::string& element, const std::string& stem, const char* unknownChildFormat)
    : SingleXMLParser(element), m_Numbered(false), m_PartNumber(0), m_Stem(stem), m_UnknownChildFormat(unknownChildFormat)
{
}

ModuleXML::ModuleXML(const std::string& element, unsigned int partNumber, const std::string& stem,
                     const char* unknownChildFormat)
    : SingleXMLParser(element), m_Numbered(true), m_PartNumber(partNumber), m_Stem(stem),
      m_UnknownChildFormat(unknownChildFormat)
{
}

bool ModuleXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // A null start makes unnumbered modules skip every attribute.
    for (const xmlAttr* attribute = m_Numbered ? node->properties : nullptr; attribute; attribute = attribute->next) {
        bool read = true;
        if (IsNamed(attribute, "Module"))
            read = ReadByte(attribute, m_ModuleNumber, XML_REPORT_SITE, PropertyFailure("Module"));
        else if (IsNamed(attribute, "Name"))
            read = ReadText(attribute, m_ModuleName, XML_REPORT_SITE, PropertyFailure("Name"));
        result = result && read;
    }
    ForEachChildElement(node, [&](const xmlNode* child) {
        // Every child element goes to TakeChild; an untaken child is logged with the stored format
        // and makes the result false.
        if (TakeChild(child))
            return;
        kit::Log::Error(m_UnknownChildFormat, NameOf(child), LineOf(child));
        result = false;
    });
    return result;
}

void ModuleXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // Only numbered modules register a part number and module number before their children build.
    if (m_Numbered)
        modules->AddModule(m_PartNumber, m_ModuleNumber);
    BuildChildModules(modules, ChildPrefix(prefix), local);
    // The list receives this parser after the children's modules are built.
    modules->Accept(*this);
}

void ModuleXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    UpdateChildBehaviors(behaviours, ChildPrefix(prefix), local);
}

// Example: stem "TZLR" with module number 1 gives "TZLR1".
std::string ModuleXML::GetPrefix() const { return m_Numbered ? m_Stem + std::to_string(m_ModuleNumber) : m_Stem; }

bool ModuleXML::ClaimModule(Module& module) const
{
    // Both the part number and the module number must match.
    if (module.GetPartNumber() != m_PartNumber || module.GetModuleNumber() != m_ModuleNumber)
        return false;
    // An empty or absent Name leaves the module's name unchanged.
    if (!m_ModuleName.empty())
        module.SetName(m_ModuleName);
    return true;
}

} // namespace XML
