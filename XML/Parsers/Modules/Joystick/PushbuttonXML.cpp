/*
 * Parses a joystick "Pushbutton" into its type and signal consumers. Only a "State" button takes
 * part in the module and behaviour passes; JoystickXML reads "Interlock" through IsInterlock
 * instead.
 */
#include "XML/Parsers/Modules/Joystick/PushbuttonXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

// Delegates to the protected constructor with the element name "Pushbutton".
PushbuttonXML::PushbuttonXML() : PushbuttonXML("Pushbutton") {}

PushbuttonXML::PushbuttonXML(const std::string& element) : SingleXMLParser(element) {}

bool PushbuttonXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // Only "Type" is read; other attributes are ignored without a message.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (IsNamed(attribute, "Type"))
            result = ReadText(attribute, m_Type, XML_REPORT_SITE, PropertyFailure("Type")) && result;

    ForEachChildElement(node, [&](const xmlNode* child) {
        // Unknown children are logged only and do not change the result.
        if (!m_Consumers.Take(*this, child))
            kit::Log::Error("Pushbutton unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

void PushbuttonXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // An "Interlock" button builds nothing here; its only effect is the mask bit.
    if (IsState())
        m_Consumers.BuildModules(modules, ChildPrefix(prefix), local);
}

void PushbuttonXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    if (IsState())
        m_Consumers.UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
}

} // namespace XML
