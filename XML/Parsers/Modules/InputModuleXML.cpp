/*
 * Holds a module's inputs in three lists and walks them in the order of the kinds given to the
 * constructor. TakeChild offers a child to each accepted kind in that order. ForEachChild runs one
 * pass over the list of every accepted kind and serves both child passes. ForEachStateInput
 * reports the digital inputs of the two state types.
 */
#include "XML/Parsers/Modules/InputModuleXML.h"

#include "XML/Parsers/AnalogXML.h"
#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/FeedbackXML.h"
#include "XML/Parsers/InputXML.h"

#include <utility>

namespace XML {

InputModuleXML::InputModuleXML(const std::string& element, const std::string& stem, const char* unknownChildFormat,
                               std::vector<Child> children)
    : ModuleXML(element, stem, unknownChildFormat), m_Children(std::move(children))
{
}

InputModuleXML::InputModuleXML(const std::string& element, unsigned int partNumber, const std::string& stem,
                               const char* unknownChildFormat, std::vector<Child> children)
    : ModuleXML(element, partNumber, stem, unknownChildFormat), m_Children(std::move(children))
{
}

InputModuleXML::~InputModuleXML() = default;

namespace {

// The pass runs on each parser in list order, inside that parser's own Shielded call.
template <typename Parser>
void Walk(const std::list<std::shared_ptr<Parser>>& list, const std::function<void(XMLParser&)>& pass)
{
    for (const auto& parser : list)
        parser->Shielded([&] { pass(*parser); });
}

} // namespace

bool InputModuleXML::TakeChild(const xmlNode* child)
{
    for (Child kind : m_Children) {
        // Kinds that are not in m_Children are never tried, so a Feedback child of a module
        // without Child::Feedback is refused.
        const bool taken = kind == Child::Analog     ? TakeInto(m_Analogs, child)
                           : kind == Child::Feedback ? TakeInto(m_Feedbacks, child)
                                                     : TakeInto(m_Inputs, child);
        if (taken)
            return true;
    }
    return false;
}

void InputModuleXML::ForEachChild(const std::function<void(XMLParser&)>& pass) const
{
    // The order follows m_Children; for example, {Analog, Input} walks every analog input before
    // any other input.
    for (Child kind : m_Children) {
        if (kind == Child::Analog)
            Walk(m_Analogs, pass);
        else if (kind == Child::Feedback)
            Walk(m_Feedbacks, pass);
        else
            Walk(m_Inputs, pass);
    }
}

void InputModuleXML::BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local)
{
    ForEachChild([&](XMLParser& child) { child.BuildModules(modules, prefix, local); });
}

void InputModuleXML::UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local)
{
    ForEachChild([&](XMLParser& child) { child.UpdateBehaviors(behaviours, prefix, local); });
}

void InputModuleXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    // Only analog inputs build behaviours; m_Analogs stays empty unless Child::Analog is accepted.
    Walk(m_Analogs, [&](XMLParser& analog) { analog.BuildBehaviors(behaviours); });
}

void InputModuleXML::ForEachStateInput(const std::function<void(unsigned int, bool)>& set) const
{
    for (const auto& input : m_Inputs) {
        // The type is compared by exact text, so "state" is passed over.
        const std::string type = input->GetType();
        if (type == "State")
            set(input->GetNumber(), false);
        else if (type == "Inverted State")
            set(input->GetNumber(), true);
    }
}

} // namespace XML
