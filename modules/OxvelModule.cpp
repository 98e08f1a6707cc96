#include "modules/OxvelModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

OxvelModule::OxvelModule() : Module(PartNumber, 1)
{
}

void OxvelModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitOxvelModule(*this);
}

std::shared_ptr<CANOpenMapping> OxvelModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, true, true);
}
