#pragma once

#include "XML/Parsers/Modules/ModuleXML.h"

#include <list>
#include <memory>

namespace XML {

class NumberedPushbuttonXML;
class SwitchXML;
class VarkstellJoystickXML;

// "VarkstellSingle": a Varkstell joystick module (part 3319085) with one joystick (the
// last "VarkstellJoystick"), numbered pushbuttons and switches. Its items are named
// after "Varkstell<n>". Its visit sets the module's three masks to the joystick's and
// marks its momentary switches; its behaviour pass creates the joystick, then the
// switches, with the part name "Varkstell".
class VarkstellSingleXML : public ModuleXML {
public:
    VarkstellSingleXML();
    ~VarkstellSingleXML();

    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void VisitJoystickModule(JoystickModule& module) override;

    const std::shared_ptr<VarkstellJoystickXML>& GetJoystick() const { return m_Joystick; }
    const std::list<std::shared_ptr<NumberedPushbuttonXML>>& GetPushbuttons() const { return m_Pushbuttons; }
    const std::list<std::shared_ptr<SwitchXML>>& GetSwitches() const { return m_Switches; }

protected:
    bool TakeChild(const xmlNode* child) override;
    void BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local) override;
    void UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local) override;

private:
    std::shared_ptr<VarkstellJoystickXML> m_Joystick;
    std::list<std::shared_ptr<NumberedPushbuttonXML>> m_Pushbuttons;
    std::list<std::shared_ptr<SwitchXML>> m_Switches;
};

} // namespace XML
