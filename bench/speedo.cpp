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

// The speedometer on the in-process store and the virtual clock, its source and pulses
// per km as given; Send(ms, value) writes the source's sample stamped at `ms`.
struct Rig {
    Rig(int speedType, double pulsesPerKm)
    {
        factory.SeedExternalItems();
        factory.Declare<int>("Config_SpdType", speedType);
        factory.Get<double>("Config_AxlePulses_pulses_km")->Write(pulsesPerKm);
        factory.Get<double>("Config_Overspeed_kph")->Write(200.0);
        factory.Get<double>("Config_JumpStartSpeed_kph")->Write(10.0);
        source = CoreData::LocalFactory::GetDatum<Sample>(speedType == 2 ? "J1939_WSpeed" : "SpeedoFeedbackCnts", false);
        controller = std::make_unique<SpeedoController>(
            CoreData::TimerFactory::Make(SpeedoController::PublishIntervalMs, true),
            CoreData::TimerFactory::Make(SpeedoController::SampleIntervalMs, true),
            CoreData::TimerFactory::Make(SpeedoController::DistanceIntervalMs, true),
            std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
    }

    void Send(long long ms, int value)
    {
        source->Write(Sample{value, timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}});
    }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<CoreData::LocalDatum<Sample>> source;
    std::unique_ptr<SpeedoController> controller;
};

void CountAllocations(benchmark::State& state, std::size_t before)
{
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

void BM_SpeedoJ1939Sample(benchmark::State& state)
{
    Rig rig(2, 3600.0);
    long long ms = 0;
    for (int i = 0; i < 20; ++i)
        rig.Send(ms += 100, 36);
    const auto storeWrites = [&rig] {
        return rig.factory.WriteCount("FunctionSpeedLimit") + rig.factory.WriteCount("OverspeedCondition");
    };
    const std::size_t writesBefore = storeWrites();
    const std::size_t before = allocations;
    for (auto _ : state)
        rig.Send(ms += 100, 36);
    CountAllocations(state, before);
    state.counters["store writes"] = static_cast<double>(storeWrites() - writesBefore);
}
BENCHMARK(BM_SpeedoJ1939Sample);

void BM_SpeedoHubSample(benchmark::State& state)
{
    Rig rig(0, 1000.0);
    long long ms = 0;
    // 7 km/h: 7 pulses every 3.6 s.
    const auto counter = [&ms] { return static_cast<int>(ms * 7 / 3600) & 0xFFFF; };
    for (int i = 0; i < 50; ++i) {
        ms += 100;
        rig.Send(ms, counter());
    }
    const std::size_t before = allocations;
    for (auto _ : state) {
        ms += 100;
        rig.Send(ms, counter());
    }
    CountAllocations(state, before);
}
BENCHMARK(BM_SpeedoHubSample);

} // namespace

BENCHMARK_MAIN();
