#include "modules/DirectModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

DirectModule::DirectModule(unsigned int moduleNumber) : Module(PartNumber, moduleNumber)
{
}

void DirectModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitDirectModule(*this);
}

std::shared_ptr<CANOpenMapping> DirectModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, true, false);
}
