#include "Control/model/RpmWindow.h"

#include "CoreData/TimeFunctions.h"

bool RpmWindow::Add(int counts, std::int64_t nanoseconds, bool joinNewest)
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
    // Short samples join the newest entry until it spans the shortest entry's time; one
    // bunched behind the newest joins it whatever it spans.
    if (joinNewest && !m_Ring.Empty())
        m_Ring.AddToNewest(counts, nanoseconds);
    else
        m_Ring.PushJoined(counts, nanoseconds, ShortestEntryNs);
    KeepWindow();
    return true;
}

// The window spans the last second: the oldest entries leave while the others span it,
// and the oldest of those left keeps the part of it the window holds, its counts in
// proportion. Whole, it would stretch the window; left out, a few short samples after a
// long one (frames bunched a little behind those a bus held back and let through
// together, after the gap) would stand for the window.
void RpmWindow::KeepWindow()
{
    while (m_Ring.Size() > 1) {
        const std::int64_t beyond = m_Ring.Nanoseconds() - WindowNs;
        if (beyond <= 0)
            return;
        const std::int64_t oldest = m_Ring.Oldest().nanoseconds;
        if (oldest > beyond) {
            m_Ring.TrimOldest(oldest - beyond);
            return;
        }
        m_Ring.DropOldest();
    }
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
