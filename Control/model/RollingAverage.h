#pragma once

#include <vector>

// A ring of the last `capacity` values and their mean. Storage is made once by
// SetCapacity; Add never allocates.
class RollingAverage {
public:
    // Sets the capacity, provides storage for that many values and empties the ring.
    void SetCapacity(int capacity);
    // Stores the value over the oldest once the ring is full. Does nothing while
    // the capacity is 0.
    void Add(double value);
    // The mean of the stored values; 0 while the ring is empty.
    double Average() const;
    // Empties the ring; the capacity stays.
    void Reset();

    int Count() const { return m_Count; }
    int Capacity() const { return m_Capacity; }

private:
    int m_NextIndex = 0;
    int m_Count = 0;
    int m_Capacity = 0;
    std::vector<double> m_Values;
};
