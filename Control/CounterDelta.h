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

// The counts and the interval since the previous counter and time.
inline CoreData::Timestamped<int> Since(const CoreData::Timestamped<int>& sample, std::uint16_t previousCounter,
                                        const timespec& previousTime)
{
    CoreData::Timestamped<int> delta;
    delta.value = Counts(sample.value, previousCounter);
    TimespecSubtract(&delta.stamp, &previousTime, &sample.stamp);
    return delta;
}

inline bool IsZero(const timespec& t) { return t.tv_sec == 0 && t.tv_nsec == 0; }

// The milliseconds within the second, as the diagnostic logs show a time.
inline long MillisecondPart(const timespec& t) { return t.tv_nsec / 1000000; }

} // namespace CounterDelta
