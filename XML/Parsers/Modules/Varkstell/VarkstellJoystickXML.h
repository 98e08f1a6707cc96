#pragma once

#include "XML/Parsers/Modules/Joystick/SingleJoystickXML.h"

#include <cstdint>
#include <memory>
#include <string>

namespace XML {

namespace Varkstell {
class TriggerXML;
}

// "VarkstellJoystick" of a "VarkstellSingle" module: its one joystick of "Type" "Dual"
// or "3-Axis", with main and alternate functions, combos, panics and the last
// "Trigger". "Default" picks the function it starts with (0 the main function, n combo
// n). It gives the module's three masks. Children of another kind are logged
// "Joystick Unknown child tag: %s LINE: %i".
class VarkstellJoystickXML : public SingleJoystickXML {
public:
    VarkstellJoystickXML();
    ~VarkstellJoystickXML();

    // 1 for "Dual", 3 for "3-Axis", else 0.
    std::uint8_t GetPrimaryAxisMask() const;
    // 1 for "Dual" or "3-Axis", else 0.
    std::uint8_t GetSecondaryAxisMask() const;
    // 1 with an "Interlock" trigger, else 0.
    std::uint8_t GetInterlockMask() const;

    // The behaviour pass: the module's joystick with its functions, combos, panics and,
    // for an interlock trigger, the trigger's in-process item as interlock input; added
    // to the list, initialised, and logged "VarkstellJoystickXML - Behavior Built". The
    // part name is the joystick's own.
    void Create(SystemBehaviorList* behaviours, const std::string& prefix, const std::string& partName,
                std::uint8_t moduleNumber) const;

    // The functions, combos and panics, then the interlock input of an interlock
    // trigger: the trigger's in-process item, name followed by "_TR".
    void BuildJoystick(JoystickBase& joystick, const std::string& name) const override;

    std::uint8_t GetDefault() const { return m_Default; }
    const std::shared_ptr<Varkstell::TriggerXML>& GetTrigger() const { return m_Trigger; }

protected:
    bool ReadAttribute(const xmlNode* node, const xmlAttr* attribute) override;
    bool TakeChild(const xmlNode* child) override;
    void BuildChildModules(SystemModuleList* modules, const std::string& name, bool local) override;
    void UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& name, bool local) override;

private:
    bool HasInterlockTrigger() const;

    std::uint8_t m_Default = 0;
    std::shared_ptr<Varkstell::TriggerXML> m_Trigger;
};

} // namespace XML
