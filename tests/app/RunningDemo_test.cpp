// The whole demo truck as scripts/start-truck starts it from this build, and what a user
// runs beside it from a second shell with the demo's settings exported (the README's
// exports): the tests of the demo's starter, and a second demo under another root. The
// demo stays reachable and drives on; the second starter refuses, naming what is in
// use.
#include "CAN/Interfaces/SimCanDevice.h"
#include "DemoRoot.h"
#include "support/Kelvquin.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <linux/can.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace coredata::test;
using namespace std::chrono_literals;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

// The 10-port at its factory id 15: its first port frame carries the auger on port 1.
const unsigned AugerPdo = 0x200 + 15;

// Whether the process of that pid still runs as the program of that name (not a pid
// used again since).
bool Runs(const std::string& name, pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type open = stat.find('('), close = stat.rfind(") ");
    return open != std::string::npos && close != std::string::npos &&
           stat.substr(open + 1, close - open - 1) == name.substr(0, 15) && stat.compare(close + 2, 1, "Z") != 0;
}

class RunningDemo : public ::testing::Test {
protected:
    // The demo of this build's programs, started once for the suite; the auger spreading
    // near 60 % once it returns.
    static void SetUpTestSuite()
    {
        demo = new Demo();
        demo->Start();
    }
    static void TearDownTestSuite()
    {
        delete demo;
        demo = nullptr;
    }

    struct Demo {
        TempDir root;
        std::string output = root.File("starter-output.txt");
        std::unique_ptr<BackgroundProcess> starter;
        std::unique_ptr<SimCanDevice> can0;
        std::string problem;

        // Stopped as Ctrl-C stops it; whatever a failed stop left running is killed.
        ~Demo()
        {
            can0.reset();
            if (!starter)
                return;
            starter->Kill(SIGTERM);
            if (starter->Wait(60s) != -2)
                return;
            starter->Kill(SIGKILL);
            starter->Wait();
            for (const auto& [name, pid] : Pids())
                if (Runs(name, pid))
                    kill(pid, SIGKILL);
        }

        void Start()
        {
            starter = StartDemo(COREDATA_BINARY_DIR, output, {{"COREDATA_ROOT", root.Path()}});
            if (!WaitForTheStarter(*starter, output, [&] {
                    return ReadFile(output).find("\nThe truck spreads at ") != std::string::npos;
                })) {
                problem = "the demo did not start: " + ReadFile(output);
                return;
            }
            // A peer on the demo's can0 that reads what the control program sends.
            setenv("COREDATA_CAN_SIM_DIR", root.File("run/can").c_str(), 1);
            can0 = std::make_unique<SimCanDevice>("can0");
            unsetenv("COREDATA_CAN_SIM_DIR");
            if (!WaitUntil([&] { return std::fabs(MeanDuty(2s) - 60.0) <= 3.0; }, 90s))
                problem = "the auger did not settle near 60 %: " + std::to_string(MeanDuty(2s));
        }

        // The mean auger duty of the port frames read over the time given; NaN without frames.
        double MeanDuty(std::chrono::milliseconds over)
        {
            can_frame frame{};
            while (can0->Read(frame) == ICanDevice::ReadResult::Frame) {
            }
            double sum = 0;
            int count = 0;
            WaitUntil(
                [&] {
                    while (can0->Read(frame) == ICanDevice::ReadResult::Frame)
                        if ((frame.can_id & CAN_EFF_MASK) == AugerPdo && frame.can_dlc >= 2) {
                            sum += (frame.data[0] | frame.data[1] << 8) * 100.0 / 1023.0;
                            ++count;
                        }
                    return false;
                },
                over);
            return count ? sum / count : std::nan("");
        }

        // The settings a second shell exports for the demo (README, "Running without hardware").
        Environment Exports() const
        {
            return {{"COREDATA_ROOT", root.Path()},
                    {"COREDATA_BUS_ADDRESS", Bus()},
                    {"COREDATA_CAN_SIM_DIR", root.File("run/can")}};
        }
        std::string Bus() const { return "unix:path=" + root.File("run/coredata-dbus"); }

        std::vector<std::pair<std::string, pid_t>> Pids() const { return DemoPids(root.Path()); }
    };
    static Demo* demo;

    void SetUp() override { ASSERT_EQ(demo->problem, "") << ReadFile(demo->output); }

    // The demo answers, every process of it runs, and the auger still turns near 60 %.
    void ExpectTheDemoDrivesOn(ino_t bus)
    {
        EXPECT_EQ(RunKelvquin(demo->Bus(), {"get", "string", "Config_TruckName"}), "Truck 12");
        EXPECT_EQ(Inode(demo->root.File("run/coredata-dbus")), bus) << "the demo's bus socket was replaced";
        for (const auto& [name, pid] : demo->Pids()) {
            if (name != "log") {
                EXPECT_TRUE(Runs(name, pid)) << name << " " << pid << " is gone";
            }
        }
        EXPECT_NEAR(demo->MeanDuty(3s), 60.0, 6.0);
        EXPECT_TRUE(demo->starter->Running()) << ReadFile(demo->output);
    }
};

RunningDemo::Demo* RunningDemo::demo = nullptr;

// The demo's output is the log, each line whole, and the starter's line of each program
// it started, which names the starter; the simulator's lines, the frames its nodes
// receive, decoded, go to run/frames.txt.
TEST_F(RunningDemo, ItsOutputShowsTheLogAndTheSimulatorsLinesGoToTheirFile)
{
    EXPECT_NE(ReadFile(demo->root.File("run/frames.txt")).find("\n10port node 15 0x20F: port1="), std::string::npos);
    const std::string output = ReadFile(demo->output);
    for (const auto& [name, pid] : demo->Pids())
        EXPECT_NE(output.find("start-truck: " + name + " started (pid " + std::to_string(pid) + ")\n"), std::string::npos)
            << name << ": " << output;
    EXPECT_EQ(output.find(" node 15 0x20F:"), std::string::npos) << output;
    EXPECT_NE(output.find("\nlog: Trellidon: started\n"), std::string::npos) << output;
    EXPECT_NE(output.find("the simulator's lines (the frames it receives, decoded): " + demo->root.File("run/frames.txt")),
              std::string::npos)
        << output;
}

TEST_F(RunningDemo, TheStartersTestsAndASecondDemoFromItsShellLeaveItDriving)
{
    const ino_t bus = Inode(demo->root.File("run/coredata-dbus"));
    ASSERT_NE(bus, 0u);

    // The tests of the demo's starter that start and stop demos of their own, run as the
    // README runs a single test (the others start more of the same, and take their time).
    const ProcessResult tests = RunProcess(
        {BuiltProgram("tests/app/tests_app"),
         "--gtest_filter=DemoStart.ASecondStartRefusesBeforeItTouchesTheFirst:DemoStart.ADemoThatEndedWithoutCleaningUpDoesNotBlockTheNext"},
        demo->Exports());
    EXPECT_EQ(tests.exitStatus, 0) << tests.out << tests.err;
    ExpectTheDemoDrivesOn(bus);

    // A second demo under a root of its own, with the demo's exports, or with the CAN
    // folder alone: it refuses before it touches anything, naming what is in use.
    TempDir second;
    const std::string can0 = "sim:can0 of COREDATA_CAN_SIM_DIR=" + demo->root.File("run/can") + " has peers";
    struct Case {
        const char* name;
        std::vector<const char*> settings;
        std::vector<std::string> named;
    } cases[] = {
        {"Exports", {"COREDATA_BUS_ADDRESS", "COREDATA_CAN_SIM_DIR"}, {"a bus answers at COREDATA_BUS_ADDRESS=" + demo->Bus(), can0}},
        {"CanFolder", {"COREDATA_CAN_SIM_DIR"}, {can0}},
    };
    const Environment exports = demo->Exports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second demo that did start would end by itself.
        Environment env{{"COREDATA_ROOT", second.Path()}, {"COREDATA_DEMO_SECONDS", "20"}};
        for (const char* setting : c.settings)
            env[setting] = exports.at(setting);
        for (const std::string& how : {std::string(COREDATA_BINARY_DIR), std::string("--check")}) {
            const ProcessResult refused = RunProcess({StartTruckScript(), how}, env);
            EXPECT_EQ(refused.exitStatus, 1) << refused.out << refused.err;
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(refused.err.rfind("start-truck: ", 0), 0u) << refused.err;
            EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
            for (const std::string& named : c.named)
                EXPECT_NE(refused.err.find(named), std::string::npos) << refused.err;
            EXPECT_FALSE(FileExists(second.File("run/pids")));
            EXPECT_FALSE(FileExists(second.File("run/log.sock")));
        }
    }
    ExpectTheDemoDrivesOn(bus);
}

} // namespace
