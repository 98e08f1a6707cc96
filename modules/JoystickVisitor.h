#pragma once

#include "modules/ModuleVisitor.h"

class ShutdownObserver;

// Hands the shutdown sequence to every joystick module of a module list, so that each
// joystick node mapping registers with it when it is built.
class JoystickVisitor : public ModuleVisitor {
public:
    // The observer is not owned and must outlive the modules' mappings.
    explicit JoystickVisitor(ShutdownObserver* observer);

    void VisitJoystickModule(JoystickModule& module) override;

private:
    ShutdownObserver* m_Observer;
};
