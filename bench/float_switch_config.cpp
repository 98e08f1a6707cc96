// The cost of reading the plough side of a configuration: floats and auto-recalls on
// joystick directions and switch halves, their output groups, and the switches. Each
// float and recall registers its name with the display's adjustable-time lists, and a
// momentary switch half adds itself to "MomentarySwitches": the counters show whether
// those whole-list rewrites make the read grow faster than the file. Files: the two
// sample configurations, and a generated one of n TZLR modules, each with 5 joysticks x
// (main + 3 alternate functions) x 4 directions carrying a valve output, a float with
// power outputs and an auto-recall, and 5 momentary switches with a float and a recall
// on each half (4 modules: 20 switches). Counters: the reader's time, libxml2's bare
// parse of the same bytes and their ratio, the timers made, and the data-store
// declarations, gets and writes per read.
#include "XML/ConfigParser.h"
#include "app/ModuleItems.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "kit/Log.h"
#include "modules/SystemModuleList.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "CountingFactory.h"

#include "ReaderTiming.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using coredata::bench::CountingFactory;

std::string Num(int n) { return std::to_string(n); }

std::string Sample(const char* name)
{
    std::ifstream in(std::string(COREDATA_SOURCE_DIR "/XML/samples/") + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const Directions[] = {"Forward", "Backward", "Left", "Right"};

std::string FloatAndRecall(const std::string& name, int module, int output)
{
    return "<Float Name=\"" + name + "F\" Type=\"Power\"><PowerOutputs><ValveOutput Part=\"20-Port\" Module=\"" +
           Num(module) + "\" Output=\"" + Num(output) + "\"/></PowerOutputs></Float><AutoRecall Name=\"" + name +
           "R\"/>";
}

std::string Generated(int modules)
{
    std::string text = "<?xml version=\"1.0\"?>\n<HardwareConfig><Modules>\n";
    for (int module = 1; module <= modules; ++module) {
        text += "  <TZLR Module=\"" + Num(module) + "\">\n";
        for (int joystick = 1; joystick <= 5; ++joystick) {
            text += "    <Joystick Number=\"" + Num(joystick) + "\" Type=\"Dual\">\n";
            for (int function = 0; function <= 3; ++function) {
                const std::string element = function == 0 ? "MainFunction" : "AltFunction";
                text += "      <" + element + (function ? " Number=\"" + Num(function) + "\"" : "") + " Name=\"M" +
                        Num(module) + "J" + Num(joystick) + "F" + Num(function) + "\">\n";
                for (int d = 0; d < 4; ++d) {
                    const std::string name = "M" + Num(module) + "J" + Num(joystick) + "F" + Num(function) + "D" + Num(d);
                    const int output = (joystick * 16 + function * 4 + d) % 20 + 1;
                    text += std::string("        <") + Directions[d] + " Name=\"" + name + "\"><ValveOutput Part=\"20-Port\" Module=\"" +
                            Num(module) + "\" Output=\"" + Num(output) + "\"/>" + FloatAndRecall(name, module, output % 20 + 1) +
                            "</" + Directions[d] + ">\n";
                }
                text += "      </" + element + ">\n";
            }
            text += "    </Joystick>\n";
        }
        for (int sw = 1; sw <= 5; ++sw) {
            const std::string name = "M" + Num(module) + "S" + Num(sw);
            text += "    <Switch Number=\"" + Num(sw) + "\" Type=\"(ON)-OFF-(ON)\">";
            text += "<Forward Name=\"" + name + "U\">" + FloatAndRecall(name + "U", module, sw) + "</Forward>";
            text += "<Backward Name=\"" + name + "D\">" + FloatAndRecall(name + "D", module, sw + 5) + "</Backward></Switch>\n";
        }
        text += "  </TZLR>\n";
    }
    return text + "</Modules></HardwareConfig>\n";
}

void Measure(benchmark::State& state, const std::string& text)
{
    CountingFactory factory;
    coredata::test::VirtualClock clock;
    factory.SeedExternalItems();
    factory.DeclareBoolDatum("FatalSystemError", false);
    DeclareModuleItems();
    kit::Log::SetSink([](int, const std::string&) {});
    coredata::test::TempDir dir;
    coredata::bench::ReaderTiming timing;
    timing.path = dir.File("8350_Config.xml");
    coredata::test::WriteFile(timing.path, text);

    std::size_t declares = 0, gets = 0, writes = 0, timers = 0, behaviourCount = 0;
    for (auto _ : state) {
        timing.services.autoRecalls = std::make_shared<TimedBehaviorUpdater<AutoRecall>>();
        timing.services.floats = std::make_shared<TimedBehaviorUpdater<Float>>();
        auto modules = std::make_shared<SystemModuleList>();
        auto behaviours = std::make_shared<SystemBehaviorList>();
        const std::size_t declared = factory.declares, got = factory.gets, written = factory.WriteCount();
        const int timersBefore = clock.LiveTimers();
        timing.ReadOnce(text, modules, behaviours);
        declares += factory.declares - declared;
        gets += factory.gets - got;
        writes += factory.WriteCount() - written;
        timers += static_cast<std::size_t>(clock.LiveTimers() - timersBefore);
        behaviourCount = behaviours->Size();
    }
    timing.services = XML::ParseContext();
    kit::Log::SetSink(nullptr);
    const auto average = [](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
    state.counters["reader_ms"] = average(std::chrono::duration<double, std::milli>(timing.reader).count());
    state.counters["bare_ms"] = average(std::chrono::duration<double, std::milli>(timing.bare).count());
    state.counters["ratio"] = timing.Ratio();
    state.counters["timers"] = average(static_cast<double>(timers));
    state.counters["declares"] = average(static_cast<double>(declares));
    state.counters["gets"] = average(static_cast<double>(gets));
    state.counters["writes"] = average(static_cast<double>(writes));
    state.counters["behaviours"] = static_cast<double>(behaviourCount);
}

void BM_SystemSample(benchmark::State& state) { Measure(state, Sample("system.xml")); }
BENCHMARK(BM_SystemSample)->Unit(benchmark::kMillisecond);

void BM_ModulesSample(benchmark::State& state) { Measure(state, Sample("modules.xml")); }
BENCHMARK(BM_ModulesSample)->Unit(benchmark::kMillisecond);

void BM_GeneratedPlough(benchmark::State& state) { Measure(state, Generated(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_GeneratedPlough)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
