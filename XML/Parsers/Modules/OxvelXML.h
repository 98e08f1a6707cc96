#pragma once

#include "XML/Parsers/Modules/ModuleXML.h"

#include <list>
#include <memory>

namespace XML {

class NumberedPushbuttonXML;
class OxvelJoystickXML;

// "Oxvel": the Oxvel joystick grip (part 738120) with one joystick (the last
// "OxvelJoystick") and numbered pushbuttons. Its items are named after "Oxvel<n>". Its
// visit only names the grip's module, which the module list always makes as module 1;
// its behaviour pass creates the joystick with the part name "Oxvel".
class OxvelXML : public ModuleXML {
public:
    OxvelXML();
    ~OxvelXML();

    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void VisitOxvelModule(OxvelModule& module) override;

    const std::shared_ptr<OxvelJoystickXML>& GetJoystick() const { return m_Joystick; }
    const std::list<std::shared_ptr<NumberedPushbuttonXML>>& GetPushbuttons() const { return m_Pushbuttons; }

protected:
    bool TakeChild(const xmlNode* child) override;
    void BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local) override;
    void UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local) override;

private:
    std::shared_ptr<OxvelJoystickXML> m_Joystick;
    std::list<std::shared_ptr<NumberedPushbuttonXML>> m_Pushbuttons;
};

} // namespace XML
