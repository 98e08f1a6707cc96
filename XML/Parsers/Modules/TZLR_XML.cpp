/*
 * Parses a "TZLR" element into joystick and switch parsers and runs them through the passes,
 * joysticks before switches in each. Its visit merges the joysticks' masks into the module it
 * claims and marks its momentary switches. Its behaviour pass creates a behaviour for each
 * joystick and each switch under the module prefix.
 */
#include "XML/Parsers/Modules/TZLR_XML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Joystick/JoystickXML.h"
#include "XML/Parsers/Modules/Switch/SwitchXML.h"
#include "kit/Log.h"
#include "modules/JoystickModule.h"

namespace XML {

TZLR_XML::TZLR_XML() : ModuleXML("TZLR", JoystickModule::TZLRPartNumber, "TZLR", "TZLR Unknown child tag: %s LINE: %i") {}

TZLR_XML::~TZLR_XML() = default;

bool TZLR_XML::TakeChild(const xmlNode* child)
{
    // A child is tried as a joystick first, and as a switch only if that fails.
    return TakeInto(m_Joysticks, child) || TakeInto(m_Switches, child);
}

void TZLR_XML::BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local)
{
    for (const auto& joystick : m_Joysticks)
        joystick->Shielded([&] { joystick->BuildModules(modules, prefix, local); });
    for (const auto& entry : m_Switches)
        entry->Shielded([&] { entry->BuildModules(modules, prefix, local); });
}

void TZLR_XML::UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local)
{
    for (const auto& joystick : m_Joysticks)
        joystick->Shielded([&] { joystick->UpdateBehaviors(behaviours, prefix, local); });
    for (const auto& entry : m_Switches)
        entry->Shielded([&] { entry->UpdateBehaviors(behaviours, prefix, local); });
}

void TZLR_XML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    for (const auto& joystick : m_Joysticks)
        joystick->Shielded([&] { joystick->Create(behaviours, GetPrefix(), "TZLR", GetModuleNumber()); });
    SwitchXML::CreateSwitches(m_Switches, behaviours, GetPrefix(), "TZLR", GetModuleNumber());
}

void TZLR_XML::VisitJoystickModule(JoystickModule& module)
{
    if (!ClaimModule(module))
        return;
    if (m_Joysticks.empty())
        kit::Log::Error("Joystick List empty  LINE: %ld", GetLine());
    for (const auto& joystick : m_Joysticks) {
        // Each mask is ORed into the module's current value, so bits already set stay; for
        // example, joystick masks 0x3 and 0x4 add 0x7 on top of what the module already held.
        module.SetPrimaryAxisMask(module.GetPrimaryAxisMask() | joystick->GetPrimaryAxisMask());
        module.SetSecondaryAxisMask(module.GetSecondaryAxisMask() | joystick->GetSecondaryAxisMask());
        module.SetInterlockMask(module.GetInterlockMask() | joystick->GetInterlockMask());
    }
    SwitchXML::MarkMomentarySwitches(m_Switches, module, "Switch List empty", GetLine());
}

} // namespace XML
