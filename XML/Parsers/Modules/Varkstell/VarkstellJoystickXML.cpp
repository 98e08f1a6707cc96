/*
 * Parses one Varkstell joystick element, adding a "Default" byte attribute and a single trigger
 * child to what the single-joystick base reads. In the module and link passes the trigger, when
 * present, receives the joystick's name. The axis masks come from the "Type" text, and the
 * interlock mask comes from the trigger kind. Create builds the behaviour and runs BuildJoystick,
 * so that an interlock trigger's item becomes the interlock input, then adds the joystick to the
 * list and initialises it.
 */
#include "XML/Parsers/Modules/Varkstell/VarkstellJoystickXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Varkstell/TriggerXML.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/joysticks/Varkstell/Joystick.h"
#include "kit/Log.h"

namespace XML {

VarkstellJoystickXML::VarkstellJoystickXML() : SingleJoystickXML("VarkstellJoystick", "Joystick Unknown child tag: %s LINE: %i") {}

VarkstellJoystickXML::~VarkstellJoystickXML() = default;

bool VarkstellJoystickXML::ReadAttribute(const xmlNode* node, const xmlAttr* attribute)
{
    // Attributes other than "Default" give true here and are left to the base; a "Default" that
    // does not read as a byte gives false.
    return !IsNamed(attribute, "Default") || ReadByte(attribute, m_Default, XML_REPORT_SITE, LineFailure(node, "Default"));
}

bool VarkstellJoystickXML::TakeChild(const xmlNode* child)
{
    // A fresh parser is made for each candidate child; a child that does not match gives false and
    // is left to other handling.
    auto trigger = std::make_shared<Varkstell::TriggerXML>();
    if (!trigger->Matches(child))
        return false;
    PopulateChild(*trigger, child);
    // Each matching trigger replaces the earlier one, so only the last "Trigger" is kept.
    m_Trigger = trigger;
    return true;
}

void VarkstellJoystickXML::BuildChildModules(SystemModuleList* modules, const std::string& name, bool local)
{
    if (m_Trigger)
        m_Trigger->BuildModules(modules, name, local);
}

void VarkstellJoystickXML::UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& name, bool local)
{
    if (m_Trigger)
        m_Trigger->UpdateBehaviors(behaviours, name, local);
}

std::uint8_t VarkstellJoystickXML::GetPrimaryAxisMask() const
{
    // "Dual" gives 1 (bit 0), "3-Axis" gives 3 (bits 0 and 1), and any other type gives 0.
    if (GetType() == "Dual")
        return 1;
    return GetType() == "3-Axis" ? 3 : 0;
}

std::uint8_t VarkstellJoystickXML::GetSecondaryAxisMask() const
{
    return GetType() == "Dual" || GetType() == "3-Axis" ? 1 : 0;
}

bool VarkstellJoystickXML::HasInterlockTrigger() const { return m_Trigger && m_Trigger->IsInterlock(); }

std::uint8_t VarkstellJoystickXML::GetInterlockMask() const { return HasInterlockTrigger() ? 1 : 0; }

void VarkstellJoystickXML::BuildJoystick(JoystickBase& joystick, const std::string& name) const
{
    SingleJoystickXML::BuildJoystick(joystick, name);
    // The interlock item is the joystick's name plus the trigger suffix, so "Varkstell1_JS1" gives
    // "Varkstell1_JS1_TR".
    if (HasInterlockTrigger())
        joystick.AddInterlock(name + m_Trigger->GetPrefix(), true);
}

void VarkstellJoystickXML::Create(SystemBehaviorList* behaviours, const std::string& prefix, const std::string&,
                                  std::uint8_t moduleNumber) const
{
    // The behaviour name comes from the module prefix through ChildPrefix; the part-name argument
    // is not used.
    const std::string name = ChildPrefix(prefix);
    // The joystick is built from the "Type" text, the module number and the "Default" function
    // index.
    auto joystick = std::make_shared<::Varkstell::Joystick>(GetType(), moduleNumber, m_Default);
    BuildJoystick(*joystick, name);
    behaviours->Add(joystick);
    joystick->Initialize();
    kit::Log::Error("VarkstellJoystickXML - Behavior Built");
}

} // namespace XML
