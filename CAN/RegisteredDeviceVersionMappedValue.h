#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include <memory>

class IDeviceManager;

// A device's firmware version into the device manager's registered-device list, found
// by the record's part number and module number. Receive only.
class RegisteredDeviceVersionMappedValue : public MappedValue {
public:
    RegisteredDeviceVersionMappedValue(const CoreData::RegisteredDevice& device,
                                       std::shared_ptr<IDeviceManager> deviceManager, unsigned int width,
                                       bool byteSwapped);

    void Assign(Bits& data, const timespec& time) override;
    // Throws std::runtime_error.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<IDeviceManager> m_DeviceManager;
    CoreData::RegisteredDevice m_Device;
};
