/*
 * Ties the simulator's part number and display name to a device view built from a registered
 * device record.
 */
#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

#include <string>

namespace CoreData {

// The simulator device.
class SimulatorDevice final : public GenericDevice {
public:
    explicit SimulatorDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static unsigned int PartNumber() { return 3325481; }
    // Matches only that exact number.
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
    static std::string TypeName() { return "Simulator Device"; }
};

} // namespace CoreData
