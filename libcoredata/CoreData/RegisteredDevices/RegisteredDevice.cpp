/*
 * Implements the device record: equality over every field, status flags in one bit mask, and
 * firmware version text. Changing the heartbeat or active flag of an E-stop part first passes the
 * record through a device view. Its parameters therefore take the view's padding before the flag
 * is written.
 */
#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include "CoreData/RegisteredDevices/DirectDevice.h"
#include "CoreData/RegisteredDevices/TenPortValveDevice.h"
#include "CoreData/RegisteredDevices/TwentyPortValveDevice.h"
#include "kit/Log.h"

#include <cstdio>

namespace CoreData {

// Parameters compare by length too, so a padded record differs from an unpadded one with the same
// values.
bool RegisteredDevice::operator==(const RegisteredDevice& other) const
{
    return PartNumber == other.PartNumber && SerialNumber == other.SerialNumber &&
           ModuleNumber == other.ModuleNumber && NodeID == other.NodeID && Status == other.Status &&
           Name == other.Name && Parameters == other.Parameters;
}

// Takes a mask, not a bit index: ActiveBit is 2.
void RegisteredDevice::SetStatusBit(int bit, bool on)
{
    if (on)
        Status |= bit;
    else
        Status &= ~bit;
}

bool RegisteredDevice::IsEStopPart(unsigned int partNumber)
{
    return DirectDevice::IsPartNumber(partNumber) || TwentyPortValveDevice::IsPartNumber(partNumber) ||
           TenPortValveDevice::IsPartNumber(partNumber);
}

bool RegisteredDevice::IsHeartbeatPresent() const
{
    return (Status & HeartbeatPresentBit) != 0;
}

void RegisteredDevice::SetHeartbeatPresent(bool present)
{
    if (present != IsHeartbeatPresent() && IsEStopPart(PartNumber)) {
        // The view copies the record, pads its parameters and clears the low-voltage bit.
        // Assigning it back replaces the whole record, so the flag is written afterwards.
        EStopDevice view(*this);
        view.SetLowVoltage(false);
        *this = view.GetRegisteredDevice();
    }
    SetStatusBit(HeartbeatPresentBit, present);
}

bool RegisteredDevice::IsActive() const
{
    return (Status & ActiveBit) != 0;
}

void RegisteredDevice::SetActive(bool active)
{
    // The view only pads the parameters and changes nothing else.
    if (active != IsActive() && IsEStopPart(PartNumber))
        *this = GenericDevice(*this).GetRegisteredDevice();
    SetStatusBit(ActiveBit, active);
}

bool RegisteredDevice::IsResetPending() const
{
    return (Status & ResetPendingBit) != 0;
}

void RegisteredDevice::SetResetPending(bool pending)
{
    SetStatusBit(ResetPendingBit, pending);
}

unsigned int RegisteredDevice::GetSerialNumber() const
{
    return SerialNumber;
}

void RegisteredDevice::SetSerialNumber(unsigned int serialNumber)
{
    SerialNumber = serialNumber;
}

unsigned int RegisteredDevice::GetFirmwareVersion() const
{
    return Parameters.empty() ? 0u : static_cast<unsigned int>(Parameters[0]);
}

std::string RegisteredDevice::GetFirmwareVersionText() const
{
    char digits[16];
    // Gives at least two digits: version 5 gives "05", then "0.5".
    std::snprintf(digits, sizeof digits, "%02X", GetFirmwareVersion());
    std::string text(digits);
    text.insert(1, ".");
    return text;
}

void RegisteredDevice::SetResetState(int)
{
    kit::Log::Notice("SET RESET STATE IN REGISTERED DEVICE");
}

} // namespace CoreData
