/*
 * Views the hub's record; only its one part number is accepted, and no accessors are added to the
 * generic view.
 */
#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

namespace CoreData {

// The hub.
class HubDevice final : public GenericDevice {
public:
    explicit HubDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static unsigned int PartNumber() { return 3324476; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
};

} // namespace CoreData
