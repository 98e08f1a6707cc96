/*
 * Holds one controller's usage totals: the material quantity and the time spent in closed loop,
 * open loop and manual. A loop mode is mapped to its timespan, the elapsed time is added to that
 * timespan, and the totals are copied into the data-logging record.
 */
#include "Control/model/UsageTotals.h"

#include "CoreData/Enumerations.h"
#include "CoreData/TimeFunctions.h"

void UsageTotals::Reset()
{
    *this = UsageTotals{};
}

void UsageTotals::FillModes(CoreData::DataLoggingModeTotals& modes) const
{
    modes.speed_quantity = material;
    modes.closed_loop_time_ts = closedLoopTime;
    modes.open_loop_time_ts = openLoopTime;
    modes.manual_time_ts = manualTime;
}

timespec& UsageTotals::Time(Timespan which)
{
    switch (which) {
    case OpenLoop:
        return openLoopTime;
    case Manual:
        return manualTime;
    case ClosedLoop:
    // Any value outside the enumeration falls to the closed-loop time.
    default:
        return closedLoopTime;
    }
}

bool UsageTotals::TimespanOf(int mode, Timespan& which)
{
    switch (mode) {
    case ExtendedLoopMode_Closed:
        which = ClosedLoop;
        return true;
    case ExtendedLoopMode_Open:
        which = OpenLoop;
        return true;
    case ExtendedLoopMode_Manual:
        which = Manual;
        return true;
    // For any other mode, which is left unchanged and the caller should add no time.
    default:
        return false;
    }
}

timespec UsageTotals::AddElapsedTime(Timespan which, const timespec& now, const timespec& last)
{
    return AddElapsedTime(Time(which), now, last);
}

timespec UsageTotals::AddElapsedTime(timespec& span, const timespec& now, const timespec& last)
{
    timespec elapsed{};
    // Computes the time from last to now.
    TimespecSubtract(&elapsed, &last, &now);
    timespec sum{};
    TimespecAdd(&sum, &span, &elapsed);
    span = sum;
    // Returns now so that the caller can store it as the next last, which stops the same stretch
    // being added twice.
    return now;
}
