// The cost of reading a configuration file: read, populate and the three passes of a
// file with a "ConfigInfo" section and N unknown top-level elements, against libxml2's
// bare parse (xmlReadMemory + xmlFreeDoc) of the same bytes in the same run. The
// counter "ratio" is the reader's time over the bare parse's (goal: at most 3).
#include "XML/ConfigParser.h"
#include "app/ModuleItems.h"
#include "kit/Log.h"
#include "modules/SystemModuleList.h"

#include "support/LocalTestFactory.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "ReaderTiming.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string ConfigurationOf(int elements)
{
    std::string text = "<?xml version=\"1.0\"?>\n<HardwareConfig>\n  <ConfigInfo HW_Config=\"1204\" Revision=\"C\"/>\n";
    for (int i = 0; i < elements; ++i)
        text += "  <Unknown Number=\"" + std::to_string(i) + "\" Name=\"element " + std::to_string(i) + "\"/>\n";
    return text + "</HardwareConfig>\n";
}

void BM_ReadConfiguration(benchmark::State& state)
{
    coredata::test::LocalTestFactory factory;
    coredata::test::VirtualClock clock;
    factory.SeedExternalItems();
    factory.DeclareBoolDatum("FatalSystemError", false);
    // The module list makes the hub, whose items the start-up declares first.
    DeclareModuleItems();
    kit::Log::SetSink([](int, const std::string&) {});
    coredata::test::TempDir dir;
    coredata::bench::ReaderTiming timing;
    timing.path = dir.File("8350_Config.xml");
    const std::string text = ConfigurationOf(static_cast<int>(state.range(0)));
    coredata::test::WriteFile(timing.path, text);
    auto modules = std::make_shared<SystemModuleList>();

    for (auto _ : state) {
        timing.ReadOnce(text, modules, nullptr);
    }
    kit::Log::SetSink(nullptr);
    state.counters["reader_us"] = benchmark::Counter(std::chrono::duration<double, std::micro>(timing.reader).count(),
                                                     benchmark::Counter::kAvgIterations);
    state.counters["bare_us"] = benchmark::Counter(std::chrono::duration<double, std::micro>(timing.bare).count(),
                                                   benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = timing.Ratio();
}
BENCHMARK(BM_ReadConfiguration)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
