/*
 * Views the RX27 input module's record, accepting one part number only and naming the type for
 * display; its parameters are reached through the generic view.
 */
#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

#include <string>

namespace CoreData {

// The RX27 input module.
class RX27InputDevice final : public GenericDevice {
public:
    explicit RX27InputDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static unsigned int PartNumber() { return 3302659; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
    static std::string TypeName() { return "RX27 Input Module"; }
};

} // namespace CoreData
