#include "modules/TenPortValveModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

TenPortValveModule::TenPortValveModule(unsigned int partNumber, unsigned int moduleNumber) : Module(partNumber, moduleNumber)
{
}

void TenPortValveModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitTenPortValveModule(*this);
}

std::shared_ptr<CANOpenMapping> TenPortValveModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, true, false);
}
