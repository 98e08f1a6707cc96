// Cost of the controller model's arithmetic per call, and of one control step of the
// test flow controller on in-process items: a feedback sample and a speed sample,
// each running the controller's update, the second stepping the closed loop. The
// step should allocate nothing once the first two feedback samples are stored.
#include "support/LocalTestFactory.h"
#include "support/PlantModel.h"
#include "support/TestFlowController.h"
#include "support/VirtualClock.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::PlantModel;
using coredata::test::TestFlowController;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

// The test controller with the vehicle moving, on a plant of gain 0.8.
struct Rig {
    Rig()
    {
        TestFlowController::DeclareItems(factory);
        factory.Get<int>("TestGain")->Write(150);
        factory.Get<double>("TestSet")->Write(50.0 / 9.0);
        moving->Write(true);
        controller = std::make_unique<TestFlowController>();
        plant = std::make_unique<PlantModel>(clock, controller->currentPercentage, controller->feedback, 25000.0, 0.8);
    }

    // One 100 ms period: the plant's feedback sample, then the speed sample.
    void Step()
    {
        clock.Advance(100);
        plant->Sample();
        speedCounter = (speedCounter + 4) & 0xFFFF;
        Sample speed;
        speed.value = speedCounter;
        speed.stamp = clock.Now();
        controller->speed->Write(speed);
    }

    LocalTestFactory factory;
    VirtualClock clock;
    std::shared_ptr<CoreData::Datum<bool>> moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::unique_ptr<TestFlowController> controller;
    std::unique_ptr<PlantModel> plant;
    int speedCounter = 0;
};

Sample Delta(int counts, long nanoseconds)
{
    Sample sample;
    sample.value = counts;
    sample.stamp = timespec{nanoseconds / 1000000000, nanoseconds % 1000000000};
    return sample;
}

void ReportAllocations(benchmark::State& state, std::size_t before)
{
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

void BM_ClosedLoopStep(benchmark::State& state)
{
    Rig rig;
    TestFlowController& c = *rig.controller;
    const timespec now{10, 0};
    for (int i = 0; i < 3; ++i) {
        c.MarkFeedbackSample();
        c.MarkSpeedSample();
        c.ClosedLoopStep(Delta(4, 100000000), 5.5, now, Delta(20, 100000000), now);
    }
    const std::size_t before = allocations;
    for (auto _ : state) {
        c.MarkFeedbackSample();
        c.MarkSpeedSample();
        benchmark::DoNotOptimize(c.ClosedLoopStep(Delta(4, 100000000), 5.5, now, Delta(20, 100000000), now));
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ClosedLoopStep);

void BM_OpenLoopPercent(benchmark::State& state)
{
    Rig rig;
    const std::size_t before = allocations;
    int counts = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.controller->OpenLoopPercent(Delta(++counts & 0xFF, 100000000), 5.5));
    ReportAllocations(state, before);
}
BENCHMARK(BM_OpenLoopPercent);

void BM_AverageRpm(benchmark::State& state)
{
    Rig rig;
    const std::size_t before = allocations;
    int counts = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.controller->AverageRpm(20 + (++counts & 7), timespec{0, 100000000}, false));
    ReportAllocations(state, before);
}
BENCHMARK(BM_AverageRpm);

// One 100 ms period of the test controller: two updates, one closed-loop step.
void BM_ControllerUpdate(benchmark::State& state)
{
    Rig rig;
    rig.controller->RequestRestart();
    for (int i = 0; i < 3; ++i)
        rig.Step();
    const std::size_t before = allocations;
    for (auto _ : state)
        rig.Step();
    ReportAllocations(state, before);
    state.counters["percent"] = rig.controller->currentPercentage->Read();
}
BENCHMARK(BM_ControllerUpdate);

} // namespace

BENCHMARK_MAIN();
