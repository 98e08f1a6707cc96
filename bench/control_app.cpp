// The whole spreading control over the in-process factory: the construction of the
// control application (all controllers, supervisors and loggers with their timers),
// and a truck spreading granular with prewet at 36 km/h (the spinner in its spreading
// state, none configured): one hub speed sample, which the speedometer controller
// turns into the cooked and jump-start counts that every controller, supervisor and
// logger runs on, and a whole 100 ms period (the virtual clock moving on, every
// timer due firing, and the sample).
#include "Control/ControlApp.h"

#include "support/LocalTestFactory.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::SetUpSpreadingTruck;
using coredata::test::StartSpreading;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

ControlApp::ClockMaker Clocks(VirtualClock& clock)
{
    return [&clock] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); };
}

void BM_ControlAppConstruction(benchmark::State& state)
{
    VirtualClock clock;
    LocalTestFactory factory;
    SetUpSpreadingTruck(factory);
    std::optional<ControlApp> app;
    std::size_t allocated = 0;
    for (auto _ : state) {
        const std::size_t before = allocations;
        app.emplace(Clocks(clock));
        allocated += allocations - before;
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ControlAppConstruction)->Unit(benchmark::kMillisecond);

// A truck driving at 36 km/h (3600 pulses per km: 3.6 pulses per 100 ms) through
// the whole application. Period() moves the clock one period on, firing the timers
// due, and writes the hub's counter.
class Drive {
public:
    Drive() : app((SetUpSpreadingTruck(factory), Clocks(clock)))
    {
        StartSpreading(factory);
        for (int i = 0; i < 300; ++i) // up to speed, settled
            Period();
    }

    void Advance() { clock.Advance(100); }
    void Write()
    {
        counter = static_cast<std::uint16_t>(counter + Pattern[tick++ % 5]);
        hubCounter->Write(Sample{counter, clock.Now()});
    }
    void Period()
    {
        Advance();
        Write();
    }
    // What the drive shows: the speed and that the functions run.
    void Report(benchmark::State& state)
    {
        state.counters["kph"] = factory.Get<double>("Speed_KPH")->Read();
        for (const char* output : {"AugerForwardOutputDC", "PrewetOutputDC"})
            state.counters[output] = CoreData::LocalFactory::GetDatum<int>(output, false)->Read();
    }

private:
    static constexpr int Pattern[] = {4, 3, 4, 3, 4};
    VirtualClock clock;
    LocalTestFactory factory;
    ControlApp app;
    std::shared_ptr<CoreData::LocalDatum<Sample>> hubCounter =
        CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);
    std::uint16_t counter = 0;
    int tick = 0;
};

// The sample alone: from the write of the hub's counter until every reader of the
// speed counts has returned.
void BM_SpeedSample(benchmark::State& state)
{
    Drive drive;
    std::size_t allocated = 0;
    for (auto _ : state) {
        drive.Advance();
        const std::size_t before = allocations;
        const auto start = std::chrono::steady_clock::now();
        drive.Write();
        const auto end = std::chrono::steady_clock::now();
        allocated += allocations - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    drive.Report(state);
}
BENCHMARK(BM_SpeedSample)->UseManualTime();

// A whole 100 ms period: the timers due and the sample.
void BM_SpreadingPeriod(benchmark::State& state)
{
    Drive drive;
    const std::size_t before = allocations;
    for (auto _ : state)
        drive.Period();
    state.counters["allocs/period"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
    drive.Report(state);
}
BENCHMARK(BM_SpreadingPeriod);

} // namespace

BENCHMARK_MAIN();
