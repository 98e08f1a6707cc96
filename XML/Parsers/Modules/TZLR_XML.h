#pragma once

#include "XML/Parsers/Modules/ModuleXML.h"

#include <list>
#include <memory>

namespace XML {

class JoystickXML;
class SwitchXML;

// "TZLR": a TZLR joystick controller (part 57268) with up to five joysticks. Its items
// are named after "TZLR<n>". Its visit ORs every joystick's bits into the module's
// first-axis, second-axis and interlock masks and marks its momentary switches; its
// behaviour pass creates the joysticks, then the switches, named after the module's
// prefix with the part name "TZLR".
class TZLR_XML : public ModuleXML {
public:
    TZLR_XML();
    ~TZLR_XML();

    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void VisitJoystickModule(JoystickModule& module) override;

    const std::list<std::shared_ptr<JoystickXML>>& GetJoysticks() const { return m_Joysticks; }
    const std::list<std::shared_ptr<SwitchXML>>& GetSwitches() const { return m_Switches; }

protected:
    bool TakeChild(const xmlNode* child) override;
    void BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local) override;
    void UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local) override;

private:
    std::list<std::shared_ptr<JoystickXML>> m_Joysticks;
    std::list<std::shared_ptr<SwitchXML>> m_Switches;
};

} // namespace XML
