/*
 * Parses a numbered "Pushbutton" into its number, type and signal consumers. Module and behaviour
 * passes act only when Type is exactly "State", naming the consumers through ChildPrefix.
 */
#include "XML/Parsers/Modules/Joystick/NumberedPushbuttonXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

NumberedPushbuttonXML::NumberedPushbuttonXML() : SingleXMLParser("Pushbutton") {}

bool NumberedPushbuttonXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    bool numbered = false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Number")) {
            numbered = true;
            // ReadByte comes before && result, so it still runs after an earlier failure.
            result = ReadByte(attribute, m_Number, XML_REPORT_SITE, LineFailure(node, "Number")) && result;
        } else if (IsNamed(attribute, "Type")) {
            // Unlike Number, a Type failure is reported without the line.
            result = ReadText(attribute, m_Type, XML_REPORT_SITE, PropertyFailure("Type")) && result;
        }
    }
    // A missing Number leaves m_Number 0, so the prefix becomes "_PB0".
    if (!numbered)
        kit::Log::Error("Pushbutton without Number  LINE: %i", LineOf(node));

    ForEachChildElement(node, [&](const xmlNode* child) {
        if (!m_Consumers.Take(*this, child))
            kit::Log::Error("[Numbered]Pushbutton unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    // Unknown children are only logged and do not change the result.
    return result;
}

void NumberedPushbuttonXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // The comparison is exact: "state" or any other text builds nothing.
    if (IsState())
        m_Consumers.BuildModules(modules, ChildPrefix(prefix), local);
}

void NumberedPushbuttonXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    if (IsState())
        m_Consumers.UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
}

} // namespace XML
