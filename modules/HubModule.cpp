#include "modules/HubModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

HubModule::HubModule() : Module(PartNumber, 1)
{
}

void HubModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitHubModule(*this);
}

std::shared_ptr<CANOpenMapping> HubModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, false, true);
}
