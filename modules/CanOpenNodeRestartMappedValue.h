#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include <memory>
#include <string>

class CANOpenMapping;
class IDeviceManager;

// The reset reason a module reports after its start-up (one byte, read by an upload
// SDO): filed as the reset state of the module's device record and logged as a node
// report, "Power On Reset", "Watch Dog Timer Reset", ... or "Unknown Reset - <n>".
// Receive only.
class CanOpenNodeRestartMappedValue : public MappedValue {
public:
    // The device record gives the part and module number; the mapping (not owned, it
    // owns this value through its SDO list) logs the node report.
    CanOpenNodeRestartMappedValue(const CoreData::RegisteredDevice& device, std::shared_ptr<IDeviceManager> devices,
                                  CANOpenMapping* mapping);

    void Assign(Bits& data, const timespec& time) override;
    // Logs that retrieval is not supported; appends nothing.
    void Retrieve(Bits& data) override;

    // The text of a reset reason.
    static std::string ResetReasonText(unsigned reason);

private:
    CoreData::RegisteredDevice m_Device;
    std::shared_ptr<IDeviceManager> m_Devices;
    CANOpenMapping* m_Mapping;
};
