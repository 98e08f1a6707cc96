/*
 * Accumulates elapsed clock time while running. Start records a snapshot, each Update adds the
 * time since that snapshot to the total and moves it forward, and Stop folds in a final Update.
 */
#include "Control/model/TimeIncrementer.h"

#include <utility>

TimeIncrementer::TimeIncrementer(std::shared_ptr<ITimeProvider> timeProvider) : m_TimeProvider(std::move(timeProvider))
{
}

void TimeIncrementer::Start()
{
    // A repeated Start must not move the snapshot, or it would lose time already counted.
    if (m_Running)
        return;
    m_Snapshot = m_TimeProvider->Now();
    m_Running = true;
}

void TimeIncrementer::Stop()
{
    if (!m_Running)
        return;
    // Update is called while m_Running is still true, otherwise it would return without adding the
    // last stretch.
    Update();
    m_Running = false;
}

void TimeIncrementer::Update()
{
    if (!m_Running)
        return;
    const timespec now = m_TimeProvider->Now();
    timespec elapsed{};
    TimespecSubtract(&elapsed, &m_Snapshot, &now);
    TimespecAdd(&m_Total, &m_Total, &elapsed);
    m_Snapshot = now;
}

void TimeIncrementer::Reset()
{
    // The snapshot moves to now, so a running incrementer counts on from zero without carrying
    // over the time before the reset.
    m_Snapshot = m_TimeProvider->Now();
    m_Total = timespec{0, 0};
}
