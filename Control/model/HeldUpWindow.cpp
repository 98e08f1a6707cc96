#include "Control/model/HeldUpWindow.h"

namespace {

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

} // namespace

void HeldUpWindow::Step(const timespec& now)
{
    const std::int64_t at = Nanoseconds(now);
    if (m_LastStepNs >= 0 && at - m_LastStepNs > OutputsOffAfterNs) {
        m_FromNs = m_LastStepNs;
        m_UntilNs = at;
    }
    m_LastStepNs = at;
}

bool HeldUpWindow::Overlaps(const timespec& stamp, const timespec& interval) const
{
    const std::int64_t to = Nanoseconds(stamp);
    return to > m_FromNs && to - Nanoseconds(interval) <= m_UntilNs;
}
