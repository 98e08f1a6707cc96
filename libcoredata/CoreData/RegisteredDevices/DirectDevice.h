#pragma once

#include "CoreData/RegisteredDevices/EStopDevice.h"

#include <string>

namespace CoreData {

// The direct-application module of the WQE system.
class DirectDevice final : public EStopDevice {
public:
    explicit DirectDevice(const RegisteredDevice& record) : EStopDevice(record) {}

    static unsigned int PartNumber() { return 57241; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
    static std::string TypeName() { return "Direct Module"; }
    // Volts per count of the supply-voltage field of the module's process data (35/768).
    static double VoltageScale() { return 0.04557291666666667; }
};

} // namespace CoreData
