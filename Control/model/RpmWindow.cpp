#include "Control/model/RpmWindow.h"

#include "CoreData/TimeFunctions.h"

bool RpmWindow::Add(int counts, std::int64_t nanoseconds)
{
    if (counts != 0) {
        m_WithoutCountsNs = 0;
    } else {
        m_WithoutCountsNs += nanoseconds;
        if (m_WithoutCountsNs >= StoppedAfterNs) {
            // Stopped, and so it stays until a count comes.
            const std::int64_t withoutCounts = m_WithoutCountsNs;
            Clear();
            m_WithoutCountsNs = withoutCounts;
            return false;
        }
    }
    if (m_Count == 0 || Newest().nanoseconds >= ShortestEntryNs) {
        if (m_Count == Entries)
            DropOldest(); // never reached: the window drops its oldest entries first
        ++m_Count;
        Newest() = Entry{};
    }
    Entry& newest = Newest();
    newest.counts += counts;
    newest.nanoseconds += nanoseconds;
    m_Counts += counts;
    m_Nanoseconds += nanoseconds;
    // The newest stays, however long it is.
    while (m_Count > 1 && m_Nanoseconds > WindowNs)
        DropOldest();
    return true;
}

void RpmWindow::DropOldest()
{
    const Entry& oldest = m_Entries[static_cast<std::size_t>(m_First)];
    m_Counts -= oldest.counts;
    m_Nanoseconds -= oldest.nanoseconds;
    m_First = (m_First + 1) % Entries;
    --m_Count;
}

void RpmWindow::JoinNewest(int counts)
{
    if (m_Count == 0)
        return;
    Newest().counts += counts;
    m_Counts += counts;
    if (counts != 0)
        m_WithoutCountsNs = 0;
}

void RpmWindow::Clear()
{
    m_WithoutCountsNs = 0;
    m_First = 0;
    m_Count = 0;
    m_Counts = 0;
    m_Nanoseconds = 0;
}

timespec RpmWindow::Duration() const
{
    return NanosecondsToTimespec(m_Nanoseconds);
}
