#include "modules/OperatorInterfaceModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

OperatorInterfaceModule::OperatorInterfaceModule() : Module(PartNumber, 1)
{
}

void OperatorInterfaceModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitOperatorInterfaceModule(*this);
}

std::shared_ptr<CANOpenMapping> OperatorInterfaceModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, false, true);
}
