#pragma once

#include "modules/ModuleVisitor.h"

class IShutdownSequence;

// Hands the shutdown sequence to every joystick module of a module list, so that each
// joystick node mapping registers with it when it is built.
class JoystickVisitor : public ModuleVisitor {
public:
    // The observer is not owned and must outlive the modules' mappings.
    explicit JoystickVisitor(IShutdownSequence* observer);

    void VisitJoystickModule(JoystickModule& module) override;

private:
    IShutdownSequence* m_Observer;
};
