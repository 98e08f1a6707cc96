#include "behaviours/TimedBehavior.h"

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
