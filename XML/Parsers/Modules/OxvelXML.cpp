/*
 * Parses an "Oxvel" grip element into its joystick and pushbutton parsers and runs their passes.
 * TakeChild sorts children into the two, the naming passes run the joystick before the
 * pushbuttons, and the behaviour pass creates only the joystick.
 */
#include "XML/Parsers/Modules/OxvelXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Joystick/NumberedPushbuttonXML.h"
#include "XML/Parsers/Modules/Oxvel/OxvelJoystickXML.h"
#include "modules/OxvelModule.h"

namespace XML {

OxvelXML::OxvelXML() : ModuleXML("Oxvel", OxvelModule::PartNumber, "Oxvel", "Oxvel Unknown child tag: %s LINE: %i") {}

OxvelXML::~OxvelXML() = default;

bool OxvelXML::TakeChild(const xmlNode* child)
{
    // A new joystick parser is made for every child just to test Matches; when it matches it
    // replaces any earlier one, so the last "OxvelJoystick" wins.
    auto joystick = std::make_shared<OxvelJoystickXML>();
    if (joystick->Matches(child)) {
        PopulateChild(*joystick, child);
        m_Joystick = joystick;
        return true;
    }
    // Anything that is not a joystick is offered to the pushbutton list; a false here reaches
    // ModuleXML as an unmatched child.
    return TakeInto(m_Pushbuttons, child);
}

void OxvelXML::BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local)
{
    if (m_Joystick)
        m_Joystick->Shielded([&] { m_Joystick->BuildModules(modules, prefix, local); });
    for (const auto& pushbutton : m_Pushbuttons)
        pushbutton->Shielded([&] { pushbutton->BuildModules(modules, prefix, local); });
}

void OxvelXML::UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local)
{
    if (m_Joystick)
        m_Joystick->Shielded([&] { m_Joystick->UpdateBehaviors(behaviours, prefix, local); });
    for (const auto& pushbutton : m_Pushbuttons)
        pushbutton->Shielded([&] { pushbutton->UpdateBehaviors(behaviours, prefix, local); });
}

void OxvelXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    if (m_Joystick)
        m_Joystick->Shielded([&] { m_Joystick->Create(behaviours, GetPrefix(), "Oxvel", GetModuleNumber()); });
}

// The claim's result is not needed, since naming the module is the visit's only effect.
void OxvelXML::VisitOxvelModule(OxvelModule& module) { ClaimModule(module); }

} // namespace XML
