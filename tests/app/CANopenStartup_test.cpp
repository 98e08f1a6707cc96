// The CANopen start-up across processes: the data store, the persistence daemon on a
// copy of the demo store, the control program and simulated hub, operator interface
// and simulator nodes on the simulated can0, as the run command starts them.
#include "CAN/Interfaces/SimCanDevice.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <linux/can.h>
#include <chrono>
#include <cstdlib>
#include <memory>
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

    // The hub reports its battery voltage once it runs.
    const std::string script = logDir.File("hub.txt");
    WriteFile(script, "3000 6.BatteryVoltage_V=12.03125\n"); // 400 counts
    BackgroundProcess nodes({BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "--script", script, "sim:can0"}, env);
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
    EXPECT_TRUE(WaitUntil([&] { return std::atof(Get("double", "BatteryVoltage_V").c_str()) > 12.0; },
                          std::chrono::seconds(10)))
        << Get("double", "BatteryVoltage_V");
    // The operator interface and the simulator are started at their ids too.
    EXPECT_TRUE(Saw(0x000, 0x01, 16));
    EXPECT_TRUE(Saw(0x000, 0x01, 20));
    EXPECT_FALSE(Saw(0x000, 0x81, 6)) << "the hub is never reset by NMT";
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
}

} // namespace
