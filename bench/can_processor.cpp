// The read loop of the can0 message processor: frames per second through
// CANMessageProcessor with 10, 100 and 300 mappings of which one takes the frame and
// decodes it into eight data items, and the PDO decode on its own. The counter
// "x_1Mbit" is the rate as a multiple of the worst-case frame rate of a 1 Mbit/s bus
// (7,407 standard frames with eight data bytes per second).

#include "CAN/CANMessageProcessor.h"
#include "RepeatingBus.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/PDO_MessageMapping.h"
#include "CoreData/LocalFactory.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const double FullBusFramesPerSecond = 7407.0;
const std::uint32_t ClaimedId = 0x181;

// A receive PDO of eight 8-bit data items.
std::shared_ptr<PDO_MessageMapping> DecodingPdo(std::uint32_t id, std::vector<std::shared_ptr<CoreData::Datum<int>>>& items)
{
    auto pdo = std::make_shared<PDO_MessageMapping>(static_cast<int>(id), 0);
    for (int i = 0; i < 8; ++i) {
        auto item = CoreData::LocalFactory::GetDatum<int>("BenchItem" + std::to_string(i), false);
        items.push_back(item);
        pdo->ConnectValue(ConcreteMappedDatum<int>::Create(item, 8));
    }
    return pdo;
}

void SetRate(benchmark::State& state, std::uint64_t frames)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["x_1Mbit"] =
        benchmark::Counter(static_cast<double>(frames) / FullBusFramesPerSecond, benchmark::Counter::kIsRate);
}

void BM_ProcessorReadLoop(benchmark::State& state)
{
    const int mappings = static_cast<int>(state.range(0));
    auto bus = std::make_shared<RepeatingBus>();
    bus->next.m_Id = ClaimedId;
    CANMessageProcessor processor(bus);
    std::vector<std::shared_ptr<CoreData::Datum<int>>> items;
    // The others listen to other identifiers; the one that takes the frame comes last.
    for (int i = 1; i < mappings; ++i)
        processor.AddMapping(std::make_shared<PDO_MessageMapping>(0x200 + i, 0));
    processor.AddMapping(DecodingPdo(ClaimedId, items));

    const std::uint64_t batch = 1000;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        bus->remaining = batch;
        bus->OnReady();
        frames += batch;
    }
    benchmark::DoNotOptimize(items.front()->Read());
    SetRate(state, frames);
}
BENCHMARK(BM_ProcessorReadLoop)->Arg(10)->Arg(100)->Arg(300);

void BM_PdoDecodeIntoEightItems(benchmark::State& state)
{
    std::vector<std::shared_ptr<CoreData::Datum<int>>> items;
    auto pdo = DecodingPdo(ClaimedId, items);
    CanMessage frame;
    frame.m_Id = ClaimedId;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        ++frame.m_Data[7];
        pdo->HandleMessage(frame);
        ++frames;
    }
    benchmark::DoNotOptimize(items.back()->Read());
    SetRate(state, frames);
}
BENCHMARK(BM_PdoDecodeIntoEightItems);

} // namespace

BENCHMARK_MAIN();
