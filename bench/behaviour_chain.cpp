// Cost of one module-input write that ripples through ten chained logic blocks to a
// header-bar warning in the data store, with and without the store's echo, and of
// the unchanged write that the first block's write cache stops.
#include "CountingAllocator.h"

#include "behaviours/And.h"
#include "behaviours/HeaderBar.h"
#include "behaviours/Or.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;

// Ten gates that alternate AND on odd n and OR on even n.
constexpr int Blocks = 10;

// "Hub_IN1" -> AND1 -> OR2 -> AND3 -> ... -> OR10 -> "XMLWarning_1".
struct Chain {
    explicit Chain(LocalTestFactory::Echo echo) : factory(echo)
    {
        factory.SeedExternalItems();
        // previous always names the item that the next stage is wired to: after n = 1 it is
        // XML_AND1, after n = 2 it is XML_OR2.
        std::string previous = "Hub_IN1";
        for (int n = 1; n <= Blocks; ++n) {
            std::shared_ptr<MultiInputGate> gate;
            if (n % 2 == 1)
                gate = std::make_shared<And>(static_cast<std::uint8_t>(n));
            else
                gate = std::make_shared<Or>(static_cast<std::uint8_t>(n));
            gate->AddInput(previous, true);
            previous = (n % 2 == 1 ? "XML_AND" : "XML_OR") + std::to_string(n);
            gates.push_back(gate);
        }
        // The header bar takes the last gate's item, XML_OR10, as its input.
        warning.AddInput(previous, true);
    }

    // Declared before input, gates and warning, so it is constructed first.
    LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<bool>> input = CoreData::LocalFactory::GetDatum<bool>("Hub_IN1", false);
    std::vector<std::shared_ptr<MultiInputGate>> gates;
    // HeaderBar 1 is the end of the chain; its writes are counted through XMLWarning_1.
    HeaderBar warning{1};
};

void BM_ChainWrite(benchmark::State& state, LocalTestFactory::Echo echo, bool unchanged)
{
    Chain chain(echo);
    bool value = true;
    // One untimed write settles the chain at true, so the warning's write count starts from a
    // stable baseline.
    chain.input->Write(value);
    const std::size_t warningWrites = chain.factory.WriteCount("XMLWarning_1");
    const std::size_t before = allocations;
    for (auto _ : state) {
        // Toggling makes every write a change; in the unchanged case every write repeats true, and
        // the first block's cache should stop it.
        if (!unchanged)
            value = !value;
        chain.input->Write(value);
    }
    state.counters["allocs/write"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
    // A changed run must reach the warning once per iteration, so 1000 iterations give 1000
    // writes; an unchanged run must reach it zero times, otherwise the run is marked as an error.
    const std::size_t reached = chain.factory.WriteCount("XMLWarning_1") - warningWrites;
    if (unchanged && reached != 0)
        state.SkipWithError("an unchanged input reached the warning");
    if (!unchanged && reached != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a changed input did not reach the warning");
}
// Four cases: changed or unchanged input, each with the store's echo off and with it Immediate.
BENCHMARK_CAPTURE(BM_ChainWrite, changed_echo_off, LocalTestFactory::Echo::Off, false);
BENCHMARK_CAPTURE(BM_ChainWrite, changed_echo_on, LocalTestFactory::Echo::Immediate, false);
BENCHMARK_CAPTURE(BM_ChainWrite, unchanged_echo_off, LocalTestFactory::Echo::Off, true);
BENCHMARK_CAPTURE(BM_ChainWrite, unchanged_echo_on, LocalTestFactory::Echo::Immediate, true);

} // namespace

BENCHMARK_MAIN();
