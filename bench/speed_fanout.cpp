// One speed sample of the demo truck through the whole fan-out, on the in-process
// factory and the virtual clock: a J1939 wheel-speed frame (CCVS1 from the engine,
// 36 km/h) read from the vehicle bus by the control program's J1939 reader, decoded
// into "J1939_WSpeed", integrated by the speedometer controller into the cooked and
// jump-start counts, and handled by everything that listens to them (auger, prewet,
// direct, spinner, supervisors, loggers) with the demo truck spreading. The closed
// loops run on plant models of the simulated valve motors (gain 0.8, 0.3 s lag).
//
// Counters per sample: "share_of_period" (the time of the sample over its 100 ms
// period), "store_writes" (writes of data-store items, each a message on the bus in
// the real system), "store_calls" (declares and gets), "allocs"; and, for every
// store item written, "store:<name>" with its writes per sample. The whole period
// (the sample and every timer due in 100 ms) is measured the same way.
#include "CAN/J1939Ids.h"
#include "CAN/J1939Reader.h"
#include "Control/ControlApp.h"

#include "support/DemoTruck.h"
#include "support/PlantModel.h"
#include "support/VirtualClock.h"

#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"

#include "CountingAllocator.h"
#include "CountingFactory.h"
#include "RepeatingBus.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using coredata::test::PlantModel;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

constexpr int PeriodMs = 100;
constexpr unsigned SpeedKph = 36;

// The counting factory that also keeps the name of every store item, to tell which
// items a sample writes.
class NamingFactory : public coredata::bench::CountingFactory {
public:
#define NAMING_SLOTS(Type, Word)                                                                                      \
    void Declare##Word##Datum(const std::string& name, Type initial) override                                       \
    {                                                                                                                \
        names.insert(name);                                                                                          \
        CountingFactory::Declare##Word##Datum(name, initial);                                                        \
    }
    COREDATA_STORE_VALUE_TYPES(NAMING_SLOTS)
#undef NAMING_SLOTS

    std::map<std::string, std::size_t> Writes() const
    {
        std::map<std::string, std::size_t> writes;
        for (const auto& name : names)
            writes[name] = WriteCount(name);
        return writes;
    }

    std::set<std::string> names;
};

// The demo truck as persistence/demo-truck.sql sets it over the demo store, with the
// configuration of XML/samples/demo-truck.xml (granular, prewet and spinner 1 on the
// auger; the tow plough's direct liquid): the J1939 wheel speed at 3600 pulses per
// km, 0.5 kg per auger revolution at 200 kg/km, 50 pulses per revolution, 500 RPM,
// gain 150; prewet 20 ml per revolution at 30 L/t; spinner at 50 %; the system on
// and every control state spreading.
void SetUpDemoTruck(NamingFactory& factory)
{
    factory.SeedExternalItems();
    coredata::test::SetDemoTruckCalibrations(factory);
    const auto set = [&factory](const char* name, auto value) { factory.Get<decltype(value)>(name)->Write(value); };
    set("SystemActive", true);
    set("SpinnerSet_percent", 50);
    for (const char* enabled : {"XMLConfig_GranularEnabled", "XMLConfig_PrewetEnabled", "XMLConfig_TP_DirectEnabled"})
        set(enabled, true);
    set("XMLConfig_Spinner1Parent", 3); // the auger
}

void StartSpreading(NamingFactory& factory)
{
    for (const char* state : {"AugerControlState", "PrewetControlState", "SpinnerControlState"})
        factory.Get<int>(state)->Write(1);
}

ControlApp::ClockMaker Clocks(VirtualClock& clock)
{
    return [&clock] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); };
}

// The simulated valve motor of a closed loop: 500 RPM x 50 pulses at full duty.
std::unique_ptr<PlantModel> Motor(VirtualClock& clock, const std::string& function)
{
    return std::make_unique<PlantModel>(clock, CoreData::LocalFactory::GetDatum<double>(function + "CurrentPercentage", false),
                                        CoreData::LocalFactory::GetDatum<Sample>(function + "FeedbackCounts", false),
                                        500.0 * 50.0, 0.8, 300.0);
}

// The demo truck driving at 36 km/h: the wheel speed arrives on the vehicle bus once
// a period, the motors report their counters every period.
class Drive {
public:
    Drive() : app(Clocks(clock))
    {
        frame.m_Id = (6u << 26) | (J1939Ids::Ccvs1Pgn << 8) | 0x00; // priority 6, from the engine
        frame.m_Length = 8;
        for (auto& byte : frame.m_Data)
            byte = 0xFF;
        frame.m_Data[1] = 0;
        frame.m_Data[2] = SpeedKph;
        StartSpreading(factory);
        for (int i = 0; i < 300; ++i) // up to speed, the loops settled
            Period();
    }

    // The timers due in one period and the motors' counters.
    void Advance()
    {
        clock.Advance(PeriodMs);
        auger->Sample();
        prewet->Sample();
    }
    // One wheel-speed frame read from the vehicle bus.
    void Sample()
    {
        frame.m_Timestamp = clock.Now();
        bus->next = frame;
        bus->remaining = 1;
        bus->OnReady();
    }
    void Period()
    {
        Advance();
        Sample();
    }

    // What the store and the heap saw so far.
    struct Counts {
        std::size_t allocs = 0, calls = 0, writes = 0;
        std::map<std::string, std::size_t> items;

        Counts& operator+=(const Counts& more)
        {
            allocs += more.allocs;
            calls += more.calls;
            writes += more.writes;
            for (const auto& [name, n] : more.items)
                items[name] += n;
            return *this;
        }
        // What happened from `before` to this.
        Counts operator-(const Counts& before) const
        {
            Counts delta{allocs - before.allocs, calls - before.calls, writes - before.writes, {}};
            for (const auto& [name, n] : items) {
                const auto was = before.items.find(name);
                const std::size_t d = n - (was == before.items.end() ? 0 : was->second);
                if (d > 0)
                    delta.items[name] = d;
            }
            return delta;
        }
    };
    std::size_t Calls() const { return factory.declares + factory.gets; }
    std::size_t Writes() const { return factory.WriteCount(); }
    // The allocations of the snapshot itself are not counted.
    Counts Now() const
    {
        const std::size_t start = allocations;
        auto items = factory.Writes();
        own += allocations - start;
        return Counts{allocations - own, Calls(), Writes(), std::move(items)};
    }

    // The counts per iteration and what the drive shows: the speed, the granular
    // rate and the duties of the outputs.
    void Report(benchmark::State& state, const Counts& counts, double seconds)
    {
        const auto perIteration = [](double n) { return benchmark::Counter(n, benchmark::Counter::kAvgIterations); };
        state.counters["allocs"] = perIteration(static_cast<double>(counts.allocs));
        state.counters["store_calls"] = perIteration(static_cast<double>(counts.calls));
        state.counters["store_writes"] = perIteration(static_cast<double>(counts.writes));
        for (const auto& [name, writes] : counts.items)
            state.counters["store:" + name] = perIteration(static_cast<double>(writes));
        state.counters["share_of_period"] = perIteration(seconds / (PeriodMs / 1000.0));
        state.counters["kph"] = factory.Get<double>("Speed_KPH")->Read();
        state.counters["kg_km"] = factory.Get<double>("GranularActual_kg_km")->Read();
        for (const char* output : {"AugerForwardOutputDC", "PrewetOutputDC"})
            state.counters[output] = CoreData::LocalFactory::GetDatum<int>(output, false)->Read();
    }

private:
    VirtualClock clock;
    NamingFactory factory;
    std::shared_ptr<RepeatingBus> bus = std::make_shared<RepeatingBus>();
    // The store holds the truck before the program starts.
    J1939Reader reader = (SetUpDemoTruck(factory), J1939Reader::Start(bus, {}));
    ControlApp app;
    std::unique_ptr<PlantModel> auger = Motor(clock, "Auger");
    std::unique_ptr<PlantModel> prewet = Motor(clock, "Prewet");
    CanMessage frame;
    mutable std::size_t own = 0;
};

// The sample alone: from the frame on the bus until every reader of the speed counts
// has returned.
void BM_SpeedFanout(benchmark::State& state)
{
    Drive drive;
    Drive::Counts counts;
    double seconds = 0.0;
    for (auto _ : state) {
        drive.Advance();
        const std::size_t allocs = allocations, calls = drive.Calls(), writes = drive.Writes();
        const auto start = std::chrono::steady_clock::now();
        drive.Sample();
        const auto end = std::chrono::steady_clock::now();
        counts.allocs += allocations - allocs;
        counts.calls += drive.Calls() - calls;
        counts.writes += drive.Writes() - writes;
        const double elapsed = std::chrono::duration<double>(end - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    // Which items the writes were: a further hundred periods, item by item.
    Drive::Counts items;
    for (int i = 0; i < 100; ++i) {
        drive.Advance();
        const Drive::Counts before = drive.Now();
        drive.Sample();
        items += drive.Now() - before;
    }
    for (auto& [name, writes] : items.items)
        counts.items[name] = writes * state.iterations() / 100;
    drive.Report(state, counts, seconds);
}
BENCHMARK(BM_SpeedFanout)->UseManualTime();

// A whole 100 ms period: the timers due, the motors and the sample.
void BM_DemoTruckPeriod(benchmark::State& state)
{
    Drive drive;
    const Drive::Counts before = drive.Now();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        drive.Period();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    drive.Report(state, drive.Now() - before, seconds);
}
BENCHMARK(BM_DemoTruckPeriod);

} // namespace

BENCHMARK_MAIN();
