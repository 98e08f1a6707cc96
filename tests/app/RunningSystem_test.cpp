// The control program together with the data store and the persistence daemon, all
// real processes on a private bus, started on a copy of the demo store.
#include "CAN/Interfaces/SimCanDevice.h"
#include "support/DBusDaemon.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <linux/can.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace coredata::test;

const std::string ImproperShutdownWarning = "Trellidon was not shut down properly!";

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// One logging child process: the program and the socket its log lines reach.
struct LoggedProcess {
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> process;

    bool Logged(const std::string& text)
    {
        for (const auto& raw : logs->Lines())
            if (ParseSyslogLine(raw).text == text)
                return true;
        return false;
    }
    void Stop()
    {
        if (!process)
            return;
        process->Kill(SIGTERM);
        process->Wait();
        process.reset();
    }
};

// The three programs as the board runs them. The fatal-error client of the root only
// records its calls; the halt command only appends a line to a file.
class RunningSystem : public ::testing::Test {
protected:
    RunningSystem()
    {
        MakeStore(root, {"persistence/demo-store.sql"});
    }

    Environment ProgramEnvironment(const std::string& logSocket) const
    {
        return {{"COREDATA_BUS_ADDRESS", bus.Address()},
                {"COREDATA_ROOT", root},
                {"COREDATA_LOG_SOCKET", logSocket},
                {"COREDATA_CAN0", "sim:can0"},
                {"COREDATA_CAN1", "sim:can1"},
                {"COREDATA_CAN_SIM_DIR", canDir.Path()},
                {"COREDATA_HALT_COMMAND", "echo halt >> '" + haltRecord + "'"}};
    }

    LoggedProcess Start(const std::string& name, const std::vector<std::string>& argv)
    {
        LoggedProcess p;
        p.logs = std::make_unique<LogListener>(logDir.File(name + std::to_string(++starts) + ".sock"));
        p.process = std::make_unique<BackgroundProcess>(argv, ProgramEnvironment(p.logs->SocketPath()));
        return p;
    }

    // The data store and the persistence daemon, which loads the store file.
    void StartServers()
    {
        server = std::make_unique<QuindeladProcess>(bus.Address());
        hoarvend = Start("hoarvend", {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --no-daemon", root,
                                      BuiltProgram("persistence/hoarvend")});
        ASSERT_TRUE(hoarvend.logs->WaitFor("started"));
    }

    void StartTrellidon()
    {
        trellidon = Start("trellidon", {BuiltProgram("app/Trellidon"), "--no-daemon"});
        ASSERT_TRUE(trellidon.logs->WaitFor("started"));
        ASSERT_TRUE(trellidon.Logged("started")) << "the demo store starts in normal mode";
    }

    void StopAll()
    {
        trellidon.Stop();
        hoarvend.Stop();
        server.reset();
    }

    ProcessResult Kelvquin(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{BuiltProgram("tools/kelvquin/kelvquin")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, {{"COREDATA_BUS_ADDRESS", bus.Address()}});
    }
    void Set(const std::string& type, const std::string& name, const std::string& value) const
    {
        const ProcessResult r = Kelvquin({"set", type, name, value});
        ASSERT_EQ(r.exitStatus, 0) << name << ": " << r.err;
    }
    // The value as kelvquin prints it, or "<error>".
    std::string Get(const std::string& type, const std::string& name) const
    {
        return RunKelvquin(bus.Address(), {"get", type, name});
    }

    // The stored text of a row, read from the file as the next start reads it.
    std::string Stored(const std::string& id) const
    {
        return Trimmed(RunProcess({"sqlite3", store, "SELECT value FROM sysvar WHERE id = '" + id + "'"}).out);
    }

    std::string HaltCalls() const { return FileExists(haltRecord) ? ReadFile(haltRecord) : ""; }

    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    const std::string store = root + "/8350/etc/config.db";
    TempDir logDir;
    TempDir canDir;
    const std::string haltRecord = logDir.File("halt-calls");
    DBusDaemon bus;
    std::unique_ptr<QuindeladProcess> server;
    LoggedProcess hoarvend;
    LoggedProcess trellidon;
    int starts = 0;
};

TEST_F(RunningSystem, ShutdownFlushesDelayedRowsHaltsAndIsSeenAsProperAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartTrellidon());
    // Until a shutdown reaches its last phase the run counts as improper, also in the file.
    ASSERT_TRUE(WaitUntil([&] { return Stored("ProperTrellidonShutdown") == "0"; }));

    // A row written 30 s after its change: still the old text in the file.
    Set("double", "Operation_TotalDistance_km", "1540.5");
    EXPECT_EQ(Stored("Operation_TotalDistance_km"), "1532.25");

    Set("bool", "ShutdownImmediately", "1");
    // No joystick node holds phase 0, so phase 1 (the telematics transfer) follows at once.
    ASSERT_TRUE(WaitUntil([&] { return Get("bool", "Shutdown1Active") == "true"; }));
    EXPECT_EQ(Get("bool", "Shutdown0Active"), "true");
    EXPECT_EQ(Get("bool", "Shutdown3Active"), "false");
    EXPECT_EQ(HaltCalls(), "");

    // Without a telematics unit phase 1 ends on its 10 s transfer check and phase 2 on its
    // 30 s time-out. The serial manager's report that it is shutting down is the legitimate
    // short road to the last phase, as on a truck whose modem goes off early; it keeps the
    // test free of those real-time waits.
    Set("bool", "SerialManagerInShutdown", "1");
    ASSERT_TRUE(WaitUntil([&] { return !HaltCalls().empty(); }));
    EXPECT_EQ(HaltCalls().substr(0, 5), "halt\n");
    EXPECT_EQ(Get("bool", "HoarvendShutdown"), "true");
    EXPECT_EQ(Get("bool", "ProperTrellidonShutdown"), "true");

    // The halt came after the persistence daemon made the store safe: the delayed row is
    // in the file long before its 30 s, and so is the proper end of the run.
    EXPECT_EQ(Stored("Operation_TotalDistance_km"), "1540.5");
    EXPECT_EQ(Stored("ProperTrellidonShutdown"), "1");

    // The board comes up again on the same store.
    StopAll();
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartTrellidon());
    EXPECT_FALSE(trellidon.Logged(ImproperShutdownWarning));
    EXPECT_EQ(Get("bool", "ImproperTrellidonShutdown"), "<error>") << "only an improper end declares it";
    EXPECT_EQ(Get("double", "Operation_TotalDistance_km"), "1540.5");

    // A run that ends without the shutdown is reported at the start after it.
    ASSERT_TRUE(WaitUntil([&] { return Stored("ProperTrellidonShutdown") == "0"; }));
    StopAll();
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartTrellidon());
    EXPECT_TRUE(trellidon.Logged(ImproperShutdownWarning));
    EXPECT_EQ(Get("bool", "ImproperTrellidonShutdown"), "true");
}

// The vehicle bus is read on can1. The wheel speed itself ("J1939_WSpeed") is an item of
// the program's own, out of reach of other processes; what other processes see of a speed
// frame is that speed traffic is present.
TEST_F(RunningSystem, VehicleBusFramesOnCan1ReachTheDataStore)
{
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartTrellidon());
    const Environment canEnv{{"COREDATA_CAN_SIM_DIR", canDir.Path()}};
    auto send = [&](const std::string& frame) {
        return RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can1", frame}, canEnv).exitStatus == 0;
    };

    // ETC2 from the engine, current gear 100 - 125 = -25: a reverse gear.
    EXPECT_EQ(Get("bool", "J1939_Gear"), "false");
    ASSERT_TRUE(send("0CF00500#0000006400000000"));
    EXPECT_TRUE(WaitUntil([&] { return Get("bool", "J1939_Gear") == "true"; }));
    // A forward gear (126 - 125 = 1) clears it again.
    ASSERT_TRUE(send("0CF00500#0000007E00000000"));
    EXPECT_TRUE(WaitUntil([&] { return Get("bool", "J1939_Gear") == "false"; }));

    // With the speedometer on J1939 the bus is checked every half second. CCVS1 frames
    // (18 km/h) sent faster than that keep "J1939_SpdInactive" false; each check without
    // one sets it back. This process sends them every 100 ms while it looks, since a
    // sending program started per frame may take longer than a check period.
    Set("int", "Config_SpdType", "2");
    ASSERT_TRUE(WaitUntil([&] { return Get("bool", "J1939_Enabled") == "true"; }));
    EXPECT_EQ(Get("bool", "J1939_SpdInactive"), "true");
    {
        setenv("COREDATA_CAN_SIM_DIR", canDir.Path().c_str(), 1);
        kit::Interfaces::CAN::SimCanDevice can1("can1");
        unsetenv("COREDATA_CAN_SIM_DIR");
        can_frame speed{};
        speed.can_id = 0x18FEF100 | CAN_EFF_FLAG;
        speed.can_dlc = 8;
        speed.data[1] = 0xA0;
        speed.data[2] = 0x12;
        std::atomic<bool> sending{true};
        std::thread sender([&] {
            while (sending) {
                can1.Write(speed);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        EXPECT_TRUE(WaitUntil([&] { return Get("bool", "J1939_SpdInactive") == "false"; }));
        sending = false;
        sender.join();
    }
    EXPECT_TRUE(WaitUntil([&] { return Get("bool", "J1939_SpdInactive") == "true"; })) << "speed frames stopped";
}

} // namespace

TEST_F(RunningSystem, JoystickNormalisationEndsInAResetOfTheJoysticksModuleOnCan0)
{
    // The sample configuration has a TZLR module 1 with joystick 1; the start-up
    // registers it at the TZLR's default node id, 11.
    WriteFile(root + "/8350/etc/8350_Config.xml", ReadFile(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/system.xml"));
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_NO_FATAL_FAILURE(StartTrellidon());
    EXPECT_EQ(Get("bool", "NormalizableJoysticksDetected"), "true");

    const std::string dump = logDir.File("can0.dump");
    BackgroundProcess candump({"/bin/sh", "-c", "exec \"$0\" sim:can0 > \"$1\"", BuiltProgram("tools/candump-sim"), dump},
                              {{"COREDATA_CAN_SIM_DIR", canDir.Path()}});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(dump) && ReadFile(dump).find("can0 ") != std::string::npos; }))
        << "candump-sim hears the running bus";
    const std::size_t before = ReadFile(dump).size();

    // The display finishes a normalisation; the module reported no fault.
    Set("int", "JoystickNormalizationState", "4");
    EXPECT_TRUE(WaitUntil([&] { return Get("int", "JoystickNormalizationState") == "6"; }));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(dump).find("can0 000#810B000000000000", before) != std::string::npos; }))
        << ReadFile(dump).substr(before);
    EXPECT_EQ(ReadFile(dump).find("000#8100", before), std::string::npos) << "no reset of every node";
    EXPECT_EQ(Get("bool", "FatalSystemError"), "false");
}
