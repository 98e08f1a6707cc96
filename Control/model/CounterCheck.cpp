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
    if (m_HasNewest && (sample == m_Newest || TimespecToNanoseconds(sample.stamp) < TimespecToNanoseconds(m_Newest.stamp)))
        return false;
    m_Newest = sample;
    m_HasNewest = true;
    return true;
}

CounterCheck::Sample CounterCheck::Judge(std::uint32_t maxCountsPerMinute)
{
    if (!m_HasNewest || (m_HasReference && m_Newest == m_Reference)) {
        m_Dropped = false;
        m_StartedUp = false;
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
    m_BackToBack = false;
    if (!m_HasReference) {
        // Only the reference: nothing before the first frame is a step.
        m_Dropped = true;
        m_LastResult = Sample{};
        return m_LastResult;
    }

    // Judged against the longest of the recent intervals, before this interval enters them:
    // a frame that reached the bus late holds back those after it, which then come a few
    // milliseconds apart, each with its period's counts, after an interval as long as the
    // first waited.
    const std::int64_t frame = LongestIntervalNs();
    const std::int64_t interval = TimespecToNanoseconds(m_Newest.stamp) - TimespecToNanoseconds(m_Reference.stamp);
    const int counts = CounterDelta::Counts(m_Newest.value, static_cast<std::uint16_t>(m_Reference.value));
    m_BackToBack = interval < BackToBackNs;
    if (!m_BackToBack) {
        m_Intervals[static_cast<std::size_t>(m_NextInterval)] = std::min<std::int64_t>(interval, LongestFrameNs);
        m_NextInterval = (m_NextInterval + 1) % FrameRing;
        m_IntervalCount = std::min(m_IntervalCount + 1, FrameRing);
        m_RunCounts = 0;
        m_RunNs = 0;
    }
    const std::int64_t runCounts = m_RunCounts + counts;
    const std::int64_t runNs = m_RunNs + interval;

    bool taken = true;
    if (startedUp) {
        taken = false;
        m_StartedUp = true;
        kit::Log::Notice("%s: the module started up %ld ms after the frame before; the step of %d counts over its "
                         "restart is not booked, nor what it counted in that time",
                         m_Name.c_str(), static_cast<long>(interval / 1000000), counts);
    } else if (CounterDelta::BeyondReach(runCounts, NanosecondsToTimespec(runNs + frame), maxCountsPerMinute)) {
        taken = false;
        if (!m_DropLogged)
            kit::Log::Warning("%s: a step of %d counts in %ld ms is more than %s; not booked", m_Name.c_str(), counts,
                              static_cast<long>(runNs / 1000000), m_Beyond);
        m_DropLogged = true;
    } else {
        m_DropLogged = false;
    }
    // A step not taken ends the run: the next runs from the new counter.
    m_RunCounts = taken ? runCounts : 0;
    m_RunNs = taken ? runNs : 0;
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

std::int64_t CounterCheck::LongestIntervalNs() const
{
    return m_IntervalCount == 0 ? DefaultFrameNs : *std::max_element(m_Intervals.begin(), m_Intervals.begin() + m_IntervalCount);
}

// The lower median: a silence or a hold-up now and then is no frame period.
std::int64_t CounterCheck::FramePeriodNs() const
{
    if (m_IntervalCount == 0)
        return DefaultFrameNs;
    std::array<std::int64_t, FrameRing> intervals = m_Intervals;
    const auto middle = intervals.begin() + (m_IntervalCount - 1) / 2;
    std::nth_element(intervals.begin(), middle, intervals.begin() + m_IntervalCount);
    return *middle;
}
