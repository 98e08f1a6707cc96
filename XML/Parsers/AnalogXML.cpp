/*
 * Reads an analog input element's Number, Milliamps and Voltage, then one usage child whose parser
 * comes from a maker that other code registers under one of three fixed names. Registration must
 * happen before a file is read, or the child is logged as unknown. The chosen usage parser is
 * kept, given its range, and receives each later build and update call through its Shielded
 * wrapper.
 */
#include "XML/Parsers/AnalogXML.h"

#include "XML/Parsers/Attributes.h"
#include "kit/Log.h"

#include <stdexcept>
#include <utility>

namespace XML {

const std::array<const char*, AnalogXML::UsageCount> AnalogXML::UsageElements{{"LinearAnalogSensor", "SpreaderAnalog", "LargeWing"}};

namespace {

// One slot per usage element, indexed like UsageElements; a slot stays empty until registered.
std::array<AnalogXML::UsageKind, AnalogXML::UsageCount>& UsageKinds()
{
    static std::array<AnalogXML::UsageKind, AnalogXML::UsageCount> kinds;
    return kinds;
}

} // namespace

AnalogXML::UsageKind AnalogXML::RegisterUsage(const std::string& element, UsageKind kind)
{
    for (std::size_t i = 0; i < UsageCount; ++i) {
        if (element == UsageElements[i]) {
            // The swap leaves the replaced kind in the parameter, so returning it lets a caller
            // restore it.
            std::swap(UsageKinds()[i], kind);
            return kind;
        }
    }
    throw std::invalid_argument("AnalogXML: not an analog usage element: " + element);
}

AnalogXML::AnalogXML() : SingleXMLParser("Analog") {}

bool AnalogXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        // A failed read only clears the result; the remaining attributes are still read.
        for (auto [name, value] : {std::pair<const char*, unsigned char*>{"Number", &m_Number},
                                   {"Milliamps", &m_Milliamps},
                                   {"Voltage", &m_Voltage}})
            if (IsNamed(attribute, name) && !ReadByte(attribute, *value, XML_REPORT_SITE, PropertyFailure(name)))
                result = false;
    }
    ForEachChildElement(node, [this](const xmlNode* child) { TakeChild(child); });
    return result;
}

void AnalogXML::TakeChild(const xmlNode* child)
{
    for (const UsageKind& kind : UsageKinds()) {
        // A fresh parser is made for each kind tried just to ask Matches; the first kind in table
        // order that accepts the child wins.
        std::shared_ptr<XMLParser> usage = kind.make ? kind.make() : nullptr;
        if (!usage || !usage->Matches(child))
            continue;
        PopulateChild(*usage, child);
        if (kind.setRange) {
            // Milliamps 20, Voltage 0 gives 4 to 20 mA; Milliamps 0, Voltage 10 gives 0 to 10 V;
            // both 0 sets no range.
            if (m_Milliamps > m_Voltage)
                kind.setRange(*usage, 4.0, m_Milliamps, "mA");
            else if (m_Voltage != 0)
                kind.setRange(*usage, 0.0, m_Voltage, "V");
        }
        // A later matching child replaces this one, so the last usage child is the one built.
        m_Usage = std::move(usage);
        return;
    }
    kit::Log::Error("Analog unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
}

void AnalogXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    if (m_Usage)
        m_Usage->Shielded([&] { m_Usage->BuildModules(modules, ChildPrefix(prefix), local); });
}

void AnalogXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    if (m_Usage)
        m_Usage->Shielded([&] { m_Usage->BuildBehaviors(behaviours); });
}

void AnalogXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    if (m_Usage)
        m_Usage->Shielded([&] { m_Usage->UpdateBehaviors(behaviours, ChildPrefix(prefix), local); });
}

std::string AnalogXML::GetPrefix() const
{
    // Number 3 with Milliamps 20 gives "_AN3_mA"; with Milliamps 0, "_AN3".
    return "_AN" + std::to_string(m_Number) + (m_Milliamps != 0 ? "_mA" : "");
}

} // namespace XML
