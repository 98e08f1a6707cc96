#include "CoreData/ReportPacer.h"

#include "CoreData/TimerFactory.h"

namespace CoreData {

ReportPacer::ReportPacer(int pauseMilliseconds) : m_PauseMilliseconds(pauseMilliseconds) {}

std::optional<unsigned> ReportPacer::Allow()
{
    if (m_Pause && m_Pause->IsEnabled()) {
        ++m_HeldBack;
        return std::nullopt;
    }
    if (m_Pause) {
        m_Pause->SetEnabled(true);
    } else {
        // One-shot: it only marks the pause, and disables itself when the pause is over.
        m_Pause = TimerFactory::Make(m_PauseMilliseconds, false);
        m_Pause->handler = nullptr;
    }
    const unsigned heldBack = m_HeldBack;
    m_HeldBack = 0;
    return heldBack;
}

} // namespace CoreData
