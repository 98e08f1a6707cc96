/*
 * Appends each visited joystick module to the list as a shared joystick pointer.
 */
#include "modules/ListBuildVisitor.h"

#include "modules/JoystickModule.h"

void ListBuildVisitor::VisitJoystickModule(JoystickModule& module)
{
    m_Modules.push_back(std::static_pointer_cast<JoystickModule>(module.shared_from_this()));
}
