// Cost of one speedometer sample through both prewet and both direct controllers
// (main and tow plough), all four spreading in closed loop on in-process items: the
// write of "CookedSpeedoCnts" and "JumpStartSpeedoCnts", each controller's control
// step and its writes. Time and heap allocations per sample; the goal is no
// allocation once the loops run.
#include "Control/liquid/DirectController.h"
#include "Control/liquid/PrewetController.h"

#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

struct Rig {
    Rig()
    {
        factory.SeedExternalItems();
        factory.Get<bool>("SystemActive")->Write(true);
        moving->Write(true);
        factory.Get<double>("SpeedoPulsePerDist")->Write(1000.0);
        factory.Get<double>("GranularSet_kg_km")->Write(200.0);
        factory.Get<double>("PrewetSet_L_Tonne")->Write(50.0);
        factory.Get<double>("DirectSet_L_km")->Write(100.0);
        for (const std::string prefix : {"", "TP_"}) {
            factory.Get<bool>(prefix + "AugerOnState")->Write(true);
            factory.Get<bool>("XMLConfig_" + prefix + "PrewetEnabled")->Write(true);
            CoreData::LocalFactory::GetDatum<double>(prefix + "PrewetDisplacement_ml_rev", false)->Write(100.0);
            CoreData::LocalFactory::GetDatum<double>(prefix + "DirectDisplacement_ml_rev", false)->Write(250.0);
        }
        factory.Get<bool>("XMLConfig_DirectEnabled")->Write(true);
        factory.Get<bool>("TP_DirectOn")->Write(true);
        const auto time = std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {});
        const auto timer = [](int ms, bool repeat) { return CoreData::TimerFactory::Make(ms, repeat); };
        for (int index : {0, 1}) {
            prewet[index] = std::make_unique<PrewetController>(index, timer(500, true), timer(1000, true),
                                                               timer(0, false), timer(0, false), time);
            direct[index] = std::make_unique<DirectController>(index, timer(500, true), timer(1000, true),
                                                               timer(0, false), timer(0, false), time);
        }
        for (const std::string prefix : {"", "TP_"}) {
            factory.Get<int>(prefix + "PrewetControlState")->Write(1);
            factory.Get<int>(prefix + "DirectControlState")->Write(1);
        }
    }

    // One sample 100 ms after the last; with `runTimers` the clock moves too, so the
    // controllers' 500 ms and 1000 ms timers fire on their way.
    void Step(bool runTimers)
    {
        milliseconds += 100;
        if (runTimers)
            clock.Advance(100);
        counter = (counter + 1) & 0xFFFF;
        Sample sample;
        sample.value = counter;
        sample.stamp = timespec{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
        cooked->Write(sample);
        jumpStart->Write(sample);
    }

    LocalTestFactory factory;
    VirtualClock clock;
    std::shared_ptr<CoreData::Datum<bool>> moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::shared_ptr<CoreData::Datum<Sample>> cooked = CoreData::LocalFactory::GetDatum<Sample>("CookedSpeedoCnts", false);
    std::shared_ptr<CoreData::Datum<Sample>> jumpStart =
        CoreData::LocalFactory::GetDatum<Sample>("JumpStartSpeedoCnts", false);
    std::unique_ptr<PrewetController> prewet[2];
    std::unique_ptr<DirectController> direct[2];
    int counter = 0;
    long long milliseconds = 0;
};

void Run(benchmark::State& state, bool runTimers)
{
    Rig rig;
    for (int i = 0; i < 50; ++i)
        rig.Step(true);
    const std::size_t before = allocations;
    for (auto _ : state)
        rig.Step(runTimers);
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

// The four control steps alone.
void BM_LiquidSpeedSample(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_LiquidSpeedSample);

// With the output and second timers of the four controllers firing as they fall due.
void BM_LiquidSpeedSampleWithTimers(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_LiquidSpeedSampleWithTimers);

} // namespace

BENCHMARK_MAIN();
