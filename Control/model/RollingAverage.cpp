/*
 * Keeps a fixed ring of the latest values, overwriting the oldest once full, and averages whatever
 * it holds.
 */
#include "Control/model/RollingAverage.h"

#include <algorithm>

void RollingAverage::SetCapacity(int capacity)
{
    // A negative capacity is treated as 0, which makes Add a no-op.
    m_Capacity = std::max(capacity, 0);
    m_Values.assign(static_cast<std::size_t>(m_Capacity), 0.0);
    Reset();
}

void RollingAverage::Add(double value)
{
    if (m_Capacity <= 0)
        return;
    m_Values[static_cast<std::size_t>(m_NextIndex)] = value;
    m_NextIndex = (m_NextIndex + 1) % m_Capacity;
    if (m_Count < m_Capacity)
        ++m_Count;
}

double RollingAverage::Average() const
{
    if (m_Count == 0)
        return 0.0;
    double sum = 0.0;
    // After a Reset the slots fill from index 0, so the first m_Count slots are exactly the stored
    // values.
    for (int i = 0; i < m_Count; ++i)
        sum += m_Values[static_cast<std::size_t>(i)];
    return sum / m_Count;
}

void RollingAverage::Reset()
{
    // The old values stay in the buffer but are never read, because Average reads only m_Count
    // slots.
    m_Count = 0;
    m_NextIndex = 0;
}
