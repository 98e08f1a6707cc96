// Cost of one 100 ms control period of the main auger in closed loop: the plant's
// feedback sample and the speedometer's sample, each running the auger's control
// step, with the plant model attached. Time and heap allocations per period, with
// the diagnostic log closed and with it open (one row per step, written through to
// a file). The period itself is 100 ms.
#include "Control/granular/AugerController.h"

#include "support/LocalTestFactory.h"
#include "support/PlantModel.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::PlantModel;
using coredata::test::TempDir;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

// Builds a fresh closed-loop auger setup on every call and times one 100 ms period per benchmark
// iteration; with diagnostics set, AugDebugFlag is on while timing.
void RunAuger(benchmark::State& state, bool diagnostics)
{
    TempDir root;
    // The log folder must exist under the temporary root before COREDATA_ROOT points at it;
    // without the folder the benchmark stops with an error instead of timing.
    if (std::system(("mkdir -p " + root.Path() + "/8350/Logs").c_str()) != 0) {
        state.SkipWithError("no log folder");
        return;
    }
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);

    VirtualClock clock;
    LocalTestFactory factory;
    // These settings are written before the controller is constructed, so they are already set
    // when it is built.
    factory.SeedExternalItems();
    factory.Get<bool>("SystemActive")->Write(true);
    factory.Get<double>("SpeedoPulsePerDist")->Write(3600.0);
    factory.Get<int>("Config_AugerPulsesPerRevolution")->Write(50);
    factory.Get<int>("Config_AugerForwardMaxRPM")->Write(500);
    factory.Get<int>("Config_AugerClosedLoopGain")->Write(150);
    factory.Get<double>("GranularSet_kg_km")->Write(200.0);
    factory.Get<bool>("XMLConfig_GranularEnabled")->Write(true);
    auto displacement = CoreData::LocalFactory::GetDatum<double>("AugerDisplacement_kg_rev", false);
    displacement->Write(0.5);
    auto moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    moving->Write(true);
    auto cooked = CoreData::LocalFactory::GetDatum<Sample>("CookedSpeedoCnts", false);
    auto jumpStart = CoreData::LocalFactory::GetDatum<Sample>("JumpStartSpeedoCnts", false);

    const auto timer = [](int ms, bool repeat) { return CoreData::TimerFactory::Make(ms, repeat); };
    // The stack clock is handed over with a no-op deleter; clock is declared before auger, so it
    // is destroyed after auger and never deleted through the pointer.
    AugerController auger(0, timer(500, true), timer(1000, true), timer(0, false), timer(0, false), timer(5000, false),
                          timer(60000, false), timer(1000, true),
                          std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
    PlantModel plant(clock, CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false),
                     CoreData::LocalFactory::GetDatum<Sample>("AugerFeedbackCounts", false), 25000.0, 0.8);
    factory.Get<int>("AugerControlState")->Write(1);
    if (diagnostics)
        factory.Get<bool>("AugDebugFlag")->Write(true);

    // The speedometer counts per period cycle through 3, 4, 4, 3, 4, which is 18 counts per 500
    // ms, or 36 counts a second.
    const int pattern[] = {3, 4, 4, 3, 4};
    int counter = 0;
    int tick = 0;
    const auto period = [&] {
        clock.Advance(100);
        plant.Sample();
        // The mask wraps the count to 16 bits, so 65534 + 4 gives 2.
        counter = (counter + pattern[tick++ % 5]) & 0xFFFF;
        const Sample sample{counter, clock.Now()};
        cooked->Write(sample);
        jumpStart->Write(sample);
    };
    // 200 untimed periods, which is 20 s of virtual time, run before any allocations are counted.
    for (int i = 0; i < 200; ++i) // settled
        period();
    const std::size_t before = allocations;
    for (auto _ : state)
        period();
    // kAvgIterations divides the allocations made in the timed loop by the iteration count.
    state.counters["allocs/period"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
    // Reports the output percentage after the last period.
    state.counters["percent"] = CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false)->Read();
    // Clearing the flag and the root variable means the next run in this process starts without
    // them.
    factory.Get<bool>("AugDebugFlag")->Write(false);
    unsetenv("COREDATA_ROOT");
}

void BM_AugerPeriod(benchmark::State& state) { RunAuger(state, false); }
void BM_AugerPeriodWithDiagnostics(benchmark::State& state) { RunAuger(state, true); }
BENCHMARK(BM_AugerPeriod);
BENCHMARK(BM_AugerPeriodWithDiagnostics);

} // namespace

BENCHMARK_MAIN();
