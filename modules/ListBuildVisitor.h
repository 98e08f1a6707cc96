#pragma once

#include "modules/ModuleVisitor.h"

#include <list>
#include <memory>

// Collects the joystick modules of a module list, in list order.
class ListBuildVisitor : public ModuleVisitor {
public:
    void VisitJoystickModule(JoystickModule& module) override;
    std::list<std::shared_ptr<JoystickModule>> GetJoystickModules() const { return m_Modules; }

private:
    std::list<std::shared_ptr<JoystickModule>> m_Modules;
};
