#pragma once

// The frame-rate counters of the bus benchmarks: frames per second as items, the heap
// allocations per frame and "x_1Mbit", the rate as a multiple of the worst-case frame
// rate of a 1 Mbit/s bus (7,407 standard frames with eight data bytes per second).
#include "RepeatingBus.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>

namespace {

const double FullBusFramesPerSecond = 7407.0;

// `allocationsSince` is the allocation count of CountingAllocator.h when the timed loop began.
inline void SetFrameCounters(benchmark::State& state, std::uint64_t frames, std::size_t allocationCount,
                             std::size_t allocationsSince)
{
    state.counters["allocations_per_frame"] =
        frames ? static_cast<double>(allocationCount - allocationsSince) / static_cast<double>(frames) : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["x_1Mbit"] =
        benchmark::Counter(static_cast<double>(frames) / FullBusFramesPerSecond, benchmark::Counter::kIsRate);
}

// The read loop of a processor on the bus, 1000 frames per iteration after one batch
// that warms it up, with the counters above. `allocationCount` is CountingAllocator.h's count.
inline void ReadInBatches(benchmark::State& state, RepeatingBus& bus, const std::size_t& allocationCount)
{
    const std::uint64_t batch = 1000;
    std::uint64_t frames = 0;
    bus.remaining = batch;
    bus.OnReady();
    const std::size_t before = allocationCount;
    for (auto _ : state) {
        bus.remaining = batch;
        bus.OnReady();
        frames += batch;
    }
    SetFrameCounters(state, frames, allocationCount, before);
}

} // namespace
