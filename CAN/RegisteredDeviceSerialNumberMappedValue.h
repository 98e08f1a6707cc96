#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include <memory>

class IDeviceManager;

// A device's serial number (32 bits, byte-swapped) into the device manager's
// registered-device list, found by part number and module number, or by node id
// while the record has no module number. Receive only.
class RegisteredDeviceSerialNumberMappedValue : public MappedValue {
public:
    RegisteredDeviceSerialNumberMappedValue(const CoreData::RegisteredDevice& device,
                                            std::shared_ptr<IDeviceManager> deviceManager);

    void Assign(Bits& data, const timespec& time) override;
    // Logs that it is not supported and appends nothing.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<IDeviceManager> m_DeviceManager;
    CoreData::RegisteredDevice m_Device;
};
