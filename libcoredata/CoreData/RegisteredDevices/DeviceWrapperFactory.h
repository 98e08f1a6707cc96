#pragma once

#include "CoreData/RegisteredDevices/EStopDevice.h"
#include "CoreData/RegisteredDevices/GenericDevice.h"
#include "CoreData/RegisteredDevices/JoystickRegisteredDevice.h"

#include <memory>

namespace CoreData {

// Builds the view class of a record's part number. A part number that the
// requested kind of view does not take gives an empty pointer; one that no
// view class takes is reported as a fatal error first.
class DeviceWrapperFactory {
public:
    DeviceWrapperFactory() = delete;

    // The direct module and the 10-port and 20-port valve modules. The part
    // numbers of the other view classes give an empty pointer without a report.
    static std::shared_ptr<EStopDevice> BuildEStopDevice(const RegisteredDevice& record);
    static std::shared_ptr<JoystickRegisteredDevice> BuildJoystickRegisgteredDeviceWrapper(const RegisteredDevice& record);
    // Any view class, chosen by part number.
    static std::shared_ptr<GenericDevice> BuildGenericDevice(const RegisteredDevice& record);
};

} // namespace CoreData
