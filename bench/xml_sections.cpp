// The cost of reading the sections that bind hardware: a generated file with, per
// unit, 4 twenty-port modules whose 80 inputs each switch a port and feed a gate, and
// 200 gates (100 And, 60 Or, 20 Not, 20 Splitter) fed by 600 logic inputs in all; run
// at 1, 2, 5 and 10 units. Counters: the reader's time over libxml2's bare parse of the same
// bytes ("ratio"), the data-store declarations, gets and writes per read, and the share
// of the time spent registering outputs in the per-kind output lists ("outputs_us",
// measured by reading the same file with the valve outputs left out).
#include "XML/ConfigParser.h"
#include "app/ModuleItems.h"
#include "behaviours/SystemBehaviorList.h"
#include "kit/Log.h"
#include "modules/SystemModuleList.h"
#include "support/LocalTestFactory.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "CountingFactory.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

using coredata::bench::CountingFactory;

std::string Num(int n) { return std::to_string(n); }

// Per unit: 4 twenty-port modules whose 80 inputs each feed And gate 0..79 and switch a
// port; And 0..79 feed Or 0..59, the Ors feed Not 0..19, each Not feeds Splitter 0..19,
// and each splitter feeds 18 of the leaf And gates 80..99: 600 logic inputs, no loop.
// Gate numbers are 0 to 255, so the units share their numbers: at 10 units every
// logic input feeds the 10 gates of its number.
std::string ConfigurationOf(int units, bool valves)
{
    std::string modules, logic;
    for (int unit = 0; unit < units; ++unit) {
        for (int m = 1; m <= 4; ++m) {
            const int module = unit * 4 + m;
            modules += "  <TwentyPort Module=\"" + Num(module) + "\" Name=\"Valves " + Num(module) + "\">\n";
            for (int port = 1; port <= 20; ++port) {
                modules += "    <Input Number=\"" + Num(port) + "\" Type=\"State\"><AndInput Number=\"" +
                           Num((m - 1) * 20 + port - 1) + "\"/>";
                if (valves)
                    modules += "<ValveOutput Part=\"20-Port\" Module=\"" + Num(module) + "\" Output=\"" + Num(port) +
                               "\" Name=\"Port " + Num(module) + "." + Num(port) + "\"/>";
                modules += "</Input>\n";
            }
            modules += "  </TwentyPort>\n";
        }
        auto block = [&](const char* kind, int number, const std::string& consumers) {
            logic += std::string("  <") + kind + " Number=\"" + Num(number) + "\">" + consumers + "</" + kind + ">\n";
        };
        for (int i = 0; i < 80; ++i)
            block("And", i, "<OrInput Number=\"" + Num(i % 60) + "\"/>");
        for (int i = 80; i < 100; ++i)
            block("And", i, "");
        for (int i = 0; i < 60; ++i)
            block("Or", i, "<NotInput Number=\"" + Num(i % 20) + "\"/>");
        for (int i = 0; i < 20; ++i)
            block("Not", i, "<SplitterInput Number=\"" + Num(i) + "\"/>");
        for (int i = 0; i < 20; ++i) {
            std::string consumers;
            for (int k = 0; k < 18; ++k)
                consumers += "<AndInput Number=\"" + Num(80 + (i + k) % 20) + "\"/>";
            block("Splitter", i, consumers);
        }
    }
    return "<?xml version=\"1.0\"?>\n<HardwareConfig>\n<Modules>\n" + modules + "</Modules>\n<Logic>\n" + logic +
           "</Logic>\n</HardwareConfig>\n";
}

// One read of the file at the path on fresh lists; their in-process items go with them.
void ReadOnce(const std::string& path)
{
    auto modules = std::make_shared<SystemModuleList>();
    auto behaviours = std::make_shared<SystemBehaviorList>();
    XML::ConfigParser parser({});
    benchmark::DoNotOptimize(parser.ParseFile(path, modules, behaviours));
}

void BM_ReadBindingSections(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    CountingFactory factory;
    coredata::test::VirtualClock clock;
    factory.SeedExternalItems();
    factory.DeclareBoolDatum("FatalSystemError", false);
    DeclareModuleItems();
    kit::Log::SetSink([](int, const std::string&) {});
    coredata::test::TempDir dir;
    const std::string text = ConfigurationOf(units, true);
    const std::string withoutValves = ConfigurationOf(units, false);
    const std::string full = dir.File("full.xml");
    const std::string bare = dir.File("without-valves.xml");
    coredata::test::WriteFile(full, text);
    coredata::test::WriteFile(bare, withoutValves);

    Clock::duration reader{}, parse{}, noValves{};
    std::size_t declares = 0, gets = 0, writes = 0;
    for (auto _ : state) {
        const std::size_t declared = factory.declares, got = factory.gets, written = factory.WriteCount();
        const auto start = Clock::now();
        ReadOnce(full);
        const auto read = Clock::now();
        declares += factory.declares - declared;
        gets += factory.gets - got;
        writes += factory.WriteCount() - written;
        xmlDoc* document = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bare.xml", nullptr, 0);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
        const auto parsed = Clock::now();
        ReadOnce(bare);
        noValves += Clock::now() - parsed;
        reader += read - start;
        parse += parsed - read;
    }
    kit::Log::SetSink(nullptr);
    const auto average = [](Clock::duration d) {
        return benchmark::Counter(std::chrono::duration<double, std::micro>(d).count(), benchmark::Counter::kAvgIterations);
    };
    state.counters["reader_us"] = average(reader);
    state.counters["bare_us"] = average(parse);
    state.counters["outputs_us"] = average(reader - noValves);
    state.counters["ratio"] = std::chrono::duration<double>(reader).count() / std::chrono::duration<double>(parse).count();
    state.counters["declares"] = benchmark::Counter(static_cast<double>(declares), benchmark::Counter::kAvgIterations);
    state.counters["gets"] = benchmark::Counter(static_cast<double>(gets), benchmark::Counter::kAvgIterations);
    state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadBindingSections)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
