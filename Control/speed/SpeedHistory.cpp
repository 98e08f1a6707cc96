#include "Control/speed/SpeedHistory.h"

#include "CoreData/TimeFunctions.h"

#include <algorithm>

void SpeedHistory::Add(int counts, std::int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    if (m_Count == Entries)
        DropOldest();
    m_Entries[static_cast<std::size_t>((m_First + m_Count) % Entries)] = Entry{counts, nanoseconds};
    ++m_Count;
    m_Counts += counts;
    m_Nanoseconds += nanoseconds;
    // The oldest samples leave while the newer ones make a window by themselves.
    while (m_Count > 1) {
        const Entry& oldest = m_Entries[static_cast<std::size_t>(m_First)];
        const std::int64_t counts = m_Counts - oldest.counts;
        if (m_Counts <= MostCounts && !Enough(counts, m_Nanoseconds - oldest.nanoseconds))
            break;
        DropOldest();
    }
}

void SpeedHistory::DropOldest()
{
    const Entry& oldest = m_Entries[static_cast<std::size_t>(m_First)];
    m_Counts -= oldest.counts;
    m_Nanoseconds -= oldest.nanoseconds;
    m_First = (m_First + 1) % Entries;
    --m_Count;
}

void SpeedHistory::Clear(bool fromWholeCount)
{
    m_FromWholeCount = fromWholeCount;
    m_First = 0;
    m_Count = 0;
    m_Counts = 0;
    m_Nanoseconds = 0;
}

SpeedWindow SpeedHistory::Window() const
{
    SpeedWindow window;
    const std::int64_t counts = std::min(m_Counts, MostCounts);
    // A full ring holds as much as the speedometer keeps: its samples are short and many.
    if (Enough(counts, m_Nanoseconds) || m_Count == Entries) {
        window.counts = static_cast<int>(counts);
        window.span = NanosecondsToTimespec(m_Nanoseconds);
        window.state = SpeedWindow::Settled;
    } else {
        window.counts = static_cast<int>(m_FromWholeCount ? counts : std::max<std::int64_t>(counts - 1, 0));
        window.span = NanosecondsToTimespec(std::max(m_Nanoseconds, m_LeastNs));
        window.state = SpeedWindow::Short;
    }
    return window;
}
