#pragma once

#include "Control/speed/SpeedoController.h"
#include "CoreData/TimerFactory.h"

#include <memory>
#include <utility>

namespace coredata::test {

// Timers due at one instant fire in the order they were made (the virtual clock's rule),
// and the arguments of one call are made in an order each compiler picks for itself: the
// controllers' timers are made here, one statement each, in the order the control program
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

// The speedometer controller on its publishing, sampling and distance timers, made in
// that order.
inline std::unique_ptr<SpeedoController> MakeSpeedo(std::shared_ptr<ITimeProvider> clock)
{
    auto publish = CoreData::TimerFactory::Make(SpeedoController::PublishIntervalMs, true);
    auto sample = CoreData::TimerFactory::Make(SpeedoController::SampleIntervalMs, true);
    auto distance = CoreData::TimerFactory::Make(SpeedoController::DistanceIntervalMs, true);
    return std::make_unique<SpeedoController>(std::move(publish), std::move(sample), std::move(distance),
                                              std::move(clock));
}

} // namespace coredata::test
