// Cost of one raw-axis write of a TZLR "Dual" joystick through to its function outputs,
// for 1, 5 and 20 functions on the joystick, each movement with a float and an
// auto-recall: the main function follows the stick, the alternates rest. Also the same
// raw value written again, which rewrites the outputs but may change neither a moving
// item nor an indicator. The bus's worst case is 7,407 frames/s, 135 us per frame.
#include "CountingAllocator.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/joysticks/Joystick.h"
#include "behaviours/joysticks/JoystickFunctionInterface.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;

// Counts the writes of one in-process item through a handle of its own.
struct WriteCounter {
    template <typename T>
    void Watch(const std::string& name)
    {
        auto handle = CoreData::LocalFactory::GetDatum<T>(name, false);
        handle->changed = [this](CoreData::Datum<T>&, const T&) { ++writes; };
        handles.push_back(handle);
    }
    std::size_t writes = 0;
    std::vector<std::shared_ptr<void>> handles;
};

struct DualJoystick {
    explicit DualJoystick(int functions)
    {
        factory.SeedExternalItems();
        factory.Get<bool>("IOEnable")->Write(true);
        joystick = std::make_shared<Joystick>("TZLR1_JS1", "Dual", "TZLR", 1, 1, 0);
        const char* suffixes[] = {"_FW", "_BK", "_LF", "_RT"};
        for (int n = 0; n < functions; ++n) {
            auto function = joystick->GetFunction(static_cast<std::uint8_t>(n));
            const std::string name = function->GetName();
            for (int o = 0; o < 4; ++o) {
                const auto orientation = static_cast<Orientation>(o);
                function->AddFloat(orientation, std::make_shared<Float>(2, name + suffixes[o],
                                                                        CoreData::TimerFactory::Make(0, false)));
                auto recall = std::make_shared<AutoRecall>(name + suffixes[o], CoreData::TimerFactory::Make(0, false));
                function->AddAutoRecall(orientation, recall);
                outputs.Watch<int>(name + suffixes[o]);
            }
            moving.Watch<bool>(name + "_Moving");
        }
        joystick->Initialize();
        indicators.Watch<bool>("TZLR1_JS1DisableLED");
        indicators.Watch<unsigned char>("TZLR1_JS1_ActivePercent");
    }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<int>> raw = CoreData::LocalFactory::GetDatum<int>("TZLR1_JS1_2", false);
    std::shared_ptr<Joystick> joystick;
    WriteCounter outputs;
    WriteCounter moving;
    WriteCounter indicators;
};

void BM_RawAxisWrite(benchmark::State& state, bool unchanged)
{
    DualJoystick stick(static_cast<int>(state.range(0)));
    int value = 16384;
    stick.raw->Write(value);
    const std::size_t outputsBefore = stick.outputs.writes;
    const std::size_t movingBefore = stick.moving.writes;
    const std::size_t indicatorsBefore = stick.indicators.writes;
    const std::size_t allocationsBefore = allocations;
    for (auto _ : state) {
        if (!unchanged)
            value = value == 16384 ? 8192 : 16384; // 50 and 25 percent forward
        stick.raw->Write(value);
    }
    auto perWrite = [&](std::size_t count) {
        return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    };
    state.counters["output writes"] = perWrite(stick.outputs.writes - outputsBefore);
    state.counters["moving writes"] = perWrite(stick.moving.writes - movingBefore);
    state.counters["indicator writes"] = perWrite(stick.indicators.writes - indicatorsBefore);
    state.counters["allocs"] = perWrite(allocations - allocationsBefore);
    if (unchanged && (stick.moving.writes != movingBefore || stick.indicators.writes != indicatorsBefore))
        state.SkipWithError("an unchanged raw value changed a moving item or an indicator");
}
BENCHMARK_CAPTURE(BM_RawAxisWrite, changed, false)->Arg(1)->Arg(5)->Arg(20);
BENCHMARK_CAPTURE(BM_RawAxisWrite, unchanged, true)->Arg(1)->Arg(5)->Arg(20);

} // namespace

BENCHMARK_MAIN();
