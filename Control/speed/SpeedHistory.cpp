#include "Control/speed/SpeedHistory.h"

#include "CoreData/TimeFunctions.h"

#include <algorithm>

void SpeedHistory::Add(int counts, std::int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    m_Ring.Push(counts, nanoseconds);
    // The oldest samples leave while the newer ones make a window by themselves.
    while (m_Ring.Size() > 1) {
        const auto& oldest = m_Ring.Oldest();
        if (m_Ring.Counts() <= MostCounts &&
            !Enough(m_Ring.Counts() - oldest.counts, m_Ring.Nanoseconds() - oldest.nanoseconds))
            break;
        m_Ring.DropOldest();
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
