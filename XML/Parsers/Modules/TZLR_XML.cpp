#include "XML/Parsers/Modules/TZLR_XML.h"

#include "XML/Parsers/Modules/Joystick/JoystickXML.h"
#include "kit/Log.h"
#include "modules/JoystickModule.h"

namespace XML {

TZLR_XML::TZLR_XML() : ModuleXML("TZLR", JoystickModule::TZLRPartNumber, "TZLR", "TZLR Unknown child tag: %s LINE: %i") {}

TZLR_XML::~TZLR_XML() = default;

bool TZLR_XML::TakeChild(const xmlNode* child)
{
    auto joystick = std::make_shared<JoystickXML>();
    if (!joystick->Matches(child))
        return false;
    joystick->Populate(child);
    m_Joysticks.push_back(joystick);
    return true;
}

void TZLR_XML::BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local)
{
    for (const auto& joystick : m_Joysticks)
        joystick->Shielded([&] { joystick->BuildModules(modules, prefix, local); });
}

void TZLR_XML::UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local)
{
    for (const auto& joystick : m_Joysticks)
        joystick->Shielded([&] { joystick->UpdateBehaviors(behaviours, prefix, local); });
}

void TZLR_XML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    for (const auto& joystick : m_Joysticks)
        joystick->Shielded([&] { joystick->Create(behaviours, GetPrefix(), "TZLR", GetModuleNumber()); });
}

void TZLR_XML::VisitJoystickModule(JoystickModule& module)
{
    if (!ClaimModule(module))
        return;
    if (m_Joysticks.empty())
        kit::Log::Error("Joystick List empty");
    for (const auto& joystick : m_Joysticks) {
        module.SetPrimaryAxisMask(module.GetPrimaryAxisMask() | joystick->GetPrimaryAxisMask());
        module.SetSecondaryAxisMask(module.GetSecondaryAxisMask() | joystick->GetSecondaryAxisMask());
        module.SetInterlockMask(module.GetInterlockMask() | joystick->GetInterlockMask());
    }
    // The switches are not read yet.
    kit::Log::Error("Switch List empty");
}

} // namespace XML
