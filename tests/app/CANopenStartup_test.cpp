// The CANopen start-up across processes: the data store, the persistence daemon on a
// copy of the demo store, the control program and simulated hub, operator interface
// and simulator nodes on the simulated can0, as the run command starts them.
#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/ICANBus.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/PairingInfoDatum.h"
#include "CoreData/TimerFactory.h"
#include "modules/LSS_SetupVisitor.h"
#include "modules/SystemModuleList.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <linux/can.h>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using kit::Interfaces::CAN::SimCanDevice;

// Frames of can0 as "id: b0 b1 ..." for the first two bytes.
struct Seen {
    unsigned id;
    unsigned char b0, b1;
};

class CANopenStartupProcess : public ::testing::Test {
protected:
    CANopenStartupProcess()
    {
        RunProcess({"mkdir", "-p", root + "/8350/etc"});
        const ProcessResult made = RunProcess({"/bin/sh", "-c", "sqlite3 \"$0\" < \"$1\"", root + "/8350/etc/config.db",
                                               std::string(COREDATA_SOURCE_DIR) + "/persistence/demo-store.sql"});
        if (made.exitStatus != 0)
            throw std::runtime_error("making the store: " + made.err);
        env = {{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", root},
               {"COREDATA_CAN0", "sim:can0"},           {"COREDATA_CAN1", "sim:can1"},
               {"COREDATA_CAN_SIM_DIR", canDir.Path()}, {"COREDATA_HALT_COMMAND", "true"}};
        // This process watches can0 too.
        setenv("COREDATA_CAN_SIM_DIR", canDir.Path().c_str(), 1);
        can0 = std::make_unique<SimCanDevice>("can0");
        unsetenv("COREDATA_CAN_SIM_DIR");
    }

    // Everything can0 carried since the last call is added to the record.
    void Collect()
    {
        can_frame frame{};
        while (can0->Read(frame) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame)
            seen.push_back({frame.can_id & CAN_EFF_MASK, frame.data[0], frame.data[1]});
    }
    bool Saw(unsigned id, unsigned char b0, unsigned char b1)
    {
        Collect();
        for (const Seen& s : seen)
            if (s.id == id && s.b0 == b0 && s.b1 == b1)
                return true;
        return false;
    }
    bool SawId(unsigned id)
    {
        Collect();
        for (const Seen& s : seen)
            if (s.id == id)
                return true;
        return false;
    }
    std::string Get(const std::string& type, const std::string& name) const
    {
        const ProcessResult r =
            RunProcess({BuiltProgram("tools/kelvquin/kelvquin"), "get", type, name}, {{"COREDATA_BUS_ADDRESS", bus.Address()}});
        std::string text = r.out;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return r.exitStatus == 0 ? text : "<error>";
    }

    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    TempDir logDir;
    TempDir canDir;
    DBusDaemon bus;
    Environment env;
    std::unique_ptr<SimCanDevice> can0;
    std::vector<Seen> seen;
};

TEST_F(CANopenStartupProcess, DefaultNodesAreResetConfiguredAndWatched)
{
    QuindeladProcess server{bus.Address()};
    HoarvendProcess hoarvend(root, env);

    BackgroundProcess nodes({BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "sim:can0"}, env);
    // The nodes are there once their boot-ups are heard.
    ASSERT_TRUE(WaitUntil([&] { return SawId(0x706) && SawId(0x710) && SawId(0x714); }));

    LogListener logs(logDir.File("trellidon.sock"));
    Environment programEnv = env;
    programEnv["COREDATA_LOG_SOCKET"] = logs.SocketPath();
    BackgroundProcess trellidon({BuiltProgram("app/Trellidon"), "--no-daemon"}, programEnv);
    ASSERT_TRUE(logs.WaitFor("started"));
    const auto start = std::chrono::steady_clock::now();

    // One reset per module of the list counting down from 60, then the holding node.
    for (unsigned char node : {60, 59, 58, 18})
        EXPECT_TRUE(WaitUntil([&] { return Saw(0x000, 0x81, node); }, std::chrono::seconds(5))) << int(node);
    // The hub is configured and started, and its process data flows both ways.
    EXPECT_TRUE(WaitUntil([&] { return Saw(0x000, 0x01, 6); }, std::chrono::seconds(12)));
    EXPECT_TRUE(WaitUntil([&] { return SawId(0x206); }, std::chrono::seconds(5)));
    EXPECT_TRUE(WaitUntil([&] { return Get("bool", "HubPresent") == "true"; }, std::chrono::seconds(12)));
    const auto limit = std::chrono::seconds(12) - (std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(WaitUntil([&] { return Get("bool", "CommStateValid") == "true"; },
                          std::chrono::duration_cast<std::chrono::milliseconds>(limit)));
    // The hub's supply PDO with the battery voltage, 400 counts (12.03 V), in bytes 6 and 7.
    can_frame supply{};
    supply.can_id = 0x286;
    supply.can_dlc = 8;
    supply.data[6] = 0x90;
    supply.data[7] = 0x01;
    EXPECT_TRUE(WaitUntil(
        [&] {
            can0->Write(supply);
            return std::atof(Get("double", "BatteryVoltage_V").c_str()) > 12.0;
        },
        std::chrono::seconds(10)))
        << Get("double", "BatteryVoltage_V");
    // The operator interface and the simulator are started at their ids too.
    EXPECT_TRUE(Saw(0x000, 0x01, 16));
    EXPECT_TRUE(Saw(0x000, 0x01, 20));
    EXPECT_FALSE(Saw(0x000, 0x81, 6)) << "the hub is never reset by NMT";
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
}

// The controller's side as a test program builds it: a module list with two 10-port
// valve modules, the LSS set-up over its own peer of the simulated can0, and the node
// simulator in its own process with two 10-port devices fresh from the factory. The
// controller's timers run on the virtual clock, which follows the real one.
class SimDeviceBus : public ICANBus {
public:
    explicit SimDeviceBus(SimCanDevice& device) : m_Device(device) {}
    bool Send(const CanMessage& frame) override
    {
        can_frame raw{};
        raw.can_id = frame.m_Id;
        raw.can_dlc = 8;
        std::memcpy(raw.data, frame.m_Data, 8);
        return m_Device.Write(raw);
    }
    bool Receive(CanMessage& frame) override
    {
        can_frame raw{};
        if (m_Device.Read(raw) != kit::Interfaces::CAN::ICanDevice::ReadResult::Frame)
            return false;
        frame = CanMessage();
        frame.m_Id = raw.can_id & CAN_EFF_MASK;
        std::memcpy(frame.m_Data, raw.data, 8);
        if ((raw.can_id & CAN_EFF_MASK) == 0x73C)
            bootUps60 = true;
        if ((raw.can_id & CAN_EFF_MASK) == 0x73B)
            bootUps59 = true;
        return true;
    }
    bool bootUps60 = false, bootUps59 = false;

private:
    SimCanDevice& m_Device;
};

TEST_F(CANopenStartupProcess, TwoFactoryDevicesArePairedAcrossProcesses)
{
    LocalTestFactory factory;
    factory.Declare<bool>("FatalSystemError", false);
    factory.SeedExternalItems();
    DeclareModuleItems();
    for (const char* name : {"Varkstell_PairingInfo", "WQE_PairingInfo", "RX27_PairingInfo", "TZLR_PairingInfo",
                             "TenPort_PairingInfo", "TwentyPort_PairingInfo"})
        factory.Declare<CoreData::ByteBlock>(name, CoreData::ByteBlock{1});
    PairingInfoDatum("TenPort_PairingInfo", false).Write({{111, 2}, {222, 1}});
    VirtualClock clock;
    auto bus = std::make_shared<SimDeviceBus>(*can0);

    auto modules = std::make_shared<SystemModuleList>();
    modules->AddModule(3306417, 1);
    modules->AddModule(3306417, 2);
    auto devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                   CoreData::TimerFactory::Make(100, true));
    devices->ValidateRegisteredDevices(modules);
    devices->EnablePublishing();
    auto processor = std::make_shared<CANMessageProcessor>(bus);
    LSS_SetupVisitor setup(devices, bus);
    modules->Accept(setup);

    BackgroundProcess nodes({BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "--lss-at-once", "sim:can0",
                             "factory:kind=10port:serial=111", "factory:kind=10port:serial=222"},
                            env);
    setup.Connect(processor);
    std::shared_ptr<CANOpenMapping> mappings[] = {modules->Modules().back()->GetMapping(devices),
                                                  std::next(modules->Modules().rbegin())->get()->GetMapping(devices)};

    // Time passes with the real one, frames are read as they come, until both modules'
    // devices are configured at their node ids or the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto configured = [&] {
        return std::all_of(std::begin(mappings), std::end(mappings), [](const std::shared_ptr<CANOpenMapping>& m) {
            return m->IsCommunicating() && m->IsConfigurationComplete();
        });
    };
    auto last = std::chrono::steady_clock::now();
    while (!configured() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{can0->Handle(), POLLIN, 0};
        poll(&ready, 1, 10);
        processor->OnFramesReady();
        const auto now = std::chrono::steady_clock::now();
        clock.Advance(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        last = now;
    }
    EXPECT_TRUE(configured());
    EXPECT_TRUE(bus->bootUps60 && bus->bootUps59) << "both devices booted at their modules' node ids";
    EXPECT_EQ(mappings[0]->GetNodeId(), 59) << "module 2";
    EXPECT_EQ(mappings[1]->GetNodeId(), 60) << "module 1";
    for (const auto& module : modules->Modules())
        if (auto mapping = module->GetBuiltMapping())
            mapping->m_Transmit.disconnect_all_slots();
}

} // namespace
