#include "Control/model/CounterCheck.h"

#include "Control/model/CounterDelta.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/FeedbackStartUps.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <algorithm>
#include <utility>

CounterCheck::CounterCheck(const std::string& counterName, const char* beyond)
    : CounterCheck(counterName,
                   CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(counterName), false), beyond)
{
}

CounterCheck::CounterCheck(std::string counterName, StartUps startUps, const char* beyond)
    : m_Name(std::move(counterName)), m_Beyond(beyond), m_StartUps(std::move(startUps))
{
    if (m_StartUps)
        m_StartUpsSeen = m_StartUps->Read();
}

bool CounterCheck::Take(const Sample& sample)
{
    if (CounterDelta::IsZero(sample.stamp))
        return false;
    if (m_HasNewest && (sample == m_Newest || TimespecToNanoseconds(sample.stamp) < TimespecToNanoseconds(m_Newest.stamp) ||
                        Stale(sample)))
        return false;
    m_Newest = sample;
    m_HasNewest = true;
    return true;
}

CounterCheck::Sample CounterCheck::Judge(std::uint32_t maxCountsPerMinute)
{
    m_MaxCountsPerMinute = maxCountsPerMinute;
    if (!m_HasNewest || (m_HasReference && m_Newest == m_Reference)) {
        m_Dropped = false;
        m_StartedUp = false;
        m_Bunched = false;
        m_Late = false;
        return Sample{};
    }
    if (m_Judged && m_JudgedSample == m_Newest)
        return m_LastResult;

    const int startUps = m_StartUps ? m_StartUps->Read() : 0;
    const bool startedUp = startUps != m_StartUpsSeen;
    m_StartUpsSeen = startUps;
    m_Judged = true;
    m_JudgedSample = m_Newest;
    m_StartedUp = false;
    m_Bunched = false;
    m_Late = false;
    if (!m_HasReference) {
        // Only the reference: nothing before the first frame is a step.
        m_Dropped = true;
        m_LastResult = Sample{};
        return m_LastResult;
    }

    // The frame period as learnt before this interval.
    const std::int64_t period = FramePeriodNs();
    const std::int64_t interval = TimespecToNanoseconds(m_Newest.stamp) - TimespecToNanoseconds(m_Reference.stamp);
    const int counts = CounterDelta::Counts(m_Newest.value, static_cast<std::uint16_t>(m_Reference.value));
    const bool inRun = JoinsRun(interval, period);
    const bool gap = 2 * interval > 3 * period;
    m_Bunched = interval < period;
    // From a gap until a sample comes half a period or more after the one before, the
    // frames the gap held back catch up: their short intervals are no frame period.
    if (gap)
        m_CatchingUp = true;
    else if (2 * interval >= period)
        m_CatchingUp = false;
    if (!inRun) {
        if (gap || !m_CatchingUp)
            LearnInterval(interval);
        m_RunCounts = 0;
        m_RunNs = 0;
        m_RunSamples = 0;
        m_RunLate = gap;
    }
    m_Late = inRun || m_RunLate;
    const std::int64_t runCounts = m_RunCounts + counts;
    const std::int64_t runNs = m_RunNs + interval;

    bool taken = true;
    if (startedUp) {
        taken = false;
        m_StartedUp = true;
        kit::Log::Notice("%s: the module started up %ld ms after the frame before; the step of %d counts over its "
                         "restart is not booked, nor what it counted in that time",
                         m_Name.c_str(), static_cast<long>(interval / 1000000), counts);
    } else if (CounterDelta::BeyondReach(runCounts, NanosecondsToTimespec(runNs + period), maxCountsPerMinute)) {
        taken = false;
        if (!m_DropLogged)
            kit::Log::Warning("%s: a step of %d counts in %ld ms is more than %s; not booked", m_Name.c_str(), counts,
                              static_cast<long>(runNs / 1000000), m_Beyond);
        m_DropLogged = true;
    } else {
        m_DropLogged = false;
    }
    // A step not taken leaves its counts out of the run: the next counts from the new
    // counter.
    m_RunCounts = taken ? runCounts : 0;
    m_RunNs = runNs;
    ++m_RunSamples;
    m_Dropped = !taken;
    m_LastResult = Sample{taken ? counts : 0, NanosecondsToTimespec(interval)};
    return m_LastResult;
}

void CounterCheck::Advance()
{
    if (!m_HasNewest)
        return;
    m_Reference = m_Newest;
    m_HasReference = true;
}

// A step back within what the motor turns in a few frame periods, which as a step
// forward is more than it turns in the time since the newest: the newest frame's
// counter came again, or an older one, after it. A module that started up since the
// newest frame judged starts its counter wherever it does.
bool CounterCheck::Stale(const Sample& sample) const
{
    // A step forward (less than half the counter's range) is none.
    const int back = CounterDelta::Counts(m_Newest.value, static_cast<std::uint16_t>(sample.value));
    if (back == 0 || back >= 32768 || StartingUp())
        return false;
    const std::int64_t period = FramePeriodNs();
    const std::int64_t interval = TimespecToNanoseconds(sample.stamp) - TimespecToNanoseconds(m_Newest.stamp);
    return CounterDelta::BeyondReach(CounterDelta::Counts(sample.value, static_cast<std::uint16_t>(m_Newest.value)),
                                     NanosecondsToTimespec(interval + period), m_MaxCountsPerMinute) &&
           !CounterDelta::BeyondReach(back, NanosecondsToTimespec(StaleFrames * period), m_MaxCountsPerMinute);
}

// Read back to back, or faster than the module sends and more than half a period after
// the module sent it, had it sent the run's samples one a frame period from the sample
// before the run on: frames held back and let through together. A frame on time after a
// late one, less than half a period after it, starts a run of its own, as do the frames
// of a module that sends faster than the period learnt.
bool CounterCheck::JoinsRun(std::int64_t intervalNs, std::int64_t periodNs) const
{
    if (m_RunSamples == 0)
        return false;
    if (intervalNs < BackToBackNs)
        return true;
    return 2 * intervalNs < periodNs &&
           2 * (m_RunNs + intervalNs) > (2 * static_cast<std::int64_t>(m_RunSamples + 1) + 1) * periodNs;
}

// The lower median: a silence or a hold-up now and then is no frame period. Taken once
// an interval is learnt, not at every look.
void CounterCheck::LearnInterval(std::int64_t intervalNs)
{
    if (intervalNs < BackToBackNs)
        return;
    m_Intervals[static_cast<std::size_t>(m_NextInterval)] = std::min<std::int64_t>(intervalNs, LongestFrameNs);
    m_NextInterval = (m_NextInterval + 1) % FrameRing;
    m_IntervalCount = std::min(m_IntervalCount + 1, FrameRing);
    std::array<std::int64_t, FrameRing> intervals = m_Intervals;
    const auto middle = intervals.begin() + (m_IntervalCount - 1) / 2;
    std::nth_element(intervals.begin(), middle, intervals.begin() + m_IntervalCount);
    m_FramePeriodNs = *middle;
}
