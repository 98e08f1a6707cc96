// Cost of one speed sample through both spinner instances and the cross augers in
// Manual mode: the speedometer's write of "CookedSpeedoCnts", which steps the main
// and the tow-plough spinner controllers, then the auger's write of
// "AugerCurrentPercentage", which steps the cross augers. Counted per sample: time,
// heap allocations (a new item handle or condition would show here) and writes that
// reach the data store. The goal is 0 and 0 once started.
#include "support/LocalTestFactory.h"
#include "support/SpinnerRig.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::SpinnerRig;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

void BM_SpinnerSpeedSample(benchmark::State& state)
{
    VirtualClock clock;
    LocalTestFactory factory;
    SpinnerRig::DeclareItems(factory);
    for (const char* item : {"SystemActive", "XMLConfig_GranularEnabled", "GranularOn", "XMLConfig_TP_GranularEnabled"})
        factory.Get<bool>(item)->Write(true);
    for (int n = 1; n <= 4; ++n) {
        factory.Get<int>("XMLConfig_Spinner" + std::to_string(n) + "Parent")->Write(3);
        factory.Get<int>("XMLConfig_CrossAuger" + std::to_string(n) + "Parent")->Write(n <= 2 ? 3 : 0);
    }
    factory.Get<int>("SpreadWidth")->Write(7);
    for (const char* item : {"SpinnerControlState", "TP_SpinnerControlState", "CrossAugerControlState"})
        factory.Get<int>(item)->Write(1);
    // An in-process item lives in its handles: this one holds the vehicle moving.
    auto moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    moving->Write(true);

    auto main = SpinnerRig::MakeSpinner(0);
    auto tow = SpinnerRig::MakeSpinner(1);
    auto cross = SpinnerRig::MakeCrossAuger();
    auto speed = CoreData::LocalFactory::GetDatum<Sample>("CookedSpeedoCnts", false);
    auto augerPercent = CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false);

    long long ms = 0;
    const auto sample = [&] {
        ms += 100;
        Sample s;
        s.value = static_cast<int>((ms / 25) & 0xFFFF);
        s.stamp = timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        speed->Write(s);
        augerPercent->Write(42.5);
    };
    for (int i = 0; i < 20; ++i)
        sample();

    const std::size_t writes = factory.WriteCount();
    const std::size_t before = allocations;
    for (auto _ : state)
        sample();
    state.counters["allocs/sample"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
    state.counters["store writes/sample"] =
        benchmark::Counter(static_cast<double>(factory.WriteCount() - writes), benchmark::Counter::kAvgIterations);
    state.counters["spinner 1 duty"] = CoreData::LocalFactory::GetDatum<int>("Spinner1OutputDC", false)->Read();
    state.counters["cross 1 duty"] = CoreData::LocalFactory::GetDatum<int>("CrossAuger1OutputDC", false)->Read();
}
BENCHMARK(BM_SpinnerSpeedSample);

} // namespace

BENCHMARK_MAIN();
