/*
 * Views a GPIO module's record; any of four part numbers is accepted, and no accessors are added
 * to the generic view.
 */
#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

namespace CoreData {

// The GPIO modules.
class GPIODevice final : public GenericDevice {
public:
    explicit GPIODevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static bool IsPartNumber(unsigned int partNumber)
    {
        return partNumber == 57287 || partNumber == 57294 || partNumber == 615803 || partNumber == 615804;
    }
};

} // namespace CoreData
