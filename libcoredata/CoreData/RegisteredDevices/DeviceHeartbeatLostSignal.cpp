#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"

#include "CoreData/Factory.h"

namespace CoreData {

DeviceHeartbeatLostSignal::DeviceHeartbeatLostSignal(unsigned int partNumber_, unsigned int moduleNumber_)
    : partNumber(partNumber_), moduleNumber(moduleNumber_),
      devices(Factory::latest()->Get<RegisteredDeviceList>("Devices"))
{
    // The handle lives exactly as long as this object, so the handler may refer to it.
    devices->changed = [this](Datum<RegisteredDeviceList>&, const RegisteredDeviceList&) { Update(); };
}

void DeviceHeartbeatLostSignal::Update()
{
    RegisteredDeviceList list = devices->Read();
    const bool present = list.GetByModuleNumber(partNumber, moduleNumber).IsHeartbeatPresent();
    const bool wasPresent = lastHeartbeat;
    // Stored before the handler runs: a handler that writes "Devices" runs this
    // update again from within.
    lastHeartbeat = present;
    if (wasPresent && !present)
        Emit();
}

} // namespace CoreData
