/*
 * Reads a module input's Number and Type attributes and its consumer children. The module and link
 * passes hand the consumers the prefix that ChildPrefix builds from the received prefix and this
 * input's "_IN<n>" prefix.
 */
#include "XML/Parsers/InputXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

InputXML::InputXML() : SingleXMLParser("Input") {}

bool InputXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // Each attribute's read result is folded into the overall result, so a bad Number makes it
        // false but later attributes are still read. Type failures pass no failure message.
        bool read = true;
        if (IsNamed(attribute, "Number"))
            read = ReadByte(attribute, m_Number, XML_REPORT_SITE, PropertyFailure("Number"));
        else if (IsNamed(attribute, "Type"))
            read = ReadText(attribute, m_Type, XML_REPORT_SITE, nullptr);
        result = result && read;
    }
    ForEachChildElement(node, [this](const xmlNode* child) {
        // An unknown child is logged but leaves the result unchanged.
        if (!m_Consumers.Take(*this, child))
            kit::Log::Error("Input unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

void InputXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    m_Consumers.BuildModules(modules, ChildPrefix(prefix), local);
}

void InputXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    m_Consumers.UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
}

// Example: Number 4 gives "_IN4".
std::string InputXML::GetPrefix() const { return "_IN" + std::to_string(m_Number); }

} // namespace XML
