/*
 * Holds (count, duration) samples, newest first, trimmed to a window of seconds, and gives their
 * rate in counts per second with a cached result. Add and SetWindow prune the oldest samples, and
 * any change to the samples invalidates the cache that Average fills.
 */
#include "Control/model/TimedSampleWindow.h"

#include "Control/model/Division.h"

namespace {

double Seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

TimedSampleWindow::TimedSampleWindow(double windowSeconds) : m_Window(windowSeconds) {}

void TimedSampleWindow::Add(int count, const timespec& duration)
{
    m_CacheValid = false;
    m_Samples.push_front(Sample{count, duration});
    Prune();
}

void TimedSampleWindow::Prune()
{
    double sum = 0.0;
    // The walk runs from newest to oldest and adds up the durations. The first sample that pushes
    // the sum past the window is dropped along with every older one. For example, with a 1.0 s
    // window and samples of 0.4, 0.4 and 0.4 s, the sums are 0.4, 0.8 and 1.2, so the third sample
    // goes.
    for (auto it = m_Samples.begin(); it != m_Samples.end(); ++it) {
        sum += Seconds(it->duration);
        if (sum > m_Window) {
            // The newest sample stays even when it alone is longer than the window.
            if (it == m_Samples.begin())
                ++it;
            m_Samples.erase(it, m_Samples.end());
            // Erasing changes the samples, so the cached average no longer holds.
            m_CacheValid = false;
            return;
        }
    }
}

double TimedSampleWindow::Average()
{
    if (m_CacheValid)
        return m_CachedAverage;
    double counts = 0.0;
    double seconds = 0.0;
    for (const Sample& sample : m_Samples) {
        counts += sample.count;
        seconds += Seconds(sample.duration);
    }
    // This divides total counts by total seconds, not averages the per-sample rates, so longer
    // samples weigh more. With no samples or zero total time, the result is 0.
    m_CachedAverage = DivideOrZero(counts, seconds);
    m_CacheValid = true;
    return m_CachedAverage;
}

void TimedSampleWindow::Clear()
{
    m_Samples.clear();
    m_CachedAverage = 0.0;
    m_CacheValid = false;
}

void TimedSampleWindow::SetWindow(double windowSeconds)
{
    const bool smaller = windowSeconds < m_Window;
    m_Window = windowSeconds;
    // Pruning happens only when the window shrinks. Widening it cannot bring back samples that
    // have already been dropped.
    if (smaller)
        Prune();
}
