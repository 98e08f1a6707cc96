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
    // Short samples join the newest entry until it spans the shortest entry's time.
    m_Ring.PushJoined(counts, nanoseconds, ShortestEntryNs);
    m_Ring.KeepWithin(WindowNs);
    return true;
}

void RpmWindow::JoinNewest(int counts)
{
    if (m_Ring.Empty())
        return;
    m_Ring.AddToNewest(counts, 0);
    if (counts != 0)
        m_WithoutCountsNs = 0;
}

void RpmWindow::Clear()
{
    m_WithoutCountsNs = 0;
    m_Ring.Clear();
}

timespec RpmWindow::Duration() const
{
    return NanosecondsToTimespec(m_Ring.Nanoseconds());
}
