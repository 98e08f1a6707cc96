#pragma once

#include <ctime>
#include <list>

// The (count, duration) samples of the last `window` seconds and their rate in
// counts per second. The newest sample is always kept, however long it lasted.
class TimedSampleWindow {
public:
    explicit TimedSampleWindow(double windowSeconds);

    void Add(int count, const timespec& duration);
    // Summed counts / summed duration in seconds; 0 while the duration is 0.
    double Average();
    void Clear();
    // A smaller window prunes the samples at once.
    void SetWindow(double windowSeconds);

    std::size_t Size() const { return m_Samples.size(); }

private:
    struct Sample {
        int count;
        timespec duration;
    };

    void Prune();

    std::list<Sample> m_Samples; // newest first
    double m_Window;
    double m_CachedAverage = 0.0;
    bool m_CacheValid = false;
};
