#pragma once

#include "CoreData/ITimer.h"

#include <memory>
#include <optional>

namespace CoreData {

// Paces a report of something that may go on happening (a broken frame, a refused
// transfer): the first occurrence is reported at once, later ones at most once per
// pause, and the occurrences held back in between are counted. The pause runs on a
// CoreData timer (made at the first report), so tests drive it with the virtual clock.
//
//   if (auto heldBack = m_Pacer.Allow())
//       kit::Log::Warning("... (%u more since the last report)", *heldBack);
class ReportPacer {
public:
    static constexpr int DefaultPauseMilliseconds = 60000;

    explicit ReportPacer(int pauseMilliseconds = DefaultPauseMilliseconds);

    // An occurrence. When it may be reported now, the number held back since the last
    // report (0 for the first) and the pause starts again; otherwise nothing, and the
    // occurrence is counted.
    std::optional<unsigned> Allow();

private:
    int m_PauseMilliseconds;
    std::shared_ptr<ITimer> m_Pause;
    unsigned m_HeldBack = 0;
};

} // namespace CoreData
