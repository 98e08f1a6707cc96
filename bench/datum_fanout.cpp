// Cost of one write to a local data item as its handle count grows, and of the
// equal-value write that a write-cached wrapper drops.
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using CoreData::Datum;
using CoreData::LocalDatum;
using CoreData::LocalFactory;

int handlerRuns = 0;

void CountRun(Datum<int>&, const int&) { ++handlerRuns; }

std::vector<std::shared_ptr<LocalDatum<int>>> Handles(const std::string& name, int count)
{
    std::vector<std::shared_ptr<LocalDatum<int>>> handles;
    for (int i = 0; i < count; ++i) {
        handles.push_back(LocalFactory::GetDatum<int>(name, false));
        handles.back()->changed = CountRun;
    }
    return handles;
}

void ReportAllocations(benchmark::State& state, std::size_t before)
{
    state.counters["allocs/write"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

// ns per Write of an int through one of n handles, each with a handler.
void BM_LocalWrite(benchmark::State& state)
{
    auto handles = Handles("Fanout" + std::to_string(state.range(0)), static_cast<int>(state.range(0)));
    auto& writer = *handles.front();
    int value = 0;
    const std::size_t before = allocations;
    for (auto _ : state)
        writer.Write(++value);
    ReportAllocations(state, before);
    benchmark::DoNotOptimize(handlerRuns);
}
BENCHMARK(BM_LocalWrite)->Arg(1)->Arg(8)->Arg(32);

// A write-cached wrapper over one of eight handles: changed values pass through
// and notify all eight; equal values stop at the cache.
void BM_WriteCached(benchmark::State& state, bool equal)
{
    const std::string name = equal ? "CachedEqual" : "CachedChanged";
    auto handles = Handles(name, 7);
    auto wrapper = CoreData::WriteCachedDatum<int>::GetLocal(name);
    wrapper->changed = CountRun;
    int value = 1;
    wrapper->Write(value);
    const std::size_t before = allocations;
    for (auto _ : state) {
        if (!equal)
            ++value;
        wrapper->Write(value);
    }
    ReportAllocations(state, before);
    benchmark::DoNotOptimize(handlerRuns);
}
BENCHMARK_CAPTURE(BM_WriteCached, changed_8_handles, false);
BENCHMARK_CAPTURE(BM_WriteCached, equal_8_handles, true);

} // namespace

BENCHMARK_MAIN();
