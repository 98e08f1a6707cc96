#pragma once

#include "CoreData/TimerFactory.h"

#include <memory>
#include <utility>

namespace coredata::test {

// Timers due at one instant fire in the order they were made (the virtual clock's rule),
// and the arguments of one call are made in an order each compiler picks for itself: a
// controller's timers are made here, one statement each, in the order the control program
// makes them.
struct FlowTimers {
    static FlowTimers Make(int outputMs, int secondMs)
    {
        FlowTimers timers;
        timers.output = CoreData::TimerFactory::Make(outputMs, true);
        timers.second = CoreData::TimerFactory::Make(secondMs, true);
        timers.error1 = CoreData::TimerFactory::Make(0, false);
        timers.error2 = CoreData::TimerFactory::Make(0, false);
        return timers;
    }

    std::shared_ptr<CoreData::ITimer> output;
    std::shared_ptr<CoreData::ITimer> second;
    std::shared_ptr<CoreData::ITimer> error1;
    std::shared_ptr<CoreData::ITimer> error2;
};

// A liquid controller (prewet, direct, dust control, herbicide) of the given index on
// timers made in that order.
template <typename Liquid, typename Clock>
std::unique_ptr<Liquid> MakeLiquid(int index, int outputMs, int secondMs, Clock clock)
{
    FlowTimers timers = FlowTimers::Make(outputMs, secondMs);
    return std::make_unique<Liquid>(index, std::move(timers.output), std::move(timers.second),
                                    std::move(timers.error1), std::move(timers.error2), std::move(clock));
}

} // namespace coredata::test
