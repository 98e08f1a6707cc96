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
//   Such a step is dropped and logged once, until a step is taken again (not the
//   first step judged, which may run from what the item held before any frame came).
// The frame period is the median of the counter's last intervals, so that a silence
// or a hold-up now and then does not change it. Samples read back to back (less than a
// quarter of a frame period after the one before: frames that queued while the program
// was busy, each with the counts of one of the module's own frame periods) are a late
// read, not motion in no time: such a run is judged as one step, its counts over the
// time since the sample before the run plus one frame period, however long the program
// was held up, and its intervals do not enter the frame period. The next step always
// runs from the new counter.
class CounterCheck {
public:
    using Sample = CoreData::Timestamped<int>;
    using StartUps = std::shared_ptr<CoreData::Datum<int>>;

    // The frame period assumed before the counter's first interval is known: the
    // modules' usual.
    static constexpr std::int64_t DefaultFrameNs = 100000000;
    // No frame period is taken as longer than this.
    static constexpr std::int64_t LongestFrameNs = 1000000000;
    static constexpr int FrameRing = 8;
    // A sample read less than this part of a frame period after the one before was
    // read back to back with it.
    static constexpr int BackToBackDivisor = 4;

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
    // The last new sample judged was read back to back with the one before: its counts
    // came in that one's time, and a measure of the motor's speed takes the two as one.
    bool BackToBack() const { return m_BackToBack; }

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
    bool m_BackToBack = false;
    std::array<std::int64_t, FrameRing> m_Intervals{};
    int m_IntervalCount = 0;
    int m_NextInterval = 0;
    // The run of steps taken since the last sample that was not read back to back
    // with the one before it: counts and nanoseconds.
    std::int64_t m_RunCounts = 0;
    std::int64_t m_RunNs = 0;
};
