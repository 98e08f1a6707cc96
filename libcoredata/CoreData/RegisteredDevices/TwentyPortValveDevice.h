#pragma once

#include "CoreData/RegisteredDevices/EStopDevice.h"

#include <string>

namespace CoreData {

// The 20-port valve module.
class TwentyPortValveDevice final : public EStopDevice {
public:
    explicit TwentyPortValveDevice(const RegisteredDevice& record) : EStopDevice(record) {}

    static unsigned int PartNumber() { return 57203; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
    static std::string TypeName() { return "20 Port Valve"; }
    // Volts per count of the supply-voltage field of the module's process data (35/49152).
    static double VoltageScale() { return 0.0007120768229166667; }
};

} // namespace CoreData
