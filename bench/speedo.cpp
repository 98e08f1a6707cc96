// Cost of one J1939 wheel-speed sample through the speedometer controller, from the
// write of "J1939_WSpeed" to the writes of the cooked and jump-start counts, with no
// listener on them: time and heap allocations per sample. The goal is no allocation
// and no data-store write once the speed is steady. The same for a sample of a sparse
// hub's pulse counter below the jump-start speed (1000 pulses per km at 7 km/h, a pulse
// every five samples): the jump start and the restart window at work.
#include "Control/speed/SpeedoController.h"

#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

void BM_SpeedoJ1939Sample(benchmark::State& state)
{
    VirtualClock clock;
    LocalTestFactory factory;
    factory.SeedExternalItems();
    factory.Declare<int>("Config_SpdType", 2);
    factory.Get<double>("Config_AxlePulses_pulses_km")->Write(3600.0);
    factory.Get<double>("Config_Overspeed_kph")->Write(200.0);
    auto wheelSpeed = CoreData::LocalFactory::GetDatum<Sample>("J1939_WSpeed", false);
    SpeedoController controller(CoreData::TimerFactory::Make(SpeedoController::PublishIntervalMs, true),
                                CoreData::TimerFactory::Make(SpeedoController::SampleIntervalMs, true),
                                CoreData::TimerFactory::Make(SpeedoController::DistanceIntervalMs, true),
                                std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
    long long ms = 0;
    const auto next = [&] {
        ms += 100;
        Sample sample;
        sample.value = 36;
        sample.stamp = timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        wheelSpeed->Write(sample);
    };
    for (int i = 0; i < 20; ++i)
        next();
    const std::size_t storeWrites = factory.WriteCount("FunctionSpeedLimit") + factory.WriteCount("OverspeedCondition");
    const std::size_t before = allocations;
    for (auto _ : state)
        next();
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
    state.counters["store writes"] = static_cast<double>(factory.WriteCount("FunctionSpeedLimit") +
                                                         factory.WriteCount("OverspeedCondition") - storeWrites);
}
BENCHMARK(BM_SpeedoJ1939Sample);

void BM_SpeedoHubSample(benchmark::State& state)
{
    VirtualClock clock;
    LocalTestFactory factory;
    factory.SeedExternalItems();
    factory.Declare<int>("Config_SpdType", 0);
    factory.Get<double>("Config_AxlePulses_pulses_km")->Write(1000.0);
    factory.Get<double>("Config_Overspeed_kph")->Write(200.0);
    factory.Get<double>("Config_JumpStartSpeed_kph")->Write(10.0);
    auto hub = CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);
    SpeedoController controller(CoreData::TimerFactory::Make(SpeedoController::PublishIntervalMs, true),
                                CoreData::TimerFactory::Make(SpeedoController::SampleIntervalMs, true),
                                CoreData::TimerFactory::Make(SpeedoController::DistanceIntervalMs, true),
                                std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
    long long ms = 0;
    const auto next = [&] {
        ms += 100;
        Sample sample;
        sample.value = static_cast<int>(ms * 7 / 3600) & 0xFFFF;
        sample.stamp = timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        hub->Write(sample);
    };
    for (int i = 0; i < 50; ++i)
        next();
    const std::size_t before = allocations;
    for (auto _ : state)
        next();
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpeedoHubSample);

} // namespace

BENCHMARK_MAIN();
