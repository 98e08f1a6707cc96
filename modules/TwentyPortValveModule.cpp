/*
 * Ties the twenty-port valve module to the shared valve code. It sets item kind "20P", switch kind
 * "20Port" and twenty ports, sends visitors to VisitTwentyPortValveModule, and builds its mapping
 * with the twenty-port device view.
 */
#include "modules/TwentyPortValveModule.h"

#include "CoreData/RegisteredDevices/TwentyPortValveDevice.h"
#include "modules/ModuleVisitor.h"

TwentyPortValveModule::TwentyPortValveModule(unsigned int partNumber, unsigned int moduleNumber)
    : ValveModule(partNumber, moduleNumber, "20P", "20Port", 20)
{
}

void TwentyPortValveModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitTwentyPortValveModule(*this);
}

std::shared_ptr<CANOpenMapping> TwentyPortValveModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    return CreateValveMapping<CoreData::TwentyPortValveDevice>(devices);
}
