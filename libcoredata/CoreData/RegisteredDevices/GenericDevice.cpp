/*
 * Keeps the view's parameter vector usable by index: the constructor pads it to nine entries,
 * reads past its end give 0 and writes grow it.
 */
#include "CoreData/RegisteredDevices/GenericDevice.h"

#include "kit/Log.h"

namespace CoreData {

GenericDevice::GenericDevice(const RegisteredDevice& record) : device(record)
{
    // A longer vector keeps all of its entries.
    if (device.Parameters.size() < MinimumParameterCount)
        device.Parameters.resize(MinimumParameterCount, 0);
}

RegisteredDevice GenericDevice::GetRegisteredDevice() const
{
    return device;
}

void GenericDevice::SetResetState(int reason)
{
    kit::Log::Notice("GENERIC DEVICE SET RESET STATE");
    StoreResetState(reason);
}

void GenericDevice::StoreResetState(int reason)
{
    Parameter(ResetStateIndex) = reason;
}

int GenericDevice::Parameter(std::size_t index) const
{
    return index < device.Parameters.size() ? device.Parameters[index] : 0;
}

int& GenericDevice::Parameter(std::size_t index)
{
    // Writing entry 12 of a nine-entry vector grows it to thirteen entries, with the new ones set
    // to 0.
    if (index >= device.Parameters.size())
        device.Parameters.resize(index + 1, 0);
    return device.Parameters[index];
}

bool GenericDevice::ParameterBit(std::size_t index, int bit) const
{
    return (Parameter(index) & (1 << bit)) != 0;
}

// Clearing a bit also grows a short vector, since it writes through the non-const accessor.
void GenericDevice::SetParameterBit(std::size_t index, int bit, bool on)
{
    if (on)
        Parameter(index) |= 1 << bit;
    else
        Parameter(index) &= ~(1 << bit);
}

} // namespace CoreData
