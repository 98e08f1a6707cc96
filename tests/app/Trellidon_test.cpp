#include "CAN/Interfaces/SimCanDevice.h"
#include "app/ExternalItems.h"
#include "CoreData/Enumerations.h"
#include "CoreData/StringsFor.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <linux/can.h>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using W = WireArg;

const std::string Service = "com.quillanverto.CoreData";
const std::string StartedRecovery = "started - Recovery Mode";

// Items on the data store, as any client reaches them.
class Items {
public:
    explicit Items(const std::string& address) : client(address) {}

    void Declare(const std::string& word, const std::string& name, const W& value)
    {
        BusReply reply = client.Call(Service, "/com/quillanverto/CoreData/Control", "com.quillanverto.CoreData.ServerControl",
                                     "Declare" + word + "Datum", {W::String(name), value});
        if (reply.error)
            throw std::runtime_error("declaring " + name + ": " + reply.errorMessage);
    }
    // The value's text form; "<error>" when the item cannot be read.
    std::string Read(const std::string& word, const std::string& name)
    {
        BusReply reply = client.Call(Service, "/com/quillanverto/CoreData/Datum/" + name,
                                     "com.quillanverto.CoreData." + word + "Datum", "Read");
        return reply.error || reply.args.empty() ? "<error>" : reply.args[0];
    }

private:
    RawBusClient client;
};

// The items the normal start-up gets rather than declares.
const char* const NormalModeBools[] = {"DashKeyPower",  "EStopSignal",  "FullSystemActive", "IOEnable",
                                       "SpreaderDisabled", "SpreaderLocked", "SpreaderPower", "SystemActive",
                                       "Varnoke_SW01", "Varnoke_SW02", "Varnoke_SW03", "Varnoke_SW04",
                                       "Varnoke_SW05", "Varnoke_SW06", "USB_DriveDetected",
                                       // the implement supervisor's
                                       "Config_SprayBarEnabled", "DirectOn", "DustControlOn", "GranularOn", "HerbicideOn",
                                       "ImplementConnected", "TP_DirectOn", "TP_GranularOn", "XMLConfig_DirectEnabled",
                                       "XMLConfig_GranularEnabled", "XMLConfig_TP_GranularEnabled"};

// A stored list the built-in modules do not match: validation would change it.
W StaleDevices()
{
    return W::Array("(iiiiisai)", {W::Struct({W::Int32(57241), W::Int32(20417), W::Int32(1), W::Int32(13), W::Int32(2),
                                               W::String("Spinner valve"), W::Array("i", {})})});
}

// A private bus, the data store and the simulated CAN buses; Trellidon runs in a root
// folder whose fatal-error client only records its calls.
class TrellidonTest : public ::testing::Test {
protected:
    TrellidonTest()
    {
        // This process joins the simulated buses too.
        setenv("COREDATA_CAN_SIM_DIR", canDir.Path().c_str(), 1);
    }
    ~TrellidonTest() override { unsetenv("COREDATA_CAN_SIM_DIR"); }

    Environment ProgramEnvironment(const std::string& logSocket)
    {
        return {{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", recorder.Root()},
                {"COREDATA_LOG_SOCKET", logSocket},      {"COREDATA_CAN0", "sim:can0"},
                {"COREDATA_CAN1", "sim:can1"},           {"COREDATA_CAN_SIM_DIR", canDir.Path()},
                {"COREDATA_HALT_COMMAND", "true"}};
    }

    // Starts the program and returns the text of its start line ("started" or the
    // recovery one), or "" when it logged neither.
    std::string StartTrellidon()
    {
        logs = std::make_unique<LogListener>(logDir.File("trellidon-" + std::to_string(++starts) + ".sock"));
        program = std::make_unique<BackgroundProcess>(std::vector<std::string>{BuiltProgram("app/Trellidon"), "--no-daemon"},
                                                      ProgramEnvironment(logs->SocketPath()));
        if (!logs->WaitFor("started"))
            return "";
        for (const auto& raw : logs->Lines()) {
            const std::string text = ParseSyslogLine(raw).text;
            if (text == "started" || text == StartedRecovery)
                return text;
        }
        return "";
    }

    bool Logged(const std::string& text)
    {
        for (const auto& raw : logs->Lines())
            if (ParseSyslogLine(raw).text == text)
                return true;
        return false;
    }

    void StopTrellidon()
    {
        program->Kill(SIGTERM);
        program->Wait();
    }

    void DeclareNormalModeItems()
    {
        for (const char* name : NormalModeBools)
            items.Declare("Bool", name, W::Bool(false));
        items.Declare("Int32", "BacklightLevel", W::Int32(3));
        // The joystick services' items: normalisation and the interlock list.
        items.Declare("Int32", "JoystickNormalizationState", W::Int32(0));
        items.Declare("Bool", "Normalization_ChangeJoystickSignal", W::Bool(false));
        items.Declare("ByteBlock", "JoystickAdjustableInterlockTime", W::Array("y", {}));
        items.Declare("Int32", "ImplementIndex", W::Int32(0));
        items.Declare("String", "ImplementNames", W::String(""));
        // The display's lists: recall times, float delays, the output list of each
        // output type and the two sensor lists, all empty.
        items.Declare("StringIntMap", "JoystickAdjustableAutoRecallTime", W::Array("(si)", {}));
        items.Declare("StringIntMap", "FloatDelays", W::Array("(si)", {}));
        for (int type = OutputType_OnOff; type <= OutputType_TowPlowDirect; ++type)
            items.Declare("ProportionalOutputMap", StringsFor<OutputType>::Get(type) + "Outputs", W::Array("(suu)", {}));
        for (const char* name : {"Config_LinearAnalogSensors_V", "Config_LinearAnalogSensors_mA"})
            items.Declare("LinearAnalogSensorInfoList", name, W::Array("(ssddddi)", {}));
        // The spreading settings the controllers get: the catalogue's plain settings
        // with their defaults, where the lines above have not declared them. Whether
        // "FatalSystemError" exists is each test's choice.
        for (const auto& item : ExternalItems::Catalogue().Items()) {
            if (item.kind != CoreData::Persistence::ExternalItemCatalogue::Kind::Setting ||
                item.name == "FatalSystemError")
                continue;
            if (item.type == "bool")
                DeclareIfMissing("Bool", item.name, W::Bool(item.defaultText == "1" || item.defaultText == "true"));
            else if (item.type == "int32")
                DeclareIfMissing("Int32", item.name, W::Int32(std::stoi(item.defaultText)));
            else if (item.type == "double")
                DeclareIfMissing("Double", item.name, W::Double(std::stod(item.defaultText)));
            else if (item.type == "string")
                DeclareIfMissing("String", item.name, W::String(item.defaultText));
        }
    }

    void DeclareIfMissing(const std::string& word, const std::string& name, const W& value)
    {
        if (items.Read(word, name) == "<error>")
            items.Declare(word, name, value);
    }

    KelvquinRecorder recorder;
    TempDir logDir;
    TempDir canDir;
    DBusDaemon bus;
    QuindeladProcess server{bus.Address()};
    Items items{bus.Address()};
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> program;
    int starts = 0;
};

struct ModeCase {
    const char* name;
    std::optional<bool> fatal; // nothing: never declared
    bool recovery;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeChoice : public TrellidonTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeChoice, FatalSystemErrorChoosesTheMode)
{
    const ModeCase& c = GetParam();
    if (c.fatal)
        items.Declare("Bool", "FatalSystemError", W::Bool(*c.fatal));
    DeclareNormalModeItems(); // persisted "BacklightLevel" 3
    items.Declare("RegisteredDeviceList", "Devices", StaleDevices());
    const std::string storedDevices = items.Read("RegisteredDeviceList", "Devices");

    const std::string started = StartTrellidon();
    EXPECT_TRUE(Logged("Trellidon Starting"));
    ASSERT_EQ(started, c.recovery ? StartedRecovery : "started");

    EXPECT_EQ(items.Read("Bool", "FatalSystemError"), c.recovery ? "true" : "false");
    EXPECT_EQ(items.Read("Int32", "BacklightLevel"), "3") << "a persisted value survives the recovery default";
    if (c.recovery) {
        EXPECT_EQ(items.Read("Bool", "SpeedoPullUp"), "true");
        EXPECT_EQ(items.Read("Int32", "BeepCode"), "0");
        EXPECT_EQ(items.Read("FileCommand", "DatabaseFileCommand"), "(0, \"\")");
        EXPECT_EQ(items.Read("RegisteredDeviceList", "Devices"), storedDevices) << "recovery mode never writes the devices";
        EXPECT_EQ(items.Read("Bool", "TransferSucessful"), "false");
    } else {
        EXPECT_TRUE(Logged("No XML Present!"));
        EXPECT_EQ(items.Read("Int32", "BeepCode"), "<error>") << "recovery items are not declared in normal mode";
        // The keeper of the display's lists runs: the empty milliamp sensor list has its entry.
        EXPECT_NE(items.Read("LinearAnalogSensorInfoList", "Config_LinearAnalogSensors_mA").find("HUB IN4"), std::string::npos);
    }
    EXPECT_TRUE(recorder.Calls().empty()) << "no failure was reported";
}

INSTANTIATE_TEST_SUITE_P(Trellidon, ModeChoice,
                         ::testing::Values(ModeCase{"FatalTrue", true, true}, ModeCase{"FatalFalse", false, false},
                                           ModeCase{"FatalUndeclared", std::nullopt, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(TrellidonTest, RecoveryModeStartsOnAnEmptyStore)
{
    // The key is on (the line is active low), so the GPIO poll, which may come
    // before the reads below, writes what recovery mode declared.
    const std::string keyLine = recorder.Root() + "/sys/class/gpio/gpio106";
    RunProcess({"mkdir", "-p", keyLine});
    WriteFile(keyLine + "/value", "0\n");
    ASSERT_EQ(StartTrellidon(), StartedRecovery);
    EXPECT_EQ(items.Read("Int32", "BacklightLevel"), "8");
    EXPECT_EQ(items.Read("Bool", "DashKeyPower"), "true");
    EXPECT_EQ(items.Read("RegisteredDeviceList", "Devices"), "[]");
}

std::vector<std::vector<int>> NmtFrames(kit::Interfaces::CAN::SimCanDevice& peer)
{
    std::vector<std::vector<int>> frames;
    can_frame frame{};
    while (peer.Read(frame) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame)
        if ((frame.can_id & CAN_EFF_MASK) == 0)
            frames.push_back({frame.data[0], frame.data[1]});
    return frames;
}

TEST_F(TrellidonTest, NormalStartResetsTheNodesAndFramesReachTheProcessors)
{
    kit::Interfaces::CAN::SimCanDevice can0("can0");
    items.Declare("Bool", "FatalSystemError", W::Bool(false));
    DeclareNormalModeItems();
    ASSERT_EQ(StartTrellidon(), "started");

    // The node the built-in modules use and may be reset (the simulator's), then the
    // holding node.
    const std::vector<std::vector<int>> expected{{0x81, 20}, {0x81, 18}};
    std::vector<std::vector<int>> resets;
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& f : NmtFrames(can0))
            resets.push_back(f);
        return resets.size() >= expected.size();
    }));
    EXPECT_EQ(resets, expected);

    // A heartbeat of node 4 on can0 reaches its watcher through the can0 processor.
    EXPECT_EQ(items.Read("Bool", "J1939toExtCAN"), "false");
    const std::string send = BuiltProgram("tools/cansend-sim");
    const Environment env{{"COREDATA_CAN_SIM_DIR", canDir.Path()}};
    // A node beats every so often; so does the test, until the watcher has seen one
    // (the watcher falls back to false a second after the last beat).
    auto heartbeatSeen = [&](const char* bus, const char* frame, const char* item) {
        for (int beat = 0; beat < 20; ++beat) {
            if (RunProcess({send, bus, frame}, env).exitStatus != 0)
                return false;
            if (WaitUntil([&] { return items.Read("Bool", item) == "true"; }, std::chrono::milliseconds(500)))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(heartbeatSeen("sim:can0", "704#05", "J1939toExtCAN"));

    // And one of node 3 on can1 through the vehicle-bus processor.
    EXPECT_TRUE(heartbeatSeen("sim:can1", "703#05", "ExtCANtoJ1939"));

    // A node that no device list knows is reset.
    ASSERT_EQ(RunProcess({send, "sim:can0", "705#05"}, env).exitStatus, 0);
    bool node5Reset = false;
    EXPECT_TRUE(WaitUntil([&] {
        for (auto& f : NmtFrames(can0))
            node5Reset = node5Reset || f == std::vector<int>{0x81, 5};
        return node5Reset;
    }));
}

TEST(TrellidonWithStore, NormalStartThenAFatalErrorGivesRecoveryOnRestart)
{
    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    // The demo store is what the run command starts on: it must be enough for a normal start.
    ASSERT_NO_THROW(MakeStore(root, {"persistence/demo-store.sql"}));

    TempDir logDir, canDir;
    DBusDaemon bus;
    QuindeladProcess server{bus.Address()};
    Environment env{{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", root},
                    {"COREDATA_CAN0", "sim:can0"},           {"COREDATA_CAN1", "sim:can1"},
                    {"COREDATA_CAN_SIM_DIR", canDir.Path()}, {"COREDATA_HALT_COMMAND", "true"}};

    HoarvendProcess hoarvend(root, env);

    auto run = [&](int n) {
        auto logs = std::make_unique<LogListener>(logDir.File("trellidon" + std::to_string(n) + ".sock"));
        env["COREDATA_LOG_SOCKET"] = logs->SocketPath();
        auto program = std::make_unique<BackgroundProcess>(std::vector<std::string>{BuiltProgram("app/Trellidon"), "--no-daemon"}, env);
        EXPECT_TRUE(logs->WaitFor("started"));
        bool recovery = false;
        for (const auto& raw : logs->Lines())
            recovery = recovery || ParseSyslogLine(raw).text == StartedRecovery;
        program->Kill(SIGTERM);
        program->Wait();
        return recovery;
    };

    EXPECT_FALSE(run(1)) << "the demo store with its rows starts in normal mode";

    const ProcessResult set = RunProcess({BuiltProgram("tools/kelvquin/kelvquin"), "set", "bool", "FatalSystemError", "1"},
                                         {{"COREDATA_BUS_ADDRESS", bus.Address()}});
    ASSERT_EQ(set.exitStatus, 0) << set.err;
    EXPECT_TRUE(run(2)) << "a fatal error gives recovery mode at the next start";
}

} // namespace
