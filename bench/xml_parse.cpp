// The cost of reading a configuration file: read, populate and the three passes of a
// file with a "ConfigInfo" section and N unknown top-level elements, against libxml2's
// bare parse (xmlReadMemory + xmlFreeDoc) of the same bytes in the same run. The
// counter "ratio" is the reader's time over the bare parse's (goal: at most 3).
#include "XML/ConfigParser.h"
#include "kit/Log.h"
#include "modules/SystemModuleList.h"

#include "support/LocalTestFactory.h"
#include "support/TempDir.h"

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
    factory.DeclareBoolDatum("FatalSystemError", false);
    kit::Log::SetSink([](int, const std::string&) {});
    coredata::test::TempDir dir;
    ConfigFilePath = dir.File("8350_Config.xml");
    const std::string text = ConfigurationOf(static_cast<int>(state.range(0)));
    coredata::test::WriteFile(ConfigFilePath, text);
    auto modules = std::make_shared<SystemModuleList>();

    Clock::duration reader{}, bare{};
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            XML::ConfigParser parser;
            benchmark::DoNotOptimize(parser.ParseFile(modules, nullptr));
        }
        const auto middle = Clock::now();
        xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bare.xml", nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
        bare += Clock::now() - middle;
        reader += middle - start;
    }
    kit::Log::SetSink(nullptr);
    state.counters["reader_us"] = benchmark::Counter(std::chrono::duration<double, std::micro>(reader).count(),
                                                     benchmark::Counter::kAvgIterations);
    state.counters["bare_us"] = benchmark::Counter(std::chrono::duration<double, std::micro>(bare).count(),
                                                   benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = std::chrono::duration<double>(reader).count() / std::chrono::duration<double>(bare).count();
}
BENCHMARK(BM_ReadConfiguration)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
