#include "Control/model/HeldUpWindow.h"

namespace {

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

} // namespace

void HeldUpWindow::Step(const timespec& now)
{
    const std::int64_t at = Nanoseconds(now);
    if (m_LastStepNs >= 0 && at - m_LastStepNs > OutputsOffAfterNs) {
        m_OffFromNs = m_LastStepNs + OutputsOffAfterNs;
        m_OffUntilNs = at;
    }
    m_LastStepNs = at;
}

bool HeldUpWindow::OutputsMayHaveBeenOff(const timespec& stamp) const
{
    const std::int64_t at = Nanoseconds(stamp);
    return at > m_OffFromNs && at <= m_OffUntilNs;
}
