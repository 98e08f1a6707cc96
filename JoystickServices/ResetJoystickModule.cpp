/*
 * Resets one joystick module's CANopen node, which is looked up by part and module number in the
 * device list read from the "Devices" item.
 */
#include "JoystickServices/ResetJoystickModule.h"

#include "CoreData/Factory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

void ResetJoystickModule(CANOpenNetwork& network, unsigned partNumber, unsigned moduleNumber)
{
    CoreData::RegisteredDeviceList devices = CoreData::Factory::latest()->Get<CoreData::RegisteredDeviceList>("Devices")->Read();
    const bool registered = devices.ContainsModuleNumber(partNumber, moduleNumber);
    const unsigned nodeId = devices.GetByModuleNumber(partNumber, moduleNumber).NodeID;
    // The node id goes out in a reset only when the module is registered; an unregistered module
    // gets no reset.
    if (registered)
        network.ResetNode(nodeId);
}
