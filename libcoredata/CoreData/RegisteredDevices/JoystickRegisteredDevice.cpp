/*
 * Implements the joystick view's part-number test, its unlogged reset store, the reported part
 * number and the type name.
 */
#include "CoreData/RegisteredDevices/JoystickRegisteredDevice.h"

namespace CoreData {

bool JoystickRegisteredDevice::IsPartNumber(unsigned int partNumber)
{
    return partNumber == TZLRPartNumber || partNumber == TZLSPartNumber || partNumber == OxvelPartNumber ||
           partNumber == VarkstellPartNumber;
}

void JoystickRegisteredDevice::SetResetState(int reason)
{
    StoreResetState(reason);
}

unsigned int JoystickRegisteredDevice::GetReportedPartNumber() const
{
    // A 0 in entry 7 means nothing was reported, so the record's own part number is given.
    const auto reported = static_cast<unsigned int>(Parameter(ReportedPartNumberIndex));
    return reported != 0 ? reported : device.PartNumber;
}

void JoystickRegisteredDevice::SetReportedPartNumber(unsigned int partNumber)
{
    Parameter(ReportedPartNumberIndex) = static_cast<int>(partNumber);
}

std::string JoystickRegisteredDevice::TypeName() const
{
    if (IsTZLS())
        return "TZLS";
    if (IsTZLR())
        return "TZLR";
    // Reached by the Oxvel and Varkstell part numbers alike.
    return "Oxvel";
}

} // namespace CoreData
