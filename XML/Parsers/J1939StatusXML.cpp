/*
 * Reads a J1939 status element, whose Type text is mapped through J1939StatusItems to a data-store
 * item name, and its consumer children. In the module and link passes, the consumers are bound to
 * that item as non-local. When no item name was found, both passes do nothing.
 */
#include "XML/Parsers/J1939StatusXML.h"

#include "CoreData/Factory.h"
#include "XML/ConfigNameTables.h"
#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

namespace XML {

J1939StatusXML::J1939StatusXML() : SingleXMLParser("J1939Status") {}

bool J1939StatusXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // Only "Type" is examined, and other attributes are passed over.
        if (!IsNamed(attribute, "Type"))
            continue;
        std::string type;
        if (!ReadText(attribute, type, XML_REPORT_SITE, nullptr)) {
            result = false;
        } else if (const char* item = FindItem(J1939StatusItems, type)) {
            m_ItemName = item;
            // Any known Type declares the gear item if it is missing and writes it true.
            CoreData::Factory::latest()->Declare<bool>("J1939_GearEnabled", false)->Write(true);
        } else {
            kit::Log::Error("J1939 Status XML - Unknown Type: %s  LINE: %i", type.c_str(), LineOf(node));
            result = false;
        }
    }
    // An unknown child is logged but leaves the result unchanged.
    ForEachChildElement(node, [this](const xmlNode* child) {
        if (!m_Consumers.Take(*this, child))
            kit::Log::Error("Input unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    // The consumers stay kept, and the two passes below skip them while the name is empty.
    if (m_ItemName.empty() && !m_Consumers.Empty())
        kit::Log::Error("J1939Status without an item name: children not bound  LINE: %i", LineOf(node));
    return result;
}

void J1939StatusXML::BuildModules(SystemModuleList* modules, std::string, bool)
{
    if (!m_ItemName.empty())
        m_Consumers.BuildModules(modules, m_ItemName, false);
}

void J1939StatusXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string, bool)
{
    if (!m_ItemName.empty())
        m_Consumers.UpdateBehaviors(behaviours, m_ItemName, false);
}

} // namespace XML
