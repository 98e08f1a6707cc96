/*
 * Sums feedback counts and what holding steps asked over a span. Close hands the asked total to a
 * correcting step, starts the next span, and ends counting by spans when two span rates agree.
 */
#include "Control/model/LoopSpan.h"

#include "Control/model/Division.h"
#include "Control/model/Milliseconds.h"
#include "Control/model/SpeedWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

void LoopSpan::Stop()
{
    m_Counting = false;
    m_Asked = 0.0;
}

void LoopSpan::CountFrom(const timespec& from)
{
    m_Counts = 0.0;
    m_Milliseconds = 0;
    m_RateBefore.reset();
    m_Asked = 0.0;
    m_From = from;
}

void LoopSpan::Take(double counts, std::int64_t milliseconds)
{
    m_NewCounts = true;
    m_Counts += counts;
    m_Milliseconds += milliseconds;
}

void LoopSpan::StartsAt(const timespec& start)
{
    if (!m_From || MillisecondsFromTo(*m_From, start) <= SpeedWindow::SamplePeriodMs)
        return;
    const auto asked = static_cast<double>(MillisecondsFromTo(*m_From, m_AskedUntil));
    // Only the asked time after `start` is kept. With the span from 0 ms, asks until 300 ms and a
    // start at 100 ms, m_Asked is scaled by 200/300.
    m_Asked *= std::clamp(DivideOrZero(static_cast<double>(MillisecondsFromTo(start, m_AskedUntil)), asked), 0.0, 1.0);
    m_From = start;
}

bool LoopSpan::TakeNewCounts() { return std::exchange(m_NewCounts, false); }

void LoopSpan::Ask(double target, const timespec& speedTime, std::int64_t stepMs)
{
    m_Asked += target * Share(speedTime, stepMs);
    m_AskedUntil = speedTime;
}

LoopSpan::Closed LoopSpan::Close(double target, const timespec& speedTime, std::int64_t stepMs)
{
    Closed closed;
    closed.asked = m_Asked + target * Share(speedTime, stepMs);
    if (m_From)
        closed.milliseconds = MillisecondsFromTo(*m_From, speedTime);
    m_Asked = 0.0;
    m_From = speedTime;
    // The span's rate against the one before it: the same twice in a row, the motor turns
    // steadily.
    if (m_Milliseconds >= SpeedWindow::SamplePeriodMs) {
        const double rate = m_Counts / static_cast<double>(m_Milliseconds);
        // Two rates agree within 1% of the larger. For 2.0 and 1.99 counts/ms the difference is
        // 0.01, which is within 0.02, so counting by spans ends.
        if (m_RateBefore && std::abs(rate - *m_RateBefore) <= SteadyShare * std::max(rate, *m_RateBefore))
            m_Counting = false;
        m_RateBefore = rate;
    }
    m_Counts = 0.0;
    m_Milliseconds = 0;
    return closed;
}

double LoopSpan::Share(const timespec& speedTime, std::int64_t stepMs) const
{
    if (!m_From || stepMs <= 0)
        return 1.0;
    // The share of the step that lies inside the span. A span starting 40 ms before speedTime with
    // 100 ms steps gives 0.4; with no known start the whole step counts.
    return std::clamp(static_cast<double>(MillisecondsFromTo(*m_From, speedTime)) / static_cast<double>(stepMs), 0.0,
                      1.0);
}
