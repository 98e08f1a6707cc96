/*
 * Keeps the newest gap between steps longer than the watchdog's wait as the hold-up window.
 */
#include "Control/model/HeldUpWindow.h"

#include "CoreData/TimeFunctions.h"


void HeldUpWindow::Step(const timespec& now)
{
    const std::int64_t at = TimespecToNanoseconds(now);
    // The first step only sets the time; each later over-long gap replaces the window.
    if (m_LastStepNs >= 0 && at - m_LastStepNs > OutputsOffAfterNs) {
        m_FromNs = m_LastStepNs;
        m_UntilNs = at;
    }
    m_LastStepNs = at;
}

bool HeldUpWindow::Overlaps(const timespec& stamp, const timespec& interval) const
{
    const std::int64_t to = TimespecToNanoseconds(stamp);
    return to > m_FromNs && to - TimespecToNanoseconds(interval) <= m_UntilNs;
}
