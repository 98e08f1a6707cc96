#include "modules/FeedbackRunDown.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include <algorithm>
#include <cstdint>
#include <utility>

FeedbackRunDown::FeedbackRunDown(const std::vector<std::string>& counters, int limitMs, Over over)
    : m_OnOver(std::move(over)),
      m_LimitMs(limitMs),
      m_Look(CoreData::TimerFactory::Make(LookMilliseconds, true)),
      m_Limit(CoreData::TimerFactory::Make(limitMs, false))
{
    for (const std::string& name : counters) {
        Counter counter;
        counter.item = CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(name, false);
        counter.runDown.Take(counter.item->Read());
        m_Counters.push_back(std::move(counter));
    }
    m_Look->handler = [this](CoreData::ITimer&) { Look(); };
    m_Limit->handler = [this](CoreData::ITimer&) {
        m_WaitedMs = m_LimitMs;
        End(false);
    };
    m_Look->SetEnabled(true);
    m_Limit->SetEnabled(true);
}

FeedbackRunDown::~FeedbackRunDown()
{
    m_Look->handler = nullptr;
    m_Limit->handler = nullptr;
    m_Look->SetEnabled(false);
    m_Limit->SetEnabled(false);
}

void FeedbackRunDown::Look()
{
    m_WaitedMs += LookMilliseconds;
    // The time the newest frame of any of the counters says: a counter silent that long
    // after its own newest frame stands too. Time without frames says nothing: frames
    // held back (a loaded bus or sender) may carry counts yet.
    std::int64_t newestNs = 0;
    for (Counter& counter : m_Counters) {
        counter.runDown.Take(counter.item->Read());
        newestNs = std::max(newestNs, counter.runDown.NewestNs());
    }
    bool stood = true;
    for (const Counter& counter : m_Counters) {
        const bool silent = counter.runDown.PeriodKnown() &&
                            newestNs - counter.runDown.NewestNs() >= counter.runDown.StandNs();
        stood = stood && (counter.runDown.Stands() || silent);
    }
    if (stood)
        End(true);
}

void FeedbackRunDown::End(bool stood)
{
    if (m_Over)
        return;
    m_Over = true;
    m_Look->SetEnabled(false);
    m_Limit->SetEnabled(false);
    if (m_OnOver)
        m_OnOver(stood, m_WaitedMs);
}
