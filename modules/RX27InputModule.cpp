#include "modules/RX27InputModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

RX27InputModule::RX27InputModule(unsigned int moduleNumber) : Module(PartNumber, moduleNumber)
{
}

void RX27InputModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitRX27InputModule(*this);
}

std::shared_ptr<CANOpenMapping> RX27InputModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, true, true);
}
