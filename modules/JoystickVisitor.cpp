/*
 * Stores the shutdown observer and gives that same pointer to each joystick module it visits.
 */
#include "modules/JoystickVisitor.h"

#include "modules/JoystickModule.h"

JoystickVisitor::JoystickVisitor(IShutdownSequence* observer) : m_Observer(observer) {}

void JoystickVisitor::VisitJoystickModule(JoystickModule& module)
{
    module.SetShutdownObserver(m_Observer);
}
