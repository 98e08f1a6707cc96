// The can0 read loop with the node mappings of a full truck: frames per second through
// CANMessageProcessor with 30 CANOpenMapping objects of 4 receive PDOs each, of which
// one PDO claims every frame and decodes it into eight data items, with the heap
// allocations per frame; and the cost of 30 idle mappings ticking every 100 ms, as
// the share of one core they take ("core_share", goal below 0.01). The counter
// "x_1Mbit" is the frame rate as a multiple of the worst-case frame rate of a
// 1 Mbit/s bus (7,407 standard frames with eight data bytes per second).

#include "app/DeviceManager.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include "CountingAllocator.h"
#include "FrameRate.h"
#include "RepeatingBus.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const int Nodes = 30;
const int FirstNode = 21;
const unsigned Part = 57203;

// 30 registered nodes, each with a node mapping of four receive PDOs of eight 8-bit
// items, all heard and configured (their lists hold no SDOs).
struct Truck {
    Truck()
    {
        factory.SeedExternalItems();
        CoreData::RegisteredDeviceList list;
        for (int i = 0; i < Nodes; ++i) {
            CoreData::RegisteredDevice device;
            device.PartNumber = Part;
            device.ModuleNumber = static_cast<unsigned>(i + 1);
            device.NodeID = static_cast<unsigned>(FirstNode + i);
            device.Status |= 1; // heartbeat present
            list.push_back(device);
        }
        auto item = CoreData::LocalFactory::GetDatum<CoreData::RegisteredDeviceList>("BenchDevices", false);
        item->Write(list);
        devices = std::make_shared<DeviceManager>(item, CoreData::TimerFactory::Make(100, true));
        for (int i = 0; i < Nodes; ++i) {
            auto mapping = std::make_shared<CANOpenMapping>(Part, FirstNode + i, true, devices, false,
                                                            CoreData::TimerFactory::Make(500, false));
            mapping->ClearSequences();
            for (int p = 0; p < 4; ++p) {
                auto pdo = mapping->AddReceivePDO(false);
                for (int b = 0; b < 8; ++b) {
                    auto datum = CoreData::LocalFactory::GetDatum<int>(
                        "BenchNode" + std::to_string(i) + "_" + std::to_string(p) + "_" + std::to_string(b), false);
                    items.push_back(datum);
                    pdo->ConnectValue(ConcreteMappedDatum<int>::Create(datum, 8));
                }
            }
            mappings.push_back(mapping);
        }
    }

    coredata::test::VirtualClock clock;
    coredata::test::LocalTestFactory factory;
    std::shared_ptr<DeviceManager> devices;
    std::vector<std::shared_ptr<CANOpenMapping>> mappings;
    std::vector<std::shared_ptr<CoreData::Datum<int>>> items;
};

void BM_ThirtyNodeMappingsReadLoop(benchmark::State& state)
{
    Truck truck;
    auto bus = std::make_shared<RepeatingBus>();
    // The last PDO of the last node: every mapping looks at the frame first.
    bus->next.m_Id = 0x480 + FirstNode + Nodes - 1;
    CANMessageProcessor processor(bus);
    for (const auto& mapping : truck.mappings)
        processor.AddMapping(mapping);

    ReadInBatches(state, *bus, allocations);
    benchmark::DoNotOptimize(truck.items.back()->Read());
}
BENCHMARK(BM_ThirtyNodeMappingsReadLoop);

// One iteration is one second of ticks of 30 idle mappings (ten 100 ms ticks each),
// so the time per iteration over one second is the share of a core they take.
void BM_ThirtyIdleMappingsTickOneSecond(benchmark::State& state)
{
    Truck truck;
    for (const auto& mapping : truck.mappings)
        mapping->SetTimer(CoreData::TimerFactory::Make(100, true));
    // Each node's heartbeat, every 500 ms.
    std::vector<CanMessage> heartbeats;
    for (const auto& mapping : truck.mappings) {
        CanMessage heartbeat;
        heartbeat.m_Id = 0x700 + static_cast<std::uint32_t>(mapping->GetNodeId());
        heartbeat.m_Data[0] = 0x05;
        heartbeats.push_back(heartbeat);
    }
    std::int64_t seconds = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < 10; ++tick) {
            if (tick % 5 == 0)
                for (std::size_t i = 0; i < heartbeats.size(); ++i)
                    truck.mappings[i]->HandleMessage(heartbeats[i]);
            for (const auto& mapping : truck.mappings)
                mapping->TimeOut();
        }
        ++seconds;
    }
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate |
                                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThirtyIdleMappingsTickOneSecond);

} // namespace

BENCHMARK_MAIN();
