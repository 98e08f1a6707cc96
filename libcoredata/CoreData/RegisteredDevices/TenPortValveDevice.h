#pragma once

#include "CoreData/RegisteredDevices/EStopDevice.h"

#include <string>

namespace CoreData {

// The 10-port valve module.
class TenPortValveDevice final : public EStopDevice {
public:
    explicit TenPortValveDevice(const RegisteredDevice& record) : EStopDevice(record) {}

    static unsigned int PartNumber() { return 3306417; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
    static std::string TypeName() { return "10 Port Valve"; }
    // Volts per count of the supply-voltage field of the module's process data (35/49152).
    static double VoltageScale() { return 0.0007120768229166667; }
};

} // namespace CoreData
