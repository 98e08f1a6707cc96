/*
 * Parses a "VarkstellSingle" module element into one joystick, a list of numbered pushbuttons and
 * a list of switches. It drives them through the module and link passes, each child inside its own
 * Shielded call. When the joystick module is visited and claimed, the joystick's three masks are
 * copied onto it and the momentary switches are marked. The behaviour pass creates the joystick's
 * and the switches' behaviours, both with part name "Varkstell"; the pushbuttons take no part in
 * it.
 */
#include "XML/Parsers/Modules/VarkstellSingleXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Joystick/NumberedPushbuttonXML.h"
#include "XML/Parsers/Modules/Switch/SwitchXML.h"
#include "XML/Parsers/Modules/Varkstell/VarkstellJoystickXML.h"
#include "kit/Log.h"
#include "modules/JoystickModule.h"

namespace XML {

VarkstellSingleXML::VarkstellSingleXML()
    : ModuleXML("VarkstellSingle", JoystickModule::VarkstellPartNumber, "Varkstell",
                "Varkstell Unknown child tag: %s LINE: %i")
{
}

VarkstellSingleXML::~VarkstellSingleXML() = default;

bool VarkstellSingleXML::TakeChild(const xmlNode* child)
{
    auto joystick = std::make_shared<VarkstellJoystickXML>();
    // The joystick is tried first, and each matching "VarkstellJoystick" replaces the earlier one,
    // so the last one wins.
    if (joystick->Matches(child)) {
        PopulateChild(*joystick, child);
        m_Joystick = joystick;
        return true;
    }
    // Any other child is offered to the pushbuttons, then to the switches; the result is false
    // when neither accepts it.
    return TakeInto(m_Pushbuttons, child) || TakeInto(m_Switches, child);
}

void VarkstellSingleXML::BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local)
{
    // In both passes the order is joystick, then pushbuttons, then switches, each child through
    // its own Shielded call.
    if (m_Joystick)
        m_Joystick->Shielded([&] { m_Joystick->BuildModules(modules, prefix, local); });
    for (const auto& pushbutton : m_Pushbuttons)
        pushbutton->Shielded([&] { pushbutton->BuildModules(modules, prefix, local); });
    for (const auto& entry : m_Switches)
        entry->Shielded([&] { entry->BuildModules(modules, prefix, local); });
}

void VarkstellSingleXML::UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local)
{
    if (m_Joystick)
        m_Joystick->Shielded([&] { m_Joystick->UpdateBehaviors(behaviours, prefix, local); });
    for (const auto& pushbutton : m_Pushbuttons)
        pushbutton->Shielded([&] { pushbutton->UpdateBehaviors(behaviours, prefix, local); });
    for (const auto& entry : m_Switches)
        entry->Shielded([&] { entry->UpdateBehaviors(behaviours, prefix, local); });
}

void VarkstellSingleXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    if (m_Joystick)
        m_Joystick->Shielded([&] { m_Joystick->Create(behaviours, GetPrefix(), "Varkstell", GetModuleNumber()); });
    SwitchXML::CreateSwitches(m_Switches, behaviours, GetPrefix(), "Varkstell", GetModuleNumber());
}

void VarkstellSingleXML::VisitJoystickModule(JoystickModule& module)
{
    // Nothing is set on the module when the claim fails.
    if (!ClaimModule(module))
        return;
    // Without a joystick the masks are left as they are and the element's line is logged, but the
    // switches are still marked.
    if (m_Joystick) {
        module.SetPrimaryAxisMask(m_Joystick->GetPrimaryAxisMask());
        module.SetSecondaryAxisMask(m_Joystick->GetSecondaryAxisMask());
        module.SetInterlockMask(m_Joystick->GetInterlockMask());
    } else {
        kit::Log::Error("Varkstell - No Joystick To Set Up  LINE: %ld", GetLine());
    }
    // The empty-list message and the element's line are handed to MarkMomentarySwitches.
    SwitchXML::MarkMomentarySwitches(m_Switches, module, "Varkstell - Switch List empty", GetLine());
}

} // namespace XML
