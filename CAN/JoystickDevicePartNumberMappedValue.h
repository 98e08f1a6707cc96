#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/RegisteredDevices/JoystickRegisteredDevice.h"

#include <memory>

class IDeviceManager;

// The part number a joystick reports (32 bits, byte-swapped) into the device manager's
// registered-device list, found by the device's part number and module number.
// Receive only.
class JoystickDevicePartNumberMappedValue : public MappedValue {
public:
    JoystickDevicePartNumberMappedValue(const CoreData::JoystickRegisteredDevice& device,
                                        std::shared_ptr<IDeviceManager> deviceManager);

    void Assign(Bits& data, const timespec& time) override;
    // Logs that it is not supported and appends nothing.
    void Retrieve(Bits& data) override;

private:
    std::shared_ptr<IDeviceManager> m_DeviceManager;
    CoreData::JoystickRegisteredDevice m_Device;
};
