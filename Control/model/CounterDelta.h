#pragma once

#include "CoreData/TimeFunctions.h"
#include "CoreData/Timestamped.h"

#include <cstdint>
#include <ctime>

// The arithmetic on the modules' free-running 16-bit counters that the flow
// controllers follow: the counts since the previous sample, (new - previous) mod
// 65536, over the interval |new time - previous time|.
namespace CounterDelta {

inline std::uint16_t Counts(int counter, std::uint16_t previous)
{
    return static_cast<std::uint16_t>(static_cast<unsigned>(counter) - previous);
}

inline bool IsZero(const timespec& t) { return t.tv_sec == 0 && t.tv_nsec == 0; }

// The counts and the interval since the previous counter and time; none (0 over 0)
// for a sample without a stamp, which no frame of a bus has: an item's default.
inline CoreData::Timestamped<int> Since(const CoreData::Timestamped<int>& sample, std::uint16_t previousCounter,
                                        const timespec& previousTime)
{
    CoreData::Timestamped<int> delta;
    if (IsZero(sample.stamp))
        return delta;
    delta.value = Counts(sample.value, previousCounter);
    TimespecSubtract(&delta.stamp, &previousTime, &sample.stamp);
    return delta;
}

// The sample is the previous one of the next step; one without a stamp is none, and
// the previous counter and time stay.
inline void MoveOn(const CoreData::Timestamped<int>& sample, std::uint16_t& previousCounter, timespec& previousTime)
{
    if (IsZero(sample.stamp))
        return;
    previousCounter = static_cast<std::uint16_t>(sample.value);
    previousTime = sample.stamp;
}

// How far beyond its full speed a motor may seem to have turned before the counts
// are taken for a counter that started again: a module that restarts counts from 0,
// and the 16-bit difference to the last counter before it is a huge step
// (CounterCheck judges the steps).
constexpr double ReachFactor = 1.5;

// True when `counts` over `interval` are more than ReachFactor x the motor's
// maximum counts per minute could turn out: no motor did that, the module's counter
// started again. Never true while the maximum is not known (0).
inline bool BeyondReach(std::int64_t counts, const timespec& interval, std::uint32_t maxCountsPerMinute)
{
    if (maxCountsPerMinute == 0 || counts <= 0)
        return false;
    // counts > ReachFactor x max x minutes, multiplied out: every sample of every
    // controller asks, and a division takes many times a multiplication's time.
    constexpr double NanosecondsPerMinute = 60e9;
    const double nanoseconds = static_cast<double>(interval.tv_sec) * 1e9 + static_cast<double>(interval.tv_nsec);
    return static_cast<double>(counts) * NanosecondsPerMinute >
           ReachFactor * static_cast<double>(maxCountsPerMinute) * nanoseconds;
}

// The milliseconds within the second, as the diagnostic logs show a time.
inline long MillisecondPart(const timespec& t) { return t.tv_nsec / 1000000; }

} // namespace CounterDelta
