#pragma once

#include "CoreData/TimeFunctions.h"
#include "CoreData/Timestamped.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace CoreData {

// A motor whose output the program itself takes away (its implement switched out of
// use, the program stopping) turns on for a while as it runs down, and what it turns
// out left the truck: the program reads its module's feedback counter until the counter
// stands, and books it. This follows one counter through that: it stands once no count
// came for StandFrames of its frame periods, and for at least StandAtLeastNs, by the
// stamps of its frames. A silent counter the owner judges against StandNs by the stamps
// of other frames, once the counter's period is known (a module that sends every second
// is not silent after 300 ms); time without any frame says nothing.
//
// How long the program waits at most: SwitchLimitMs on an implement switch (the module
// is reset after it), StopLimitMs on a stop signal (the last record is written after it).
class CounterRunDown {
public:
    static constexpr int StandFrames = 3;
    static constexpr std::int64_t StandAtLeastNs = 250000000;
    // The frame period assumed before two frames were seen: the modules' usual.
    static constexpr std::int64_t DefaultFrameNs = 100000000;
    // Frames closer than this were read back to back: no frame period.
    static constexpr std::int64_t BackToBackNs = 1000000;
    static constexpr int SwitchLimitMs = 2000;
    static constexpr int StopLimitMs = 1000;

    // The counter as its item holds it now; a value without a stamp (no frame) or one
    // already taken changes nothing. True for a new frame.
    bool Take(const Timestamped<int>& sample)
    {
        const std::int64_t stamp = TimespecToNanoseconds(sample.stamp);
        if (stamp == 0 || (m_HasFrame && stamp <= m_NewestNs))
            return false;
        if (!m_HasFrame || sample.value != m_Value) {
            m_LastCountNs = stamp;
        }
        if (m_HasFrame && stamp - m_NewestNs >= BackToBackNs) {
            m_FrameNs = stamp - m_NewestNs;
            m_PeriodKnown = true;
        }
        m_HasFrame = true;
        m_Value = sample.value;
        m_NewestNs = stamp;
        return true;
    }

    // How long the counter goes without a count before it stands.
    std::int64_t StandNs() const { return std::max<std::int64_t>(StandFrames * m_FrameNs, StandAtLeastNs); }

    // By the frames: no count from the last one to the newest frame for StandNs.
    bool Stands() const { return m_HasFrame && m_NewestNs - m_LastCountNs >= StandNs(); }

    // Two frames were seen: StandNs holds the counter's own period.
    bool PeriodKnown() const { return m_PeriodKnown; }

    // The stamp of the newest frame, 0 before the first.
    std::int64_t NewestNs() const { return m_HasFrame ? m_NewestNs : 0; }

private:
    bool m_HasFrame = false;
    int m_Value = 0;
    std::int64_t m_NewestNs = 0;
    std::int64_t m_LastCountNs = 0;
    std::int64_t m_FrameNs = DefaultFrameNs;
    bool m_PeriodKnown = false;
};

} // namespace CoreData
