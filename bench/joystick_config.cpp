// The cost of reading the joystick part of a configuration file: read, populate, the
// module and behaviour passes and the link pass, in which every joystick input element
// walks the behaviour list once. Two files: the sample truck's "TZLR" element (two
// joysticks) and a generated one with 2 TZLR modules x 5 joysticks x (main + 3
// alternate functions) x 4 movements and 300 input elements on the hub's inputs. The
// counters: the reader's time, libxml2's bare parse of the same bytes (xmlReadMemory +
// xmlFreeDoc) and their ratio, and the behaviour visits of the link pass (inputs x
// behaviours in the list).
#include "XML/ConfigParser.h"
#include "app/ModuleItems.h"
#include "behaviours/SystemBehaviorList.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"
#include "modules/SystemModuleList.h"

#include "support/LocalTestFactory.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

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

// The sample truck's "TZLR" element without floats, auto-recalls and switches.
std::string SampleTZLR()
{
    std::ifstream in(COREDATA_SOURCE_DIR "/tests/XML/tzlr-sample.xml");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const Directions[] = {"Forward", "Backward", "Left", "Right"};

std::string Function(const std::string& element, int number, int module, int joystick)
{
    std::string text = "        <" + element + (number ? " Number=\"" + std::to_string(number) + "\"" : "") + ">\n";
    for (int d = 0; d < 4; ++d) {
        const int output = (joystick * 16 + number * 4 + d) % 20 + 1;
        text += std::string("          <") + Directions[d] + "><ValveOutput Part=\"20-Port\" Module=\"" +
                std::to_string(module) + "\" Output=\"" + std::to_string(output) + "\"/></" + Directions[d] + ">\n";
    }
    return text + "        </" + element + ">\n";
}

std::string GeneratedConfiguration(int inputs)
{
    std::string text = "<?xml version=\"1.0\"?>\n<HardwareConfig><Modules>\n  <Hub>\n";
    const char* const kinds[] = {"FunctionLimit", "JoystickOverride", "FloatCancel", "JoystickEnable"};
    for (int i = 0; i < inputs; ++i)
        text += "    <Input Number=\"" + std::to_string(i % 3 + 1) + "\" Type=\"State\"><" + kinds[i % 4] +
                " Part=\"TZLR\" Module=\"" + std::to_string(i % 2 + 1) + "\" Joystick=\"" + std::to_string(i % 5 + 1) +
                "\" Function=\"" + std::to_string(i % 4) + "\" Direction=\"" + Directions[i % 4] + "\"/></Input>\n";
    text += "  </Hub>\n";
    for (int module = 1; module <= 2; ++module) {
        text += "  <TZLR Module=\"" + std::to_string(module) + "\">\n";
        for (int joystick = 1; joystick <= 5; ++joystick) {
            text += "    <Joystick Number=\"" + std::to_string(joystick) + "\" Type=\"Dual\">\n";
            text += Function("MainFunction", 0, module, joystick);
            for (int alternate = 1; alternate <= 3; ++alternate)
                text += Function("AltFunction", alternate, module, joystick);
            text += "    </Joystick>\n";
        }
        text += "  </TZLR>\n";
    }
    return text + "</Modules></HardwareConfig>\n";
}

void Measure(benchmark::State& state, const std::string& text, int inputs)
{
    coredata::test::LocalTestFactory factory;
    coredata::test::VirtualClock clock;
    factory.SeedExternalItems();
    factory.DeclareBoolDatum("FatalSystemError", false);
    DeclareModuleItems();
    kit::Log::SetSink([](int, const std::string&) {});
    coredata::test::TempDir dir;
    coredata::bench::ReaderTiming timing;
    timing.path = dir.File("8350_Config.xml");
    coredata::test::WriteFile(timing.path, text);

    std::size_t behaviourCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CoreData::LocalFactory::ResetAll();
        auto modules = std::make_shared<SystemModuleList>();
        auto behaviours = std::make_shared<SystemBehaviorList>();
        state.ResumeTiming();
        timing.ReadOnce(text, modules, behaviours);
        behaviourCount = behaviours->Size();
        state.PauseTiming();
        behaviours.reset();
        modules.reset();
        state.ResumeTiming();
    }
    kit::Log::SetSink(nullptr);
    state.counters["reader_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(timing.reader).count(),
                                                     benchmark::Counter::kAvgIterations);
    state.counters["bare_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(timing.bare).count(),
                                                   benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = timing.Ratio();
    state.counters["behaviours"] = static_cast<double>(behaviourCount);
    state.counters["visits"] = static_cast<double>(inputs) * static_cast<double>(behaviourCount);
}

void BM_SampleTZLR(benchmark::State& state) { Measure(state, SampleTZLR(), 1); }
BENCHMARK(BM_SampleTZLR)->Unit(benchmark::kMillisecond);

void BM_GeneratedJoysticks(benchmark::State& state)
{
    const int inputs = static_cast<int>(state.range(0));
    Measure(state, GeneratedConfiguration(inputs), inputs);
}
BENCHMARK(BM_GeneratedJoysticks)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
