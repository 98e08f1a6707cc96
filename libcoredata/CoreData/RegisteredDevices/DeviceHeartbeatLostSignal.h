#pragma once

#include "CoreData/Datum.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/Signal.h"

#include <memory>

namespace CoreData {

// Watches one device's record in the data item "Devices" and emits each time the
// device's heartbeat, as seen in successive changes of the item, goes from present
// to absent. A record that is missing counts as absent (and is reported as a fatal
// error on every change while it is missing).
class DeviceHeartbeatLostSignal : public Signal {
public:
    // Gets "Devices" from the latest factory and takes over that handle's change
    // handler; throws the factory's InvalidName when the item is not declared.
    DeviceHeartbeatLostSignal(unsigned int partNumber, unsigned int moduleNumber);
    DeviceHeartbeatLostSignal(const DeviceHeartbeatLostSignal&) = delete;
    DeviceHeartbeatLostSignal& operator=(const DeviceHeartbeatLostSignal&) = delete;

private:
    void Update();

    bool lastHeartbeat = false;
    const unsigned int partNumber;
    const unsigned int moduleNumber;
    const std::shared_ptr<Datum<RegisteredDeviceList>> devices;
};

} // namespace CoreData
