#include "modules/JoystickModule.h"

#include "app/ShutdownObserver.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

JoystickModule::JoystickModule(unsigned int partNumber, unsigned int moduleNumber) : Module(partNumber, moduleNumber)
{
}

void JoystickModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitJoystickModule(*this);
}

std::shared_ptr<CANOpenMapping> JoystickModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    auto mapping = MakeNodeMapping(devices, true, false);
    if (m_ShutdownObserver)
        m_ShutdownObserver->AddMapping(mapping);
    return mapping;
}
