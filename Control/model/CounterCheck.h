#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Timestamped.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

// Follows a module's 16-bit feedback counter for a controller that books or measures
// it, from sample to sample, and judges each step before it is taken.
//
// Only a sample from the bus is a sample of the counter (Take): one stamped with the
// time its frame reached the bus, and not before the newest one taken. A value that
// did not come from the bus (the refresh from the source when the module's node
// mapping is switched off or its heartbeat is lost, a default, a value without a
// stamp) or a frame stamped before the one before it is no step: nothing is booked
// from it, it enters no rate and it is no reference. Nor is a stale frame: one that
// stands a little behind the newest (within what the motor turns in StaleFrames frame
// periods), with no start-up of the module since, as a gateway that reorders frames or
// a module that sends an old buffer again gives it; the newest stays the reference, so
// that the counts between the two are booked once.
//
// The first sample taken is only the reference: nothing before the first frame the
// controller saw is a step, whatever the counter stood at. Every later step, from the
// reference to the newest sample, is taken in full unless
// - the module started up since the reference: the start-up item, the process-local
//   int item "<counter item>StartUps" that counts the boot-ups the module's node
//   mapping saw, changed. The counter started again from wherever the module starts
//   it; the step that spans the start-up is no motion, however small it looks, and
//   what the module counted between the reference and its restart is not known: both
//   go unbooked, and a line says so with the time between the two frames.
// - the step is beyond what the motor could have turned (CounterDelta::BeyondReach)
//   over the time of its run (below) and one frame period more (for the hub's counter:
//   what a truck at its fastest drives). Such a step is dropped and logged once, until
//   a step is taken again.
// Either way the newest sample is the reference of the next step.
//
// A bus that holds a module's frames back lets them through together: they come a
// few milliseconds apart after a gap as long as the hold, each with its period's
// counts. So a sample that comes less than half a frame period after the one before,
// and more than half a period after the module would have sent it, had it sent the
// run's samples one a frame period after the sample before the run, joins the run (as
// do samples less than a millisecond apart, which were read back to back): the run is
// judged as one step, its counts over the time since the sample before the gap. Such a
// sample came late (Late), and so did one that ended a gap of more than a frame period
// and a half: its counts were made before it reached the bus, over a time its stamp
// does not tell.
//
// The frame period is the lower median of the counter's last intervals, so that a
// silence or a hold-up now and then does not change it; the short intervals of the frames
// that catch up after a gap (from it until one comes half a period or more after the one
// before) do not enter it, bunched behind a late frame or on time behind the bunch. Any
// period from a few milliseconds to a second is learnt: the frames of a module that
// sends faster than the period learnt come one after the other without a gap.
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
    // Samples less than this apart were read back to back.
    static constexpr std::int64_t BackToBackNs = 1000000;
    // A step back within what the motor turns in this many frame periods is a stale
    // frame.
    static constexpr int StaleFrames = 4;

    // `counterName` names the counter item; the start-up item is the process-local int
    // item FeedbackStartUpsName(counterName). `beyond` says what a step beyond reach is
    // more than, in its line.
    explicit CounterCheck(const std::string& counterName, const char* beyond = "the motor turns");
    // Without a start-up item (none), only the reach is judged.
    CounterCheck(std::string counterName, StartUps startUps, const char* beyond = "the motor turns");

    // A sample of the counter item, as its change brings it: true when it is a new
    // sample from the bus, which is then the newest; false for any other value (a stale
    // frame too, judged against the motor's maximum the last Judge was given), which
    // changes nothing.
    bool Take(const Sample& sample);
    // The newest sample taken; 0 at 0:0 before the first.
    const Sample& Newest() const { return m_Newest; }
    // The step from the reference to the newest sample: its counts and interval, or no
    // counts over the same interval when the step is not taken; no counts over no
    // interval when no sample came since the reference, and for the first sample. The
    // same answer until Advance, so that a step nested in another gets what it got.
    Sample Judge(std::uint32_t maxCountsPerMinute);
    // The newest sample is the reference of the next step.
    void Advance();

    // The last Judge did not take the step of a new sample.
    bool Dropped() const { return m_Dropped; }
    // The step the last Judge dropped spans a start-up of the module.
    bool StartedUp() const { return m_StartedUp; }
    // The module started up since the newest frame judged: its first frame is yet to come.
    bool StartingUp() const { return m_StartUps && m_StartUps->Read() != m_StartUpsSeen; }
    // The last new sample judged came less than a frame period after the one before (one
    // of them came late, or they were read back to back): its counts were made over more
    // time than its interval, and a measure of the motor's speed takes the two as one.
    bool Bunched() const { return m_Bunched; }
    // The last new sample judged came late: it joined a run, or ended a gap of more than
    // a frame period and a half. Its counts were made over a time before it reached the
    // bus that its stamp does not tell.
    bool Late() const { return m_Late; }
    // The frame period learnt so far (DefaultFrameNs until an interval is known).
    std::int64_t FramePeriodNs() const { return m_FramePeriodNs; }

private:
    // The sample stands a little behind the newest: a stale frame.
    bool Stale(const Sample& sample) const;
    // A new step of `intervalNs`: whether it joins the run (else a new run starts with it).
    bool JoinsRun(std::int64_t intervalNs, std::int64_t periodNs) const;
    // The interval enters the frame period.
    void LearnInterval(std::int64_t intervalNs);

    std::string m_Name;
    const char* m_Beyond;
    StartUps m_StartUps;
    int m_StartUpsSeen = 0;
    Sample m_Newest{};
    bool m_HasNewest = false;
    Sample m_Reference{};
    bool m_HasReference = false;
    // The newest sample the last Judge ran to, and its answer.
    bool m_Judged = false;
    Sample m_JudgedSample{};
    Sample m_LastResult{};
    bool m_DropLogged = false;
    bool m_Dropped = false;
    bool m_StartedUp = false;
    bool m_Bunched = false;
    bool m_Late = false;
    // The motor's maximum the last Judge was given, for Take's look at stale frames.
    std::uint32_t m_MaxCountsPerMinute = 0;
    std::array<std::int64_t, FrameRing> m_Intervals{};
    int m_IntervalCount = 0;
    int m_NextInterval = 0;
    std::int64_t m_FramePeriodNs = DefaultFrameNs;
    // The run of steps taken since the sample before the newest gap: its counts,
    // nanoseconds and samples, and whether it began with a gap of more than a frame
    // period and a half.
    std::int64_t m_RunCounts = 0;
    std::int64_t m_RunNs = 0;
    int m_RunSamples = 0;
    bool m_RunLate = false;
    // Since the newest gap, every sample came less than half a frame period after the one
    // before.
    bool m_CatchingUp = false;
};
