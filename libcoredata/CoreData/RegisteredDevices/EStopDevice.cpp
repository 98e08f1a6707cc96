/*
 * Stores the E-stop view's supply voltage as a count of hundredths of a volt, and logs before
 * storing reset reasons.
 */
#include "CoreData/RegisteredDevices/EStopDevice.h"

#include "kit/Log.h"

#include <cstdint>
#include <limits>

namespace CoreData {

void EStopDevice::SetResetState(int reason)
{
    kit::Log::Notice("Setting reset state in estopdevice");
    StoreResetState(reason);
}

double EStopDevice::GetVoltage() const
{
    // A count of 1234 in the entry gives 12.34 V.
    return static_cast<std::uint32_t>(Parameter(VoltageIndex)) / 100.0;
}

void EStopDevice::SetVoltage(double volts)
{
    const double hundredths = volts * 100.0;
    constexpr auto largest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t count = 0; // also for negative values and NaN
    // The clamp comes before the cast, which is undefined out of range. For example, 12.345 V
    // gives 1234.5, which is truncated to 1234.
    if (hundredths >= static_cast<double>(largest))
        count = largest;
    else if (hundredths > 0.0)
        count = static_cast<std::uint32_t>(hundredths);
    Parameter(VoltageIndex) = static_cast<int>(count);
    SetParameterBit(StatusIndex, VoltageReceivedBit, true);
}

} // namespace CoreData
