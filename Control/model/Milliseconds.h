#pragma once

#include "CoreData/TimeFunctions.h"

#include <cstdint>
#include <ctime>

// The closed loop's time arithmetic, in whole milliseconds as the controllers take
// intervals: seconds x 1000 + nanoseconds / 1000000.
inline std::int64_t Milliseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// |b - a| in whole milliseconds.
inline std::int64_t MillisecondsBetween(const timespec& a, const timespec& b)
{
    timespec difference{};
    TimespecSubtract(&difference, &a, &b);
    return Milliseconds(difference);
}

// From `a` to `b` in whole milliseconds, negative when `b` is earlier.
inline std::int64_t MillisecondsFromTo(const timespec& a, const timespec& b)
{
    timespec difference{};
    const bool later = TimespecSubtract(&difference, &a, &b) != 0;
    return later ? Milliseconds(difference) : -Milliseconds(difference);
}
