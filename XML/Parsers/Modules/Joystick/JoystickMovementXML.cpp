/*
 * Maps the six direction element names to orientations and item suffixes through one table whose
 * index is the Orientation value, so Matches, PopulateFromXML and GetPrefix all rely on its order.
 * Parsing keeps one direction's valve outputs, float, auto-recall and chain. The module pass
 * builds the valves with usage Joystick, then the chain and the float; the behaviour pass serves
 * the chain and the float, all under the direction's prefix. CreateFloat and CreateAutoRecall hand
 * the parsed float and auto-recall to the function builder.
 */
#include "XML/Parsers/Modules/Joystick/JoystickMovementXML.h"

#include "CoreData/FatalError.h"
#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Float/AutoRecallXML.h"
#include "XML/Parsers/Modules/Float/FloatXML.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickChainXML.h"
#include "XML/Parsers/ValveOutputXML.h"
#include "kit/Log.h"
#include "modules/OutputUsage.h"

#include <array>
#include <cstring>

namespace XML {

namespace {

// "element" is compared with strcmp, so case must match exactly; "suffix" is what GetPrefix
// returns for that orientation.
struct Movement {
    const char* element;
    const char* suffix;
};

// By orientation.
const std::array<Movement, 6> Movements{{
    {"Forward", "_FW"},
    {"Backward", "_BK"},
    {"Left", "_LF"},
    {"Right", "_RT"},
    {"LeftTwist", "_LTW"},
    {"RightTwist", "_RTW"},
}};

// The index of the movement named by the element, or Movements.size().
std::size_t MovementOf(const xmlNode* node)
{
    // A null or non-element node gives Movements.size(), meaning no movement. Example: "Left"
    // stops at i = 2, while "left" runs on to 6.
    std::size_t i = 0;
    if (node && node->type == XML_ELEMENT_NODE)
        while (i < Movements.size() && std::strcmp(NameOf(node), Movements[i].element) != 0)
            ++i;
    else
        i = Movements.size();
    return i;
}

} // namespace

JoystickMovementXML::~JoystickMovementXML() = default;

bool JoystickMovementXML::Matches(const xmlNode* node) const { return MovementOf(node) < Movements.size(); }

bool JoystickMovementXML::PopulateFromXML(const xmlNode* node)
{
    // The table index becomes the orientation, e.g. "Right" gives 3. On an element that is not a
    // direction, the value stored is 6.
    m_Orientation = static_cast<Orientation>(MovementOf(node));
    bool result = true;
    // As with the function's name, ReadText comes first so every "Name" is read even after a
    // failure.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (IsNamed(attribute, "Name"))
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, LineFailure(node, "Name")) && result;

    ForEachChildElement(node, [&](const xmlNode* child) {
        // Children are tried as valve, float, auto-recall, then chain; the first match takes the
        // child.
        auto valve = std::make_shared<ValveOutputXML>();
        if (valve->Matches(child)) {
            PopulateChild(*valve, child);
            m_ValveOutputs.push_back(valve);
            return;
        }
        auto floatMode = std::make_shared<FloatXML>();
        if (floatMode->Matches(child)) {
            PopulateChild(*floatMode, child);
            m_Float = floatMode;
            return;
        }
        auto recall = std::make_shared<AutoRecallXML>();
        if (recall->Matches(child)) {
            PopulateChild(*recall, child);
            m_AutoRecall = recall;
            return;
        }
        auto chain = std::make_shared<JoystickChainXML>();
        if (chain->Matches(child)) {
            PopulateChild(*chain, child);
            m_Chain = chain;
            return;
        }
        // An unknown child is logged with its name and line, and the result is unchanged.
        kit::Log::Error("Joystick movement unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

std::string JoystickMovementXML::GetPrefix() const
{
    const auto index = static_cast<std::size_t>(m_Orientation);
    // An orientation outside the table, such as the 6 stored after parsing a non-direction
    // element, is reported as fatal. The empty suffix is what comes back if the report returns.
    if (index < Movements.size())
        return Movements[index].suffix;
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                     std::string("JoystickMovementXML:: Unknown movement orientation.") + Where());
    return "";
}

void JoystickMovementXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    for (const auto& valve : m_ValveOutputs) {
        // The usage is set on every valve before it is built, so each one is built as a joystick
        // output.
        valve->SetUsage(static_cast<int>(OutputUsage_Joystick));
        valve->Shielded([&] { valve->BuildModules(modules, name, local); });
    }
    // The chain is built without Shielded, unlike the valves and the float.
    if (m_Chain)
        m_Chain->BuildModules(modules, name, local);
    if (m_Float)
        m_Float->Shielded([&] { m_Float->BuildModules(modules, name, local); });
}

void JoystickMovementXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    // The chain uses this prefix as the item it hands on. The matched function direction's chain
    // input is therefore bound to this direction's value item.
    if (m_Chain)
        m_Chain->Shielded([&] { m_Chain->UpdateBehaviors(behaviours, ChildPrefix(prefix), local); });
    if (m_Float)
        m_Float->Shielded([&] { m_Float->UpdateBehaviors(behaviours, ChildPrefix(prefix), local); });
}

std::shared_ptr<Float> JoystickMovementXML::CreateFloat(const std::string& functionPrefix) const
{
    // This gives the same name BuildModules used, provided the same function prefix is passed in.
    return m_Float ? m_Float->CreateFloat(ChildPrefix(functionPrefix)) : nullptr;
}

std::shared_ptr<AutoRecall> JoystickMovementXML::CreateAutoRecall() const
{
    // Takes no prefix; the auto-recall is made from its element alone.
    return m_AutoRecall ? m_AutoRecall->CreateAutoRecall() : nullptr;
}

} // namespace XML
