#pragma once

#include "CoreData/CounterRunDown.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/Timestamped.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Waits, on the main loop, for the motors on some feedback counters to run down after
// the program took their outputs away: it looks at the counters' items every
// LookMilliseconds and is over once every counter stands (CoreData::CounterRunDown: no
// count for a few of its frame periods, by the frames' stamps; a counter whose period is
// known and that has no frame for as long while another counter's frames go on stands
// too; frames held back are waited for), or when the limit has passed. Then it calls `over`
// once, with whether the counters stood and how long it waited, from one of its timers;
// never after it is destroyed.
//
//   FeedbackRunDown runDown({"10P1_FB1", "10P1_FB2"}, CoreData::CounterRunDown::SwitchLimitMs,
//                           [](bool stood, int ms) { ... });
class FeedbackRunDown {
public:
    using Over = std::function<void(bool stood, int waitedMs)>;
    static constexpr int LookMilliseconds = 20;

    // The process-local counter items of the names (CoreData::Timestamped<int>).
    FeedbackRunDown(const std::vector<std::string>& counters, int limitMs, Over over);
    ~FeedbackRunDown();
    FeedbackRunDown(const FeedbackRunDown&) = delete;
    FeedbackRunDown& operator=(const FeedbackRunDown&) = delete;

    bool IsOver() const { return m_Over; }

private:
    struct Counter {
        std::shared_ptr<CoreData::Datum<CoreData::Timestamped<int>>> item;
        CoreData::CounterRunDown runDown;
    };

    void Look();
    void End(bool stood);

    std::vector<Counter> m_Counters;
    Over m_OnOver;
    bool m_Over = false;
    int m_LimitMs;
    int m_WaitedMs = 0;
    std::shared_ptr<CoreData::ITimer> m_Look;
    std::shared_ptr<CoreData::ITimer> m_Limit;
};
