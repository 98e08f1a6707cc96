#include "modules/TwentyPortValveModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

TwentyPortValveModule::TwentyPortValveModule(unsigned int partNumber, unsigned int moduleNumber) : Module(partNumber, moduleNumber)
{
}

void TwentyPortValveModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitTwentyPortValveModule(*this);
}

std::shared_ptr<CANOpenMapping> TwentyPortValveModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, true, false);
}
