/*
 * Runs the built node simulator as its own process on a simulated CAN bus and watches the bus
 * through candump-sim writing to a file, while cansend-sim puts frames on it. Each bus test starts
 * the dump first and waits until it is the only peer, then starts the simulator and waits for it,
 * so the dump sees the boot-up frames. Lines parses the whole file afresh on each call and With
 * keeps the lines of one frame text, so WaitUntil polls until a frame appears. One test reads the
 * vehicle bus in process against a data store on its own D-Bus, and the last checks refusals of
 * bad arguments.
 */
#include "CAN/LinCAN.h"
#include "CAN/SimBusFixture.h"
#include "kit/Settings.h"
#include "support/DBusDaemon.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using coredata::test::BackgroundProcess;
using coredata::test::BuiltProgram;
using coredata::test::DBusDaemon;
using coredata::test::QuindeladProcess;
using coredata::test::ReadFile;
using coredata::test::RunProcess;
using coredata::test::WaitUntil;

// One dump line: its time in ms and its frame text.
struct Line {
    double ms;
    std::string frame;
};

class NodeSimulatorProcessTest : public cantest::SimBusTest {
protected:
    void StartDump()
    {
        m_Output = m_Dir.File("dump.log");
        // exec makes the shell become candump-sim, so the process started is the dump itself, with
        // its output going to the file.
        const std::string command = "exec " + kit::Settings::ShellQuote(BuiltProgram("tools/candump-sim")) +
                                    " sim:can0 > " + kit::Settings::ShellQuote(m_Output);
        m_Dump = std::make_unique<BackgroundProcess>(std::vector<std::string>{"/bin/sh", "-c", command});
    }
    void StartSimulator(std::vector<std::string> nodes)
    {
        // The device comes before the node arguments, which must follow it.
        std::vector<std::string> argv = {BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "sim:can0"};
        argv.insert(argv.end(), nodes.begin(), nodes.end());
        m_Simulator = std::make_unique<BackgroundProcess>(argv);
    }
    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        std::istringstream text(ReadFile(m_Output));
        // A line like "(12.345) can0 709#00" gives 12345 ms and "709#00"; lines of any other
        // shape, including an empty one, are skipped.
        for (std::string line; std::getline(text, line);) {
            const auto close = line.find(") can0 ");
            if (line.empty() || line[0] != '(' || close == std::string::npos)
                continue;
            // close + 7 skips the text ") can0 ".
            lines.push_back({std::stod(line.substr(1, close - 1)) * 1000.0, line.substr(close + 7)});
        }
        return lines;
    }
    std::vector<Line> With(const std::string& frame) const
    {
        std::vector<Line> found;
        for (const auto& line : Lines())
            if (line.frame == frame)
                found.push_back(line);
        return found;
    }
    void Send(const std::string& frame)
    {
        // Runs cansend-sim and fails the test unless it exits with 0.
        auto result = RunProcess({BuiltProgram("tools/cansend-sim"), "sim:can0", frame});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
    }

    std::string m_Output;
    std::unique_ptr<BackgroundProcess> m_Dump;
    std::unique_ptr<BackgroundProcess> m_Simulator;
};

TEST_F(NodeSimulatorProcessTest, NodeBootsOnResetBeatsEvery500MillisecondsAndAnswersAnUpload)
{
    StartDump();
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 1; }));
    StartSimulator({"9:product=3325481:serial=4660"});
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 2; }));
    // The first boot-up frame of node 9.
    ASSERT_TRUE(WaitUntil([&] { return !With("709#0000000000000000").empty(); })) << ReadFile(m_Output);

    // The command to node 9 should make it boot again, seen as a second boot-up frame.
    Send("000#8109000000000000");
    ASSERT_TRUE(WaitUntil([&] { return With("709#0000000000000000").size() == 2; })) << ReadFile(m_Output);
    // Only heartbeats after the latest boot-up count, so beats from before the reset do not enter
    // the period check.
    const double reset = With("709#0000000000000000").back().ms;
    ASSERT_TRUE(WaitUntil([&] {
        int after = 0;
        for (const auto& beat : With("709#7F00000000000000"))
            after += beat.ms > reset;
        return after >= 4;
    })) << ReadFile(m_Output);
    std::vector<double> beats;
    for (const auto& beat : With("709#7F00000000000000"))
        if (beat.ms > reset)
            beats.push_back(beat.ms);
    for (std::size_t i = 1; i < beats.size(); ++i) {
        // The period, with room for a loaded machine.
        EXPECT_GT(beats[i] - beats[i - 1], 300.0);
        EXPECT_LT(beats[i] - beats[i - 1], 1500.0);
    }

    // Serial number (0x1018 sub 4), index high byte first.
    Send("609#4010180400000000");
    // serial=4660 is 0x1234, so the answer carries 34 12, low byte first.
    ASSERT_TRUE(WaitUntil([&] { return !With("589#4310180434120000").empty(); })) << ReadFile(m_Output);
    // Started, it reports operational.
    Send("000#0109");
    ASSERT_TRUE(WaitUntil([&] { return !With("709#0500000000000000").empty(); })) << ReadFile(m_Output);

    // Told to stop, the simulator must exit with status 0.
    m_Simulator->Kill(SIGTERM);
    EXPECT_EQ(m_Simulator->Wait(), 0);
}

TEST_F(NodeSimulatorProcessTest, WithoutNodesItSimulatesHubOperatorInterfaceAndSimulator)
{
    StartDump();
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 1; }));
    StartSimulator({});
    // Node ids are the frame ids less 0x700: 6, 16 and 20.
    for (const char* bootUp : {"706#0000000000000000", "710#0000000000000000", "714#0000000000000000"})
        ASSERT_TRUE(WaitUntil([&] { return !With(bootUp).empty(); })) << bootUp << "\n" << ReadFile(m_Output);
    // The hub reads its index low byte first: product code 3324476 = 0x0032BA3C.
    Send("606#4018100200000000");
    // 3C BA 32 00 is the product code, low byte first.
    ASSERT_TRUE(WaitUntil([&] { return !With("586#431810023CBA3200").empty(); })) << ReadFile(m_Output);
}

TEST_F(NodeSimulatorProcessTest, AKindGivesTheDevicesObjectsAndTheFirmwareVersionAsked)
{
    StartDump();
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 1; }));
    StartSimulator({"11:kind=tzlr:fw=24", "10:kind=grip"});
    for (const char* bootUp : {"70B#0000000000000000", "70A#0000000000000000"})
        ASSERT_TRUE(WaitUntil([&] { return !With(bootUp).empty(); })) << bootUp << "\n" << ReadFile(m_Output);
    // The controller's firmware version, index high byte first; the grip's, CiA 301.
    Send("60B#4020180000000000");
    // fw=24 is 0x18, the byte after the index and sub-index.
    ASSERT_TRUE(WaitUntil([&] { return !With("58B#4F20180018000000").empty(); })) << ReadFile(m_Output);
    Send("60A#400A100000000000");
    ASSERT_TRUE(WaitUntil([&] { return !With("58A#430A100014000000").empty(); })) << ReadFile(m_Output);
}

TEST_F(NodeSimulatorProcessTest, ARefusedObjectIsAbortedWithTheCodeGivenAndTheOthersAreServed)
{
    StartDump();
    ASSERT_TRUE(WaitUntil([&] { return PeerCount("can0") == 1; }));
    // refuse= takes the index, then an optional sub after the dot, then an optional abort code
    // after @.
    StartSimulator({"9:serial=4660:refuse=1018.4", "7:cia301:refuse=1017@0x08000020"});
    for (const char* bootUp : {"709#0000000000000000", "707#0000000000000000"})
        ASSERT_TRUE(WaitUntil([&] { return !With(bootUp).empty(); })) << bootUp << "\n" << ReadFile(m_Output);
    // The serial number is refused as a missing object; the vendor beside it is served.
    Send("609#4010180400000000");
    // With no code given, the refusal carries the missing-object code.
    ASSERT_TRUE(WaitUntil([&] { return !With("589#8010180400000206").empty(); })) << ReadFile(m_Output);
    Send("609#4010180100000000");
    ASSERT_TRUE(WaitUntil([&] { return !With("589#431018014D030000").empty(); })) << ReadFile(m_Output);
    // The heartbeat time of the CiA 301 node, refused with the code given.
    Send("607#2B17100000000000");
    // The code given, 0x08000020, comes back low byte first as 20 00 00 08.
    ASSERT_TRUE(WaitUntil([&] { return !With("587#8017100020000008").empty(); })) << ReadFile(m_Output);
}

TEST_F(NodeSimulatorProcessTest, VehicleSpeedFollowsTheItemOfTheDataStoreAndOutlivesTheStore)
{
    DBusDaemon bus;
    // Held by unique_ptr so the test can remove the store while the simulator runs.
    auto store = std::make_unique<QuindeladProcess>(bus.Address());
    auto kelvquin = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), BuiltProgram("tools/kelvquin/kelvquin"));
        return RunProcess(arguments, {{"COREDATA_BUS_ADDRESS", bus.Address()}});
    };
    // Already in the store: the simulator takes the store's value, not its own.
    ASSERT_EQ(kelvquin({"set", "double", "TruckSim_Speed_KPH", "50"}).exitStatus, 0);

    // The test reads the vehicle bus itself. OnReady drains every waiting frame and keeps those
    // with id 0x18FEF100.
    auto vehicleBus = std::make_shared<LinCAN>("sim:can1");
    std::vector<CanMessage> frames;
    vehicleBus->OnReady = [&] {
        CanMessage frame;
        while (vehicleBus->Receive(frame))
            if (frame.m_Id == 0x18FEF100)
                frames.push_back(frame);
    };
    // The whole km/h of the last speed frame, -1 before the first.
    auto speed = [&] {
        // Dispatching the loop lets OnReady run, so each poll of speed reads fresh frames.
        m_Loop.dispatch();
        return frames.empty() ? -1 : frames.back().m_Data[2];
    };
    // --speed 36 is overridden by the 50 already in the store.
    BackgroundProcess simulator({BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "--vehicle", "sim:can1",
                                 "--speed", "36", "--plant-gain", "1.5", "--items", "sim:can0", "6:kind=hub"},
                                {{"COREDATA_BUS_ADDRESS", bus.Address()}});
    EXPECT_TRUE(WaitUntil([&] { return speed() == 50; })) << speed();
    const auto gain = kelvquin({"get", "double", "TruckSim_PlantGain"});
    EXPECT_EQ(gain.out, "1.5\n") << "declared with the simulator's value";

    ASSERT_EQ(kelvquin({"set", "double", "TruckSim_Speed_KPH", "72"}).exitStatus, 0);
    EXPECT_TRUE(WaitUntil([&] { return speed() == 72; })) << speed();

    // The store goes; the vehicle goes on at its last speed.
    store.reset();
    // Cleared so that only frames sent after the store went are counted.
    frames.clear();
    // Waits for five frames, every one of which must carry the last speed, 72.
    EXPECT_TRUE(WaitUntil([&] { return speed() >= 0 && frames.size() >= 5; }));
    for (const CanMessage& frame : frames)
        EXPECT_EQ(frame.m_Data[2], 72);
    EXPECT_TRUE(simulator.Running());
    // No later readiness call reaches frames, which is destroyed before vehicleBus.
    vehicleBus->OnReady = [] {};
}

// Each refusal says why in its first line, naming the word refused; a wrong command
// line shows the usage after it.
TEST_F(NodeSimulatorProcessTest, RefusesBadArgumentsSayingWhy)
{
    const std::string program = BuiltProgram("tools/canopen-node-sim/canopen-node-sim");
    // The list of kinds that the unknown-kind refusal ends with.
    const std::string kinds = "(hub, 20port, 10port, direct, rx27, tzlr, varkstell, grip, oi, simulator)";
    const std::string refuse =
        "refuse= takes <index>[.<sub>][@<abort code>], the index in hexadecimal, the sub-index 0 to 255, not ";
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
        // Whether the usage text must follow the first line.
        bool usage;
    } cases[] = {
        {{}, "no device", true},
        {{"--bogus", "sim:can0"}, "unknown option \"--bogus\"", true},
        {{"--script"}, "--script needs a value", true},
        {{"--vehicle"}, "--vehicle needs a value", true},
        {{"--speed"}, "--speed needs a value", true},
        {{"sim:can0", "6:kind=hub", "--speed", "36"},
         "\"--speed\" after the device sim:can0: options come before the device, nodes after it", true},
        {{"--speed", "-1", "sim:can0"}, "--speed: the speed must be 0 to 250.99 km/h", false},
        {{"--speed", "fast", "sim:can0"}, "--speed: \"fast\" is not a number", false},
        {{"--plant-gain", "-2", "sim:can0"}, "--plant-gain: the plant gain must be 0 or more", false},
        {{"--valve-full-scale", "0", "sim:can0"}, "--valve-full-scale: \"0\" is not a number 1 to 65535", false},
        {{"sim:can0", "0"}, "\"0\": the node id must be 1 to 127", false},
        {{"sim:can0", "9", "9"}, "node 9 is there already", false},
        {{"sim:can0", "9:bogus"}, "\"9:bogus\": unknown option \"bogus\"", false},
        {{"sim:can0", "11:kind=joystick"}, "\"11:kind=joystick\": unknown kind \"joystick\" " + kinds, false},
        {{"sim:can0", "11:kind=tzlr:fw=x"}, "\"11:kind=tzlr:fw=x\": fw= takes a number 0 to 255, not \"x\"", false},
        {{"sim:can0", "15:kind=10port:fb=0"}, "\"15:kind=10port:fb=0\": fb= takes a feedback period of 1 to 60000 ms, not \"0\"", false},
        {{"sim:can0", "9:serial=-4"}, "\"9:serial=-4\": serial= takes a number 0 to 4294967295, not \"-4\"", false},
        {{"sim:can0", "factory"}, "\"factory\": a factory device needs a kind", false},
        {{"sim:can0", "9:refuse="}, "\"9:refuse=\": " + refuse + "\"\"", false},
        {{"sim:can0", "9:refuse=12345"}, "\"9:refuse=12345\": " + refuse + "\"12345\"", false},
        {{"sim:can0", "9:refuse=2005.256"}, "\"9:refuse=2005.256\": " + refuse + "\"2005.256\"", false},
        {{"sim:can0", "9:refuse=2005.x"}, "\"9:refuse=2005.x\": " + refuse + "\"2005.x\"", false},
        {{"sim:can0", "9:refuse=2005@nine"}, "\"9:refuse=2005@nine\": " + refuse + "\"2005@nine\"", false},
        // A bus that cannot be opened: the device's own reason.
        {{"nobus", "9"},
         "cannot open nobus: unknown CAN device \"nobus\" (expected socketcan:<interface> or sim:<name>)", false},
        {{"sim:no/bus", "9"}, "cannot open sim:no/bus: simulated CAN bus: invalid bus name \"no/bus\"", false},
        {{"--vehicle", "nobus", "sim:can0"},
         "cannot open nobus: unknown CAN device \"nobus\" (expected socketcan:<interface> or sim:<name>)", false},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& argument : c.arguments)
            command += " " + argument;
        SCOPED_TRACE(command);
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto result = RunProcess(argv);
        // Every refusal exits with status 1.
        EXPECT_EQ(result.exitStatus, 1);
        // Keeps the first line with its newline; with no newline, npos + 1 wraps to 0 and first is
        // empty.
        const std::string first = result.err.substr(0, result.err.find('\n') + 1);
        EXPECT_EQ(first, program + ": " + c.reason + "\n") << result.err;
        // The usage must begin exactly at the newline ending the first line; in cases without
        // usage, that text must not be there.
        EXPECT_EQ(result.err.find("\nusage: " + program) == first.size() - 1, c.usage) << result.err;
    }
}

} // namespace
