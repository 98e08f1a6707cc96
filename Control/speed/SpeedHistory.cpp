#include "Control/speed/SpeedHistory.h"

#include "CoreData/TimeFunctions.h"

#include <algorithm>

void SpeedHistory::Add(int counts, std::int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    // Only a sample slower than the window before it, by the share, can show the truck
    // slowed down.
    const bool slower =
        m_ForgetsBeforeSlowing &&
        static_cast<double>(counts) * (1.0 + ChangeShare) * static_cast<double>(m_Ring.Nanoseconds()) <
            static_cast<double>(m_Ring.Counts()) * static_cast<double>(nanoseconds);
    m_Ring.Push(counts, nanoseconds);
    if (slower)
        ForgetBeforeAChange();
    // The oldest samples leave while the newer ones make a window by themselves.
    while (m_Ring.Size() > 1) {
        const auto& oldest = m_Ring.Oldest();
        if (m_Ring.Counts() <= MostCounts &&
            !Enough(m_Ring.Counts() - oldest.counts, m_Ring.Nanoseconds() - oldest.nanoseconds))
            break;
        m_Ring.DropOldest();
    }
}

void SpeedHistory::ForgetBeforeAChange()
{
    // Newer counts `n` over `ns` and older `o` over `os`: the older could not have been
    // driven at the newer's speed, a count either way of each and the share beyond.
    const auto slowed = [](double n, double ns, double o, double os) {
        return (o - 1.0) * ns > (1.0 + ChangeShare) * (n + 1.0) * os;
    };
    bool found = true;
    while (found && m_Ring.Size() > 1) {
        found = false;
        int keep = 0;
        std::int64_t newerCounts = 0;
        std::int64_t newerNs = 0;
        for (int newer = 1; newer < m_Ring.Size(); ++newer) {
            const auto& entry = m_Ring.FromNewest(newer - 1);
            newerCounts += entry.counts;
            newerNs += entry.nanoseconds;
            const std::int64_t olderNs = m_Ring.Nanoseconds() - newerNs;
            if (olderNs >= m_LeastNs &&
                slowed(static_cast<double>(newerCounts), static_cast<double>(newerNs),
                        static_cast<double>(m_Ring.Counts() - newerCounts), static_cast<double>(olderNs)))
                keep = newer;
        }
        if (keep > 0) {
            found = true;
            while (m_Ring.Size() > keep)
                m_Ring.DropOldest();
            m_FromWholeCount = false;
        }
    }
}

void SpeedHistory::Clear(bool fromWholeCount)
{
    m_FromWholeCount = fromWholeCount;
    m_Ring.Clear();
}

SpeedWindow SpeedHistory::Window() const
{
    SpeedWindow window;
    const std::int64_t counts = std::min(m_Ring.Counts(), MostCounts);
    const std::int64_t nanoseconds = m_Ring.Nanoseconds();
    // A full ring holds as much as the speedometer keeps: its samples are short and many.
    if (Enough(counts, nanoseconds) || m_Ring.Full()) {
        window.counts = static_cast<int>(counts);
        window.span = NanosecondsToTimespec(nanoseconds);
        window.state = SpeedWindow::Settled;
    } else {
        window.counts = static_cast<int>(m_FromWholeCount ? counts : std::max<std::int64_t>(counts - 1, 0));
        window.span = NanosecondsToTimespec(std::max(nanoseconds, m_LeastNs));
        window.state = SpeedWindow::Short;
    }
    return window;
}
