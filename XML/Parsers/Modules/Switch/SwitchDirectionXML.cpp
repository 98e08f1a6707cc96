/*
 * Parses one half of a switch and passes its item name down to the half's input, valve output and
 * float. PopulateFromXML fills in the direction, name and child parsers. The owning SwitchXML then
 * sets the single-direction and momentary flags. GetPrefix and UpdateBehaviors read those flags
 * only in the later passes.
 */
#include "XML/Parsers/Modules/Switch/SwitchDirectionXML.h"

#include "CoreData/FatalError.h"
#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/Modules/Float/AutoRecallXML.h"
#include "XML/Parsers/Modules/Float/FloatXML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/RunList.h"
#include "kit/Log.h"
#include "modules/OutputUsage.h"

#include <cstring>

namespace XML {

SwitchDirectionXML::SwitchDirectionXML() = default;

SwitchDirectionXML::~SwitchDirectionXML() = default;

bool SwitchDirectionXML::Matches(const xmlNode* node) const
{
    // A null node or a non-element node never matches.
    return node && node->type == XML_ELEMENT_NODE &&
           (std::strcmp(NameOf(node), "Forward") == 0 || std::strcmp(NameOf(node), "Backward") == 0);
}

bool SwitchDirectionXML::PopulateFromXML(const xmlNode* node)
{
    // Only "Backward" selects Backward; any other name, which Matches limits to "Forward", gives
    // Forward.
    m_Direction = std::strcmp(NameOf(node), "Backward") == 0 ? Orientation::Backward : Orientation::Forward;
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (IsNamed(attribute, "Name"))
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, LineFailure(node, "Name")) && result;

    ForEachChildElement(node, [&](const xmlNode* child) {
        // The chain stops at the first parser kind that takes the child; an unknown child is
        // logged but leaves the result unchanged.
        if (!TakeInto(m_ValveOutput, child) && !TakeInto(m_Input, child) && !TakeInto(m_Float, child) &&
            !TakeInto(m_AutoRecall, child))
            kit::Log::Error("Switch Direction unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

std::string SwitchDirectionXML::GetPrefix() const
{
    // Both halves of a single-direction switch then share the switch's own item.
    if (m_SingleDirection)
        return "";
    switch (m_Direction) {
    case Orientation::Forward:
        return "_FW";
    case Orientation::Backward:
        return "_BK";
    default:
        // Reached only for an orientation value other than the two; after the report the suffix is
        // empty.
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                         std::string("SwitchDirectionXML:: Unknown movement orientation.") + Where());
        return "";
    }
}

void SwitchDirectionXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    if (m_Input)
        m_Input->BuildModules(modules, name, local);
    if (m_ValveOutput) {
        // The usage is set before the output's module pass runs, so the output is built with it.
        m_ValveOutput->SetUsage(OutputUsage_Switch);
        m_ValveOutput->Shielded([&] { m_ValveOutput->BuildModules(modules, name, local); });
    }
    if (m_Float)
        m_Float->Shielded([&] { m_Float->BuildModules(modules, name, local); });
}

void SwitchDirectionXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    if (m_Input)
        m_Input->UpdateBehaviors(behaviours, name, local);
    if (m_Momentary)
        RunList::Append("MomentarySwitches", name + "-" + m_Name, RunList::Layout::Separated);
    if (m_Float)
        m_Float->Shielded([&] { m_Float->UpdateBehaviors(behaviours, name, local); });
}

std::shared_ptr<Float> SwitchDirectionXML::CreateFloat(const std::string& switchPrefix) const
{
    // For example, switch prefix "TZLR1_SW2" on the Backward half of a two-direction switch names
    // the float after "TZLR1_SW2_BK".
    return m_Float ? m_Float->CreateFloat(ChildPrefix(switchPrefix)) : nullptr;
}

std::shared_ptr<AutoRecall> SwitchDirectionXML::CreateAutoRecall() const
{
    return m_AutoRecall ? m_AutoRecall->CreateAutoRecall() : nullptr;
}

} // namespace XML
