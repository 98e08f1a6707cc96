// The CANopen start-up across processes: the data store, the persistence daemon on a
// copy of the demo store, the control program and simulated hub, operator interface
// and simulator nodes on the simulated can0, as the run command starts them; with and
// without a configuration file, and in recovery mode.
#include "app/CANopenStartup.h"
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
#include "support/NamedCase.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <linux/can.h>
#include <syslog.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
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

const unsigned NmtId = 0x000;
const unsigned char ResetNode = 0x81;
const unsigned LssRequestId = 0x7E5;
const unsigned HeartbeatOfNode3 = 0x703;
const std::string StartedRecovery = "started - Recovery Mode";
const std::string ValidatorReleased = "XML_ItemValidator - Released";
const std::string RestorerBuilt = "ObjectDefaultRestorer - Keeping the start-up lists";

// What the start-up sent on can0 before its LSS set-up.
struct StartupResets {
    // The node ids of the reset-node commands up to the first reset of node 18, in order.
    std::vector<int> nodes;
    bool lssBefore = false;
};

class CANopenStartupProcess : public ::testing::Test {
protected:
    CANopenStartupProcess()
    {
        MakeStore(root, {"persistence/demo-store.sql"});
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
    // The configuration file the next start reads.
    void UseConfiguration(const std::string& sample)
    {
        WriteFile(root + "/8350/etc/8350_Config.xml", ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/" + sample));
    }

    // Starts the control program, its log lines coming here; the text of its start
    // line, or "" when it logged none.
    std::string StartTrellidon(int waitMilliseconds = 20000)
    {
        logs = std::make_unique<LogListener>(logDir.File("trellidon-" + std::to_string(++starts) + ".sock"));
        Environment programEnv = env;
        programEnv["COREDATA_LOG_SOCKET"] = logs->SocketPath();
        trellidon = std::make_unique<BackgroundProcess>(std::vector<std::string>{BuiltProgram("app/Trellidon"), "--no-daemon"},
                                                        programEnv);
        if (!logs->WaitFor("started", waitMilliseconds))
            return "";
        for (const std::string& text : LogTexts())
            if (text == "started" || text == StartedRecovery)
                return text;
        return "";
    }
    void StopTrellidon()
    {
        // Nothing leaves the main loop: the signal ends the program.
        trellidon->Kill(SIGTERM);
        trellidon->Wait();
        trellidon.reset();
    }
    std::vector<std::string> LogTexts(int priority = -1)
    {
        std::vector<std::string> texts;
        for (const auto& raw : logs->Lines()) {
            const LogLine line = ParseSyslogLine(raw);
            if (priority < 0 || (line.priority & LOG_PRIMASK) == priority)
                texts.push_back(line.text);
        }
        return texts;
    }
    // Where the line is in the log so far; the largest index when it is not there.
    std::size_t LogPosition(const std::string& text)
    {
        const auto texts = LogTexts();
        const auto found = std::find(texts.begin(), texts.end(), text);
        return found == texts.end() ? std::string::npos : static_cast<std::size_t>(found - texts.begin());
    }
    bool Logged(const std::string& text) { return LogPosition(text) != std::string::npos; }

    // Waits for the reset of node 18 that ends the start-up's resets.
    StartupResets ResetsBeforeSetup()
    {
        StartupResets resets;
        WaitUntil([&] { return Saw(NmtId, ResetNode, 18); }, std::chrono::seconds(10));
        for (const Seen& s : seen) {
            if (s.id == LssRequestId)
                resets.lssBefore = true;
            if (s.id == NmtId && s.b0 == ResetNode) {
                resets.nodes.push_back(s.b1);
                if (s.b1 == 18)
                    break;
            }
        }
        return resets;
    }
    std::size_t CountOf(unsigned id)
    {
        Collect();
        return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [id](const Seen& s) { return s.id == id; }));
    }

    std::size_t ResetCount()
    {
        Collect();
        return static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == NmtId && s.b0 == ResetNode; }));
    }
    // Forgets what can0 carried so far.
    void ClearSeen()
    {
        Collect();
        seen.clear();
    }

    // A client that hears the changes of "Devices".
    std::unique_ptr<RawBusClient> WatchDevices()
    {
        auto watcher = std::make_unique<RawBusClient>(bus.Address());
        watcher->AddMatch("type='signal',path='" + DevicesPath + "'");
        return watcher;
    }
    // The changes of "Devices" the watcher has heard since the last call.
    std::size_t NewDevicesChanges(RawBusClient& watcher)
    {
        // What the data store sent before its answer arrives with it.
        watcher.Call("com.quillanverto.CoreData", "/com/quillanverto/CoreData/Control", "org.freedesktop.DBus.Peer", "Ping");
        std::size_t n = 0;
        for (const BusSignal& signal : watcher.TakeSignals())
            n += signal.member == "Changed" && signal.path == DevicesPath ? 1 : 0;
        return n;
    }
    const std::string DevicesPath = "/com/quillanverto/CoreData/Datum/Devices";

    std::string Get(const std::string& type, const std::string& name) const
    {
        return RunKelvquin(bus.Address(), {"get", type, name});
    }

    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    TempDir logDir;
    TempDir canDir;
    DBusDaemon bus;
    Environment env;
    std::unique_ptr<SimCanDevice> can0;
    std::vector<Seen> seen;
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> trellidon;
    int starts = 0;
};

TEST_F(CANopenStartupProcess, DefaultNodesAreResetConfiguredAndWatched)
{
    QuindeladProcess server{bus.Address()};
    HoarvendProcess hoarvend(root, env);

    BackgroundProcess nodes({BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "sim:can0"}, env);
    // The nodes are there once their boot-ups are heard.
    ASSERT_TRUE(WaitUntil([&] { return SawId(0x706) && SawId(0x710) && SawId(0x714); }));

    ASSERT_EQ(StartTrellidon(), "started");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Logged("No XML Present!"));
    EXPECT_FALSE(Logged("XML: Parsing file..."));

    // One reset per node id the modules use (of the three built-in ones the simulator's;
    // the hub and the operator interface are never reset), then the holding node,
    // before any LSS request.
    const StartupResets resets = ResetsBeforeSetup();
    EXPECT_EQ(resets.nodes, (std::vector<int>{20, 18}));
    EXPECT_FALSE(resets.lssBefore);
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

// The demo store with a sample configuration: one reset per node id the modules of the
// list will use (the simulator's 20 and those of the file's modules, each kind fitted
// once at its factory id), then the holding node 18, all before any LSS request; the
// start is normal, and so is the next one.
struct SampleCase {
    const char* file;
    std::vector<int> resets;
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class SampleStartup : public CANopenStartupProcess, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleStartup, ResetsEveryModuleBeforeTheSetupAndStartsNormallyTwice)
{
    UseConfiguration(GetParam().file);
    QuindeladProcess server{bus.Address()};
    HoarvendProcess hoarvend(root, env);
    const auto watcher = WatchDevices();

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ClearSeen();
        ASSERT_EQ(StartTrellidon(), "started");
        EXPECT_TRUE(Logged("XML: ... Completed"));
        EXPECT_FALSE(Logged("No XML Present!"));
        EXPECT_TRUE(LogTexts(LOG_CRIT).empty());
        // The item validator is gone before the object default restorer is built.
        EXPECT_LT(LogPosition(ValidatorReleased), LogPosition(RestorerBuilt));
        EXPECT_LT(LogPosition(RestorerBuilt), LogPosition("started"));

        const StartupResets resets = ResetsBeforeSetup();
        EXPECT_EQ(resets.nodes, GetParam().resets);
        EXPECT_FALSE(resets.lssBefore);
        if (start == 1) {
            EXPECT_TRUE(WaitUntil([&] { return NewDevicesChanges(*watcher) > 0; }, std::chrono::seconds(5)))
                << "the validated devices are published";
        }
        EXPECT_NE(Get("bool", "CommStateValid"), "<error>");
        StopTrellidon();
    }
    EXPECT_EQ(Get("bool", "FatalSystemError"), "false");
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleStartup,
    ::testing::Values(
        // 10-port 15, 20-port 9, RX27 14, WQE 13 and TZLR 11 besides the hub, operator
        // interface and simulator 20.
        SampleCase{"system.xml", {20, 15, 14, 13, 11, 9, 18}},
        // The same with Varkstell 19 and Oxvel 10.
        SampleCase{"modules.xml", {20, 19, 15, 14, 13, 11, 10, 9, 18}}),
    [](const ::testing::TestParamInfo<SampleCase>& info) {
        return std::string(info.param.file).substr(0, std::strcspn(info.param.file, "."));
    });

// A kind fitted twice is set up by LSS: the devices, fresh from the factory and in no
// pairing table, are parked at the holding node. The resets come first.
TEST_F(CANopenStartupProcess, LssSetUpFollowsTheResets)
{
    WriteFile(root + "/8350/etc/8350_Config.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<HardwareConfig>
  <Modules>
    <TenPort Module="1" Name="Front valves"/>
    <TenPort Module="2" Name="Rear valves"/>
  </Modules>
</HardwareConfig>
)");
    QuindeladProcess server{bus.Address()};
    HoarvendProcess hoarvend(root, env);
    BackgroundProcess nodes({BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "--lss-at-once", "sim:can0",
                             "factory:kind=10port:serial=111", "factory:kind=10port:serial=222"},
                            env);
    ASSERT_TRUE(WaitUntil([&] { return SawId(0x70F); })) << "the devices booted at the 10-port's factory id";

    ASSERT_EQ(StartTrellidon(), "started");
    const StartupResets resets = ResetsBeforeSetup();
    EXPECT_EQ(resets.nodes, (std::vector<int>{60, 59, 20, 18})) << "the two 10-ports' pooled ids and the simulator";
    EXPECT_FALSE(resets.lssBefore);
    EXPECT_TRUE(WaitUntil([&] { return Saw(LssRequestId, 0x11, 18); }, std::chrono::seconds(10)))
        << "a device is given the holding node by LSS";
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
}

// A configuration of more modules than the pool has node ids for: the start resets the
// 45 ids of the pool (the first 45 10-ports'), the simulator's 20 and the holding node,
// never node 0 (every node) nor an id above 127, completes, and ends on SIGTERM.
TEST_F(CANopenStartupProcess, ThreeHundredModulesResetTheNodesInUseAndStart)
{
    // 297 valve modules besides the hub, operator interface and simulator.
    std::string modules;
    for (int number = 1; number <= 150; ++number)
        modules += "    <TenPort Module=\"" + std::to_string(number) + "\"/>\n";
    for (int number = 1; number <= 147; ++number)
        modules += "    <TwentyPort Module=\"" + std::to_string(number) + "\"/>\n";
    WriteFile(root + "/8350/etc/8350_Config.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HardwareConfig>\n  <Modules>\n" + modules +
                  "  </Modules>\n</HardwareConfig>\n");
    QuindeladProcess server{bus.Address()};
    HoarvendProcess hoarvend(root, env);

    // The start used to spin in its resets for ever. How long it takes besides is the
    // data store's: every module declares its items, one call each, which a loaded
    // machine and the sanitizers slow down; the times are recorded, the bounds generous.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(StartTrellidon(90000), "started");
    RecordProperty("StartMilliseconds", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                              std::chrono::steady_clock::now() - begin)
                                                              .count()));
    EXPECT_TRUE(Logged("XML: ... Completed"));

    // One reset per node id in use, highest first: the pool's 60 to 21, the simulator's
    // 20, the pool's 17, 12, 8, 7 and 2, then the holding node.
    std::vector<int> expected(40);
    std::iota(expected.rbegin(), expected.rend(), 21);
    expected.insert(expected.end(), {20, 17, 12, 8, 7, 2, 18});
    ASSERT_TRUE(WaitUntil([&] { return ResetCount() >= expected.size(); }, std::chrono::seconds(10)));
    std::vector<int> resets;
    for (const Seen& s : seen)
        if (s.id == NmtId && s.b0 == ResetNode && resets.size() < expected.size())
            resets.push_back(s.b1);
    EXPECT_EQ(resets, expected);
    // The main loop runs: the controller beats; no NMT command went to node 0 or above 127.
    const std::size_t before = CountOf(HeartbeatOfNode3);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(HeartbeatOfNode3) >= before + 2; }, std::chrono::seconds(10)));
    for (const Seen& s : seen) {
        if (s.id == NmtId) {
            EXPECT_TRUE(s.b1 >= 1 && s.b1 <= 127) << "NMT command to node " << int(s.b1);
        }
    }

    const auto signalled = std::chrono::steady_clock::now();
    trellidon->Kill(SIGTERM);
    EXPECT_EQ(trellidon->Wait(std::chrono::seconds(30)), 0);
    RecordProperty("SigtermMilliseconds", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                std::chrono::steady_clock::now() - signalled)
                                                                .count()));
    trellidon.reset();
}

// The start's resets go to the node ids given, never to 0 (every node on the bus) nor
// above 127, and to the holding node once, last.
class RecordingBus : public ICANBus {
public:
    bool Send(const CanMessage& frame) override
    {
        if (frame.m_Id == NmtId && frame.m_Data[0] == ResetNode)
            resets.push_back(frame.m_Data[1]);
        return true;
    }
    bool Receive(CanMessage&) override { return false; }
    std::vector<int> resets;
};

TEST(StartupResets, GoToTheNodesGivenNeverZeroNorAbove127AndToTheHoldingNodeOnceLast)
{
    auto bus = std::make_shared<RecordingBus>();
    CANMessageProcessor processor(bus);
    CANopenStartup::ResetNodes(processor, {60, 18, 0, 128, 255, 20, 1});
    EXPECT_EQ(bus->resets, (std::vector<int>{60, 20, 1, 18}));
    bus->resets.clear();
    CANopenStartup::ResetNodes(processor, {});
    EXPECT_EQ(bus->resets, std::vector<int>{18});
}

// After a fatal error the configuration is not read, no node is reset or set up and
// the registered devices stay as they were.
TEST_F(CANopenStartupProcess, RecoveryModeBuildsNoneOfTheNormalObjects)
{
    UseConfiguration("system.xml");
    const ProcessResult failed =
        RunProcess({"sqlite3", root + "/8350/etc/config.db", "UPDATE sysvar SET value = '1' WHERE id = 'FatalSystemError'"});
    ASSERT_EQ(failed.exitStatus, 0) << failed.err;
    QuindeladProcess server{bus.Address()};
    HoarvendProcess hoarvend(root, env);
    const auto watcher = WatchDevices();

    ASSERT_EQ(StartTrellidon(), StartedRecovery);
    // The main loop has run for half a second at least: the controller beat twice.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(HeartbeatOfNode3) >= 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(ResetCount(), 0u) << "no node is reset";
    EXPECT_EQ(CountOf(LssRequestId), 0u) << "no LSS set-up";
    EXPECT_FALSE(Logged("XML: Parsing file..."));
    EXPECT_FALSE(Logged("No XML Present!"));
    EXPECT_FALSE(Logged(RestorerBuilt));
    EXPECT_FALSE(Logged(ValidatorReleased)) << "recovery mode keeps the validator";
    EXPECT_EQ(Get("bool", "CommStateValid"), "<error>") << "no communication-state validator";
    StopTrellidon();
    EXPECT_EQ(NewDevicesChanges(*watcher), 0u) << "\"Devices\" is never written";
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
    LSS_SetupVisitor setup(devices, MakeDefaultDevicesManager(), bus);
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
