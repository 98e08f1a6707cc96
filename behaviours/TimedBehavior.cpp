/*
 * Stores an adjustable time in seconds and converts seconds to a clamped millisecond interval.
 */
#include "behaviours/TimedBehavior.h"

#include <algorithm>
#include <climits>
#include <cstdint>

void TimedBehavior::SetTime(int seconds)
{
    m_Time = seconds;
    if (changed)
        changed(seconds);
}

int TimedBehavior::GetTime() const
{
    return m_Time;
}

int TimedBehavior::Milliseconds(int seconds)
{
    // Widens to 64 bits before multiplying. For example, 3,000,000 s gives 3,000,000,000 ms,
    // clamped to INT_MAX, and -5 s gives 0.
    const std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(milliseconds, 0, INT_MAX));
}
