#include "Control/model/CounterCheck.h"

#include "Control/model/CounterDelta.h"
#include "CoreData/FeedbackStartUps.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <algorithm>
#include <utility>

namespace {

std::int64_t Nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec FromNanoseconds(std::int64_t ns)
{
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

CounterCheck::CounterCheck(const std::string& counterName)
    : CounterCheck(counterName,
                   CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(counterName), false))
{
}

CounterCheck::CounterCheck(std::string counterName, StartUps startUps)
    : m_Name(std::move(counterName)), m_StartUps(std::move(startUps))
{
    if (m_StartUps)
        m_StartUpsSeen = m_StartUps->Read();
}

CounterCheck::Sample CounterCheck::Judge(const Sample& delta, const Sample& sample, std::uint32_t maxCountsPerMinute)
{
    if (delta.value == 0 && CounterDelta::IsZero(delta.stamp)) {
        m_Dropped = false;
        return delta;
    }
    if (m_Judged && sample == m_LastSample)
        return m_LastResult;

    const int startUps = m_StartUps ? m_StartUps->Read() : 0;
    const bool startedUp = startUps != m_StartUpsSeen;
    m_StartUpsSeen = startUps;

    // Judged against the frame period before this interval enters it.
    const std::int64_t frame = FramePeriodNs();
    const std::int64_t interval = Nanoseconds(delta.stamp);
    const bool backToBack = m_Judged && interval * BackToBackDivisor < frame;
    m_BackToBack = backToBack;
    if (!backToBack) {
        // The first step judged may run from what the item held before any frame.
        if (m_Judged) {
            m_Intervals[static_cast<std::size_t>(m_NextInterval)] = std::clamp<std::int64_t>(interval, 0, LongestFrameNs);
            m_NextInterval = (m_NextInterval + 1) % FrameRing;
            m_IntervalCount = std::min(m_IntervalCount + 1, FrameRing);
        }
        m_RunCounts = 0;
        m_RunNs = 0;
    }
    const std::int64_t runCounts = m_RunCounts + delta.value;
    const std::int64_t runNs = m_RunNs + interval;

    Sample result = delta;
    if (startedUp) {
        result.value = 0;
        kit::Log::Info("%s: the module started up; the step of %d counts over its restart is not booked",
                       m_Name.c_str(), delta.value);
    } else if (CounterDelta::BeyondReach(runCounts, FromNanoseconds(runNs + frame), maxCountsPerMinute)) {
        result.value = 0;
        // The first step judged may run from what the item held before any frame.
        if (!m_DropLogged && m_Judged)
            kit::Log::Warning("%s: a step of %d counts in %ld ms is more than the motor turns; not booked",
                              m_Name.c_str(), delta.value, static_cast<long>(runNs / 1000000));
        m_DropLogged = true;
    } else {
        m_DropLogged = false;
    }
    // A step not taken ends the run: the next runs from the new counter.
    m_RunCounts = result.value == delta.value ? runCounts : 0;
    m_RunNs = result.value == delta.value ? runNs : 0;
    m_Dropped = result.value != delta.value;
    m_Judged = true;
    m_LastSample = sample;
    m_LastResult = result;
    return result;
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
