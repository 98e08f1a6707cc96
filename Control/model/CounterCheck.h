#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Timestamped.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

// Judges each step of a module's 16-bit feedback counter before a controller books
// or measures it. A step is taken in full unless
// - the module started up since the previous sample: the start-up item, the
//   process-local int item "<counter item>StartUps" that counts the boot-ups the
//   module's node mapping saw, changed. The counter started again from wherever the
//   module starts it; the step that spans the start-up is no motion, however small
//   it looks.
// - the step is beyond what the motor could have turned (CounterDelta::BeyondReach)
//   over the interval between the two samples plus one frame period of the module.
//   The frame period is the mean interval between the counter's last samples, so
//   frames that queued while the program was busy and are read back to back, each
//   with the counts of one of the module's own frame periods, are all taken. Such
//   a step is dropped and logged once, until a step is taken again (not the first
//   step judged, which may run from what the item held before any frame came).
// The next step always runs from the new counter.
class CounterCheck {
public:
    using Sample = CoreData::Timestamped<int>;
    using StartUps = std::shared_ptr<CoreData::Datum<int>>;

    // The frame period assumed before two samples have come: the modules' usual.
    static constexpr std::int64_t DefaultFrameNs = 100000000;
    // No frame period is taken as longer than this.
    static constexpr std::int64_t LongestFrameNs = 1000000000;
    static constexpr int FrameRing = 8;

    // `counterName` names the counter item; the start-up item is the process-local int
    // item FeedbackStartUpsName(counterName).
    explicit CounterCheck(const std::string& counterName);
    // Without a start-up item (none), only the reach is judged.
    CounterCheck(std::string counterName, StartUps startUps);

    // The delta (counts and interval since the previous sample), or no counts over
    // the same interval when the step is not taken. `sample` is the counter sample the
    // delta runs to; the same sample judged again gets the same answer. A delta of
    // no counts over no interval (no new sample) is returned as it is.
    Sample Judge(const Sample& delta, const Sample& sample, std::uint32_t maxCountsPerMinute);

    // The last Judge did not take the step of a new sample.
    bool Dropped() const { return m_Dropped; }

private:
    std::int64_t FramePeriodNs() const;

    std::string m_Name;
    StartUps m_StartUps;
    int m_StartUpsSeen = 0;
    bool m_Judged = false;
    Sample m_LastSample{};
    Sample m_LastResult{};
    bool m_DropLogged = false;
    bool m_Dropped = false;
    std::array<std::int64_t, FrameRing> m_Intervals{};
    int m_IntervalCount = 0;
    int m_NextInterval = 0;
};
