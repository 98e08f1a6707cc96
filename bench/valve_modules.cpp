// The valve and hub modules on can0: frames per second through CANMessageProcessor for
// the decode of the 20-port module's first receive PDO (three feedback counts and six
// inputs) and of the hub's third receive PDO (references, status bits, camera power),
// and for the encode of the 20-port module's fifth transmit PDO (a port's command
// changes, the port value is recomputed and the PDO goes out at once), each with the
// heap allocations per frame. The counter "x_1Mbit" is the frame rate as a multiple of
// the worst-case frame rate of a 1 Mbit/s bus (7,407 standard frames with eight data
// bytes per second); the goal is 20 or more.
//
// Then the load the monitors put on the data store: every module's monitor on, the
// 20-port module's three feedback counts changing at 20 Hz, one second of virtual time
// per iteration. "store_writes_per_s" is the data-store writes of one such second (the
// figure to set against the store's raw write rate); "core_share" is the share of one
// core that second takes in this process.

#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/Timestamped.h"
#include "CoreData/RegisteredDevices/GenericDevice.h"
#include "CoreData/TimerFactory.h"
#include "modules/AddValidOutput.h"
#include "modules/DirectModule.h"
#include "modules/HubModule.h"
#include "modules/OutputUsage.h"
#include "modules/RX27InputModule.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include "CountingAllocator.h"
#include "FrameRate.h"
#include "RepeatingBus.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const unsigned TwentyPort = 57203;
const unsigned TenPort = 3306417;
const unsigned Direct = 57241;
const unsigned Hub = 3324476;
const unsigned RX27 = 3302659;

const int TwentyPortNode = 9;
const int HubNode = 6;

// The five module kinds of the valve/input family, each registered at its node with
// firmware 20, heard and operational after one second of virtual time; port 18 of the
// 20-port module driven by "Operation_Aux" (0..100) while "FullSystemActive" is true.
struct Truck {
    Truck()
    {
        factory.SeedExternalItems();
        DeclareModuleItems();
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress"})
            factory.Declare<bool>(name, false);
        factory.Declare<int>("ResetNode", 0);
        command = factory.Declare<int>("Operation_Aux", 0);

        const struct {
            unsigned part;
            int node;
        } nodes[] = {{TwentyPort, TwentyPortNode}, {TenPort, 15}, {Direct, 13}, {Hub, HubNode}, {RX27, 14}};
        CoreData::RegisteredDeviceList list;
        for (const auto& node : nodes) {
            CoreData::RegisteredDevice record;
            record.PartNumber = node.part;
            record.ModuleNumber = 1;
            record.NodeID = static_cast<unsigned>(node.node);
            record.SerialNumber = 1000 + static_cast<unsigned>(node.node);
            CoreData::GenericDevice device(record);
            device.SetFirmwareVersion(20);
            list.push_back(device.GetRegisteredDevice());
            heartbeatNodes.push_back(node.node);
        }
        auto item = factory.Get<CoreData::RegisteredDeviceList>("Devices");
        item->Write(list);
        devices = std::make_shared<DeviceManager>(item, CoreData::TimerFactory::Make(100, true));
        devices->EnablePublishing();

        twentyPort = std::make_shared<TwentyPortValveModule>(TwentyPort, 1);
        twentyPort->AddOutput(18, "Aux", OutputUsage_Joystick, "Operation_Aux", false);
        auto outputs = factory.Get<CoreData::ProportionalOutputMap>(OutputsItemName(OutputType_Joystick));
        CoreData::ProportionalOutputMap map = outputs->Read();
        map["Aux"] = {0, 100};
        outputs->Write(map);
        tenPort = std::make_shared<TenPortValveModule>(TenPort, 1);
        direct = std::make_shared<DirectModule>(1);
        hub = std::make_shared<HubModule>();
        rx27 = std::make_shared<RX27InputModule>(1);
        for (Module* module : std::initializer_list<Module*>{twentyPort.get(), tenPort.get(), direct.get(), hub.get(), rx27.get()}) {
            auto mapping = module->GetMapping(devices);
            mapping->m_Transmit.connect([this](const CanMessage& frame) {
                if (frame.m_Id == 0x240u + TwentyPortNode)
                    ++portFrames;
                return true;
            });
            mappings.push_back(mapping);
        }
        factory.Get<bool>("FullSystemActive")->Write(true);
        Run(1000);
    }
    ~Truck()
    {
        for (auto& mapping : mappings)
            mapping->m_Transmit.disconnect_all_slots();
    }

    // Time passes in 10 ms steps; every node's operational heartbeat arrives every 500 ms.
    void Run(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            clock.Advance(10);
            if (clock.NowMilliseconds() % 500 == 0)
                for (std::size_t i = 0; i < mappings.size(); ++i) {
                    CanMessage heartbeat;
                    heartbeat.m_Id = 0x700u + static_cast<unsigned>(heartbeatNodes[i]);
                    heartbeat.m_Data[0] = 0x05;
                    mappings[i]->HandleMessage(heartbeat);
                }
        }
    }

    coredata::test::VirtualClock clock;
    coredata::test::LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<int>> command;
    std::shared_ptr<DeviceManager> devices;
    std::shared_ptr<TwentyPortValveModule> twentyPort;
    std::shared_ptr<TenPortValveModule> tenPort;
    std::shared_ptr<DirectModule> direct;
    std::shared_ptr<HubModule> hub;
    std::shared_ptr<RX27InputModule> rx27;
    std::vector<std::shared_ptr<CANOpenMapping>> mappings;
    std::vector<int> heartbeatNodes;
    std::uint64_t portFrames = 0;
};

template <typename T>
T Local(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<T>(name, false)->Read();
}

// One receive PDO decoded through the read loop with every module's mapping on it; the
// last data byte counts up with each frame. `decoded` tells afterwards whether the frame
// reached its items.
void DecodeLoop(benchmark::State& state, std::uint32_t id, std::initializer_list<unsigned char> bytes,
                const std::function<bool()>& decoded)
{
    Truck truck;
    auto bus = std::make_shared<RepeatingBus>();
    bus->next.m_Id = id;
    bus->next.m_Length = 8;
    std::size_t i = 0;
    for (unsigned char byte : bytes)
        bus->next.m_Data[i++] = byte;
    CANMessageProcessor processor(bus);
    for (const auto& mapping : truck.mappings)
        processor.AddMapping(mapping);

    ReadInBatches(state, *bus, allocations);
    if (!decoded())
        state.SkipWithError("the frame was not decoded");
}

void BM_TwentyPortReceivePDO1Decode(benchmark::State& state)
{
    DecodeLoop(state, 0x180u + TwentyPortNode, {0x34, 0x12, 0x78, 0x56, 0x10, 0x00, 0x21, 0x00},
               [] { return Local<CoreData::Timestamped<int>>("20P1_FB2").value == 0x5678; });
}
BENCHMARK(BM_TwentyPortReceivePDO1Decode);

void BM_HubReceivePDO3Decode(benchmark::State& state)
{
    DecodeLoop(state, 0x380u + HubNode, {0x00, 0x80, 0x90, 0x01, 0x15, 0x00, 0x00, 0x40},
               [] { return Local<double>("Hub_5vRef") != 0.0; });
}
BENCHMARK(BM_HubReceivePDO3Decode);

// Port 18's command alternates between 40 and 60, once per tick of the 20-port mapping:
// each change sends transmit PDO 5 at once (a PDO goes out on change at most once per
// tick). The time includes the tick itself, which also sends transmit PDOs 1 to 4 every
// third tick, and the node's heartbeat every fifth; only the frames of PDO 5 are counted.
void BM_TwentyPortTransmitPDO5Encode(benchmark::State& state)
{
    Truck truck;
    auto& mapping = *truck.mappings[0];
    truck.command->Write(1);
    mapping.TimeOut();
    const std::uint64_t sentBefore = truck.portFrames;
    const std::size_t before = allocations;
    CanMessage heartbeat;
    heartbeat.m_Id = 0x700u + TwentyPortNode;
    heartbeat.m_Data[0] = 0x05;
    int value = 40;
    int tick = 0;
    for (auto _ : state) {
        truck.command->Write(value);
        value = 100 - value;
        if (++tick == 5) {
            mapping.HandleMessage(heartbeat);
            tick = 0;
        }
        mapping.TimeOut();
    }
    const std::uint64_t frames = truck.portFrames - sentBefore;
    if (frames != static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("a command change did not send transmit PDO 5 once");
    SetFrameCounters(state, frames, allocations, before);
}
BENCHMARK(BM_TwentyPortTransmitPDO5Encode);

// One iteration is one virtual second with every monitor on: the 20-port module's first
// receive PDO every 50 ms with all three feedback counts changing, the periodic
// transmit PDOs and the heartbeats.
void BM_MonitorsOnStoreWritesOneSecond(benchmark::State& state)
{
    Truck truck;
    truck.factory.Get<bool>("EnableDiagnostics")->Write(true);
    for (const char* name : {"Monitor20Port1", "Monitor10Port1", "MonitorWQE1", "MonitorHub", "MonitorRX271"})
        truck.factory.Get<bool>(name)->Write(true);
    truck.Run(1000);

    CanMessage feedback;
    feedback.m_Id = 0x180u + TwentyPortNode;
    feedback.m_Length = 8;
    unsigned count = 0;
    std::int64_t seconds = 0;
    const std::size_t writesBefore = truck.factory.WriteCount();
    for (auto _ : state) {
        for (int step = 0; step < 20; ++step) {
            ++count;
            for (int b = 0; b < 3; ++b) {
                const unsigned value = count * static_cast<unsigned>(b + 1);
                feedback.m_Data[2 * b] = static_cast<unsigned char>(value & 0xFF);
                feedback.m_Data[2 * b + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
            }
            truck.mappings[0]->HandleMessage(feedback);
            truck.Run(50);
        }
        ++seconds;
    }
    if (truck.factory.Get<int>("20P1_FB3")->Read() != static_cast<int>((count * 3) & 0xFFFF))
        state.SkipWithError("the monitor did not publish the feedback counts");
    state.counters["store_writes_per_s"] =
        seconds ? static_cast<double>(truck.factory.WriteCount() - writesBefore) / static_cast<double>(seconds) : 0.0;
    state.counters["core_share"] = benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate |
                                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonitorsOnStoreWritesOneSecond);

} // namespace

BENCHMARK_MAIN();
