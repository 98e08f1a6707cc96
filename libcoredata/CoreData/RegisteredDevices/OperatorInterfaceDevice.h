/*
 * Views the operator interface record with its single accepted part number and a display name; no
 * parameter accessors are added to the generic view.
 */
#pragma once

#include "CoreData/RegisteredDevices/GenericDevice.h"

#include <string>

namespace CoreData {

// The operator interface.
class OperatorInterfaceDevice final : public GenericDevice {
public:
    explicit OperatorInterfaceDevice(const RegisteredDevice& record) : GenericDevice(record) {}

    static unsigned int PartNumber() { return 3308732; }
    static bool IsPartNumber(unsigned int partNumber) { return partNumber == PartNumber(); }
    static std::string TypeName() { return "Operator Interface"; }
};

} // namespace CoreData
