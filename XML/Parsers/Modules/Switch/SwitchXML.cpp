/*
 * Parses a "Switch" element and its halves, then turns them into the Switch behaviour and the
 * module's momentary flags. The Type text decides two flags, which PopulateFromXML copies into
 * every half once the halves are read. The naming passes hand each half the switch's item name.
 * The static helpers are how module elements create their switches and mark them momentary.
 */
#include "XML/Parsers/Modules/Switch/SwitchXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Switch/SwitchDirectionXML.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/Switch.h"
#include "behaviours/SystemBehaviorList.h"
#include "kit/Log.h"
#include "modules/JoystickModule.h"

namespace XML {

SwitchXML::SwitchXML() : SingleXMLParser("Switch") {}

SwitchXML::~SwitchXML() = default;

bool SwitchXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    bool numbered = false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Number")) {
            numbered = true;
            result = ReadByte(attribute, m_Number, XML_REPORT_SITE, LineFailure(node, "Number")) && result;
        } else if (IsNamed(attribute, "Type")) {
            result = ReadText(attribute, m_Type, XML_REPORT_SITE, LineFailure(node, "Type")) && result;
        }
    }
    // A missing Number is logged but does not make the result false.
    if (!numbered)
        kit::Log::Error("Switch without Number  LINE: %i", LineOf(node));

    ForEachChildElement(node, [&](const xmlNode* child) {
        // A fresh half parser is made for each child; since Matches accepts both "Forward" and
        // "Backward", a switch may hold several halves of one direction, all kept in document
        // order.
        auto direction = std::make_shared<SwitchDirectionXML>();
        if (direction->Matches(child)) {
            PopulateChild(*direction, child);
            m_Directions.push_back(direction);
            return;
        }
        kit::Log::Error("Switch Unknown child tag: %s LINE: %i", NameOf(child), LineOf(child));
        result = false;
    });
    // This runs after the child loop, once every half exists; the halves read the flags only in
    // the later passes.
    for (const auto& direction : m_Directions) {
        if (IsSingleDirection())
            direction->SetSingleDirection();
        if (IsMomentary())
            direction->SetMomentary();
    }
    return result;
}

// These are exact, case-sensitive comparisons: "(ON)-OFF" is both momentary and single-direction,
// while "(on)-off" is neither.
bool SwitchXML::IsMomentary() const { return m_Type == "(ON)-OFF-(ON)" || m_Type == "(ON)-OFF"; }

bool SwitchXML::IsSingleDirection() const { return m_Type == "(ON)-OFF" || m_Type == "ON-OFF"; }

void SwitchXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    // For example, module prefix "TZLR1" and Number 2 give "TZLR1_SW2" for every half.
    const std::string name = ChildPrefix(prefix);
    for (const auto& direction : m_Directions)
        direction->Shielded([&] { direction->BuildModules(modules, name, local); });
}

void SwitchXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    for (const auto& direction : m_Directions)
        direction->Shielded([&] { direction->UpdateBehaviors(behaviours, name, local); });
}

void SwitchXML::CreateSwitch(SystemBehaviorList* behaviours, const std::string& modulePrefix,
                             const std::string& partName, int moduleNumber) const
{
    const std::string name = ChildPrefix(modulePrefix);
    // The module number is narrowed to 8 bits, so 300 would arrive as 44.
    auto made = std::make_shared<Switch>(name, partName, static_cast<std::uint8_t>(moduleNumber), m_Number,
                                         IsSingleDirection(), IsMomentary());
    for (const auto& direction : m_Directions) {
        // Each half adds its float and its auto-recall under its direction; either one is null
        // when that half has none.
        made->AddFloat(direction->GetDirection(), direction->CreateFloat(name));
        made->AddAutoRecall(direction->GetDirection(), direction->CreateAutoRecall());
    }
    behaviours->Add(made);
}

void SwitchXML::CreateSwitches(const std::list<std::shared_ptr<SwitchXML>>& switches, SystemBehaviorList* behaviours,
                               const std::string& modulePrefix, const std::string& partName, int moduleNumber)
{
    for (const auto& entry : switches)
        entry->Shielded([&] { entry->CreateSwitch(behaviours, modulePrefix, partName, moduleNumber); });
}

void SwitchXML::MarkMomentarySwitches(const std::list<std::shared_ptr<SwitchXML>>& switches, JoystickModule& module,
                                      const char* emptyMessage, long line)
{
    // An empty list is only logged, and the loop then has nothing to mark.
    if (switches.empty())
        kit::Log::Error("%s  LINE: %ld", emptyMessage, line);
    for (const auto& entry : switches) {
        if (!entry->IsMomentary())
            continue;
        // Numbers up to and including JoystickModule::Switches are accepted; latching switches are
        // never checked.
        if (entry->GetNumber() > JoystickModule::Switches)
            kit::Log::Error("Momentary switch number out of range: %u  LINE: %ld", static_cast<unsigned>(entry->GetNumber()),
                            entry->GetLine());
        else
            module.SetSwitchMomentary(entry->GetNumber());
    }
}

} // namespace XML
