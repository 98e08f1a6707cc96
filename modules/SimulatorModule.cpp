#include "modules/SimulatorModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "modules/ModuleVisitor.h"

SimulatorModule::SimulatorModule(unsigned int partNumber, unsigned int moduleNumber) : Module(partNumber, moduleNumber)
{
}

void SimulatorModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitSimulatorModule(*this);
}

std::shared_ptr<CANOpenMapping> SimulatorModule::CreateMapping(std::shared_ptr<DeviceManager> devices)
{
    return MakeNodeMapping(devices, true, false);
}
