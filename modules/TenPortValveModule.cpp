/*
 * Ties the ten-port valve module to the shared valve code. It sets item kind "10P", switch kind
 * "10Port" and ten ports, sends visitors to VisitTenPortValveModule, and builds its mapping with
 * the ten-port device view.
 */
#include "modules/TenPortValveModule.h"

#include "CoreData/RegisteredDevices/TenPortValveDevice.h"
#include "modules/ModuleVisitor.h"

TenPortValveModule::TenPortValveModule(unsigned int partNumber, unsigned int moduleNumber)
    : ValveModule(partNumber, moduleNumber, "10P", "10Port", 10)
{
}

void TenPortValveModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitTenPortValveModule(*this);
}

std::shared_ptr<CANOpenMapping> TenPortValveModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    return CreateValveMapping<CoreData::TenPortValveDevice>(devices);
}
