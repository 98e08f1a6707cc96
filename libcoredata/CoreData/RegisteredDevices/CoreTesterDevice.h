#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

namespace CoreData {

// The core tester, registered under part number 0.
class CoreTesterDevice final : public GenericDevice {
public:
    explicit CoreTesterDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static unsigned int PartNumber() { return 0; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
};

} // namespace CoreData
