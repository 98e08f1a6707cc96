/*
 * Reads spreader status and state elements. The shared base reads each Type through the subclass's
 * TakeType, which looks the text up in its item tables and records the item name and local flag.
 * Children go to a SignalConsumers set made with the subclass's valve usage code. Both naming
 * passes ignore the received prefix and flag, hand the children the element's own item and flag,
 * and do nothing when no item was found.
 */
#include "XML/Parsers/Spreader/SpreaderSignalXML.h"

#include "XML/ConfigNameTables.h"
#include "XML/Parsers/ElementReading.h"
#include "kit/Log.h"

namespace XML {

namespace {

// The usage codes given to valve outputs below status and state elements respectively.
constexpr int SwitchUsage = 17;
constexpr int OnOffUsage = 11;

} // namespace

SpreaderSignalXML::SpreaderSignalXML(const char* element, int valveUsage, const char* unknownChild)
    : SingleXMLParser(element), m_UnknownChild(unknownChild), m_Children(false, valveUsage)
{
}

bool SpreaderSignalXML::PopulateFromXML(const xmlNode* node)
{
    const bool result = ReadEachText(node, "Type", [&](const std::string& text) { return TakeType(text, node); });
    ForEachChildElement(node, [this](const xmlNode* child) {
        // A child that SignalConsumers does not take is logged with the subclass's format (name,
        // line) and does not change the result.
        if (!m_Children.Take(*this, child))
            kit::Log::Error(m_UnknownChild, NameOf(child), LineOf(child));
    });
    // Reported once per element, only when there are children that would have been bound.
    if (m_ItemName.empty() && !m_Children.Empty())
        kit::Log::Error(GetName() + " without an item name: children not bound  LINE: " + std::to_string(LineOf(node)));
    return result;
}

void SpreaderSignalXML::BuildModules(SystemModuleList* modules, std::string, bool)
{
    if (!m_ItemName.empty())
        m_Children.BuildModules(modules, m_ItemName, m_Local);
}

void SpreaderSignalXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string, bool)
{
    if (!m_ItemName.empty())
        m_Children.UpdateBehaviors(behaviours, m_ItemName, m_Local);
}

SpreaderStatusXML::SpreaderStatusXML()
    : SpreaderSignalXML("SpreaderStatus", SwitchUsage, "Input unknown child tag: %s  LINE: %i")
{
}

bool SpreaderStatusXML::TakeType(const std::string& text, const xmlNode* node)
{
    if (const char* item = FindItem(SpreaderStatusItems, text)) {
        // A status item is never local.
        SetItem(item, false);
        return true;
    }
    kit::Log::Error("Spreader Status XML - Unknown Type: %s  LINE: %i", text.c_str(), LineOf(node));
    return false;
}

SpreaderStateXML::SpreaderStateXML()
    : SpreaderSignalXML("SpreaderState", OnOffUsage, "SpreaderState unknown child tag: %s  LINE: %i")
{
}

bool SpreaderStateXML::TakeType(const std::string& text, const xmlNode* node)
{
    // The local table is checked first, so a text listed in both tables would be taken as local.
    if (const char* item = FindItem(SpreaderStateLocalItems, text)) {
        SetItem(item, true);
        return true;
    }
    if (const char* item = FindItem(SpreaderStateStoreItems, text)) {
        SetItem(item, false);
        return true;
    }
    kit::Log::Error("Spreader State XML - Unknown Type: %s  LINE: %i", text.c_str(), LineOf(node));
    return false;
}

} // namespace XML
