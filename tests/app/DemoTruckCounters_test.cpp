// The demo truck at 36 km/h while the counters its control program meters on switch,
// restart or start again under it: the tow plough selected and the spreader again, the
// 10-port valve module reset, and the control program ended and started again while
// the modules run on. The records, every one of them, book what the 10-port counted on
// its feedback inputs FB1 (the auger) and FB2 (the prewet pump), every step of them
// (the simulator keeps its counters over NMT commands: every step is material that left
// the truck, the motors' run-down after the program took their ports away too), but the
// one over the restart the module made of itself, and no port bursts.
#include "CAN/Interfaces/SimCanDevice.h"
#include "support/DBusDaemon.h"
#include "support/ForegroundDaemon.h"
#include "support/Kelvquin.h"
#include "support/Process.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"
#include "support/TruckList.h"

#include <gtest/gtest.h>
#include <linux/can.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace coredata::test;
using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The demo's 10-port at its factory id 15: its first port PDO carries the auger on port
// 1, its first transmit PDO the counters FB1 and FB2; its heartbeat says when it boots.
const unsigned Node = 15;
const unsigned PortPdo = 0x200 + Node;
const unsigned FeedbackPdo = 0x180 + Node;
const unsigned Heartbeat = 0x700 + Node;
// What a count of each is: 0.5 kg per auger revolution of 50 pulses, 20 ml per pump
// revolution of 50 pulses.
const double KgPerCount = 0.5 / 50.0;
const double LitresPerCount = 0.020 / 50.0;

class DemoTruckCounters : public ::testing::Test {
protected:
    DemoTruckCounters()
        : list({{"COREDATA_ROOT", root},
                {"COREDATA_BUS_ADDRESS", bus.Address()},
                {"COREDATA_DEMO_SCRIPT", root + "/truck.txt"}}),
          env(list.Settings())
    {
        // The hub reports the spreader powered; the operator does nothing.
        WriteFile(root + "/truck.txt", "0 6.SpreaderPower=1\n");
        SetUpTruckRoot(list, root);
        setenv("COREDATA_CAN_SIM_DIR", env.at("COREDATA_CAN_SIM_DIR").c_str(), 1);
        can0 = std::make_unique<SimCanDevice>("can0");
        unsetenv("COREDATA_CAN_SIM_DIR");
    }

    ~DemoTruckCounters() override
    {
        trellidon.reset();
        while (!others.empty())
            others.pop_back();
        while (!daemons.empty())
            daemons.pop_back();
    }

    // The processes of the list in order, the bus daemon being the test's.
    void StartTruck()
    {
        for (const ListedProcess& process : list.Processes()) {
            std::vector<std::string> argv = process.argv;
            if (process.ready == "bus")
                continue;
            if (process.name == "Trellidon") {
                trellidonArgv = argv;
                StartControlProgram();
            } else if (process.ready == "daemon") {
                argv.push_back("--no-daemon");
                daemons.push_back(std::make_unique<ListedDaemon>(root, argv, env, process.name));
            } else {
                others.push_back(std::make_unique<BackgroundProcess>(argv, env));
            }
        }
        records = std::make_unique<RawBusClient>(bus.Address());
        records->AddMatch("type='signal',path='/com/quillanverto/CoreData/Datum/DataLogging_SystemState',"
                          "member='Changed'");
    }

    void StartControlProgram()
    {
        Take();
        trellidon = std::make_unique<ListedDaemon>(root, trellidonArgv, env, "Trellidon");
        running = true;
    }

    // SIGTERM: the ports at 0 first, then the program reads on while the motors run
    // down and ends in order, its last record written.
    void EndControlProgram()
    {
        Take();
        ending = true;
        trellidon->Process().Kill(SIGTERM);
        ASSERT_EQ(trellidon->Process().Wait(seconds(30)), 0);
        Take();
        EXPECT_TRUE(zeroed) << "no all-zero port frame at the end";
        running = ending = zeroed = false;
        trellidon.reset();
    }

    // The module restarts of itself (an NMT reset from another hand than the program's):
    // the step over its boot-up is not booked, by rule, since the program cannot know what
    // it counted until then; the count leaves that step out.
    void ResetModuleOfItself()
    {
        Take();
        can_frame reset{};
        reset.can_id = 0x000;
        reset.can_dlc = 2;
        reset.data[0] = 0x81;
        reset.data[1] = Node;
        ASSERT_TRUE(can0->Write(reset));
        ownReset = true;
    }

    // What can0 carried and the records written, taken in.
    void Take()
    {
        can_frame frame{};
        timespec reached{};
        while (can0->Read(frame, reached) == ICanDevice::ReadResult::Frame) {
            const unsigned id = frame.can_id & CAN_EFF_MASK;
            if (id == FeedbackPdo) {
                frames.push_back({running, false, frame});
            } else if (id == Heartbeat && frame.can_dlc >= 1 && frame.data[0] == 0 && ownReset) {
                frames.push_back({running, true, frame});
                ownReset = false;
            } else if (id == PortPdo && frame.can_dlc >= 2) {
                ports.push_back({Clock::now(), (frame.data[0] | frame.data[1] << 8) * 100.0 / 1023.0});
                if (ending && std::all_of(frame.data, frame.data + frame.can_dlc, [](__u8 b) { return b == 0; }))
                    zeroed = true;
            }
        }
        if (!records)
            return;
        for (const BusSignal& signal : records->TakeSignals())
            if (signal.member == "Changed" && !signal.args.empty())
                written.push_back(ParseRecordTotals(signal.args.front()).value_or(RecordTotals{}));
    }

    // Runs on for the time, taking in what comes.
    void Drive(milliseconds time)
    {
        TakeInFor(time, [this] { Take(); });
    }

    // The auger's mean duty over the last two seconds of port frames.
    double MeanDuty()
    {
        Take();
        double sum = 0.0;
        int count = 0;
        for (auto port = ports.rbegin(); port != ports.rend() && Clock::now() - port->at <= seconds(2); ++port) {
            sum += port->duty;
            ++count;
        }
        return count ? sum / count : 0.0;
    }
    bool Settles(seconds limit = seconds(60))
    {
        return WaitUntil([&] { return std::abs(MeanDuty() - 60.0) <= 3.0; }, limit);
    }
    double HighestDutySince(Clock::time_point since)
    {
        Take();
        double highest = 0.0;
        for (const Port& port : ports)
            if (port.at >= since)
                highest = std::max(highest, port.duty);
        return highest;
    }

    // What FB1 and FB2 counted from the first frame after the first start of a control
    // program to the end of the last: every step, across the boot-ups the program's own
    // resets make (an implement switch, a start) and between two programs, but for the
    // step over the boot-up of the module's restart of itself.
    std::pair<double, double> Counted() const
    {
        double auger = 0.0, prewet = 0.0;
        const Frame* previous = nullptr;
        for (const Frame& frame : frames) {
            if (frame.ownRestart) {
                previous = nullptr;
                continue;
            }
            if (!previous && !frame.running)
                continue;
            if (previous) {
                const auto word = [](const can_frame& f, int w) { return static_cast<unsigned>(f.data[2 * w] | f.data[2 * w + 1] << 8); };
                auger += static_cast<double>((word(frame.frame, 0) - word(previous->frame, 0)) & 0xFFFFu);
                prewet += static_cast<double>((word(frame.frame, 1) - word(previous->frame, 1)) & 0xFFFFu);
            }
            previous = &frame;
        }
        return {auger * KgPerCount, prewet * LitresPerCount};
    }

    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    DBusDaemon bus;
    const TruckList list;
    const Environment env;
    std::unique_ptr<SimCanDevice> can0;
    std::vector<std::unique_ptr<ListedDaemon>> daemons;
    std::vector<std::unique_ptr<BackgroundProcess>> others;
    std::vector<std::string> trellidonArgv;
    std::unique_ptr<ListedDaemon> trellidon;
    std::unique_ptr<RawBusClient> records;
    // A control program runs: from its start to its end.
    bool running = false;
    bool ending = false;
    // The all-zero port frame of the end came.
    bool zeroed = false;
    // The test reset the module; the boot-up after it is the module's restart of itself.
    bool ownReset = false;
    struct Frame {
        bool running;
        // The boot-up of the module's restart of itself (a frame of its heartbeat).
        bool ownRestart;
        can_frame frame;
    };
    std::vector<Frame> frames;
    struct Port {
        Clock::time_point at;
        double duty;
    };
    std::vector<Port> ports;
    std::vector<RecordTotals> written;
};

// Settled at 36 km/h (the auger near 60 %): the tow plough for 5 s and the spreader
// again, twice; the 10-port reset of itself (its node mapping starts it again); the
// control program stopped at speed and, 3 s later, started again while the modules run
// on; each time the auger spreads again. Half a minute later the program ends. Every
// record books no more than the module turns out in three seconds at full duty; all of
// them add up to what FB1 and FB2 counted from the first start on, within 0.1 %; after
// each event the auger's port stays within 5 points of its target or of where it
// settled after the event.
TEST_F(DemoTruckCounters, RecordsHoldWhatFB1AndFB2CountedThroughSwitchResetAndRestart)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(Settles()) << MeanDuty();
    // No burst after an event: the port within 5 points of its level, the target of 60 %
    // or the level it settled at after the event, wherever the loop dithers on a loaded
    // machine.
    const auto expectNoBurst = [&](Clock::time_point event, const char* what) {
        EXPECT_LE(HighestDutySince(event), std::max(60.0, MeanDuty()) + 5.0) << what;
    };

    const auto kelvquin = [&](const std::string& value) {
        ASSERT_NE(RunKelvquin(bus.Address(), {"set", "int", "ImplementIndex", value}), "<error>");
    };
    auto event = Clock::now();
    for (int trip = 0; trip < 2; ++trip) {
        ASSERT_NO_FATAL_FAILURE(kelvquin("1"));
        Drive(seconds(5));
        event = Clock::now();
        ASSERT_NO_FATAL_FAILURE(kelvquin("0"));
        ASSERT_TRUE(Settles()) << "after the tow plough: " << MeanDuty();
        Drive(seconds(3));
        expectNoBurst(event, "after the tow plough");
    }

    event = Clock::now();
    ASSERT_NO_FATAL_FAILURE(ResetModuleOfItself());
    Drive(seconds(3));
    ASSERT_TRUE(Settles()) << "after the module's reset: " << MeanDuty();
    Drive(seconds(3));
    expectNoBurst(event, "after the module's reset");

    ASSERT_NO_FATAL_FAILURE(EndControlProgram());
    Drive(seconds(3));
    event = Clock::now();
    StartControlProgram();
    ASSERT_TRUE(Settles()) << "after the start: " << MeanDuty();
    Drive(seconds(3));
    expectNoBurst(event, "after the start");
    // Half a minute more of spreading, so that the count (some 40 kg and 1.5 L) is large
    // beside a count's rounding at each end of a run-down.
    Drive(seconds(30));
    ASSERT_NO_FATAL_FAILURE(EndControlProgram());

    ASSERT_GT(written.size(), 20u);
    RecordTotals sum;
    for (const RecordTotals& record : written) {
        // A record covers a second, or a few where a loaded machine held the program up:
        // never the hundreds of kilograms of a step from a refreshed or restarted counter.
        EXPECT_LE(record.kg, 10.0) << "a record's kilograms";
        EXPECT_LE(record.litres, 0.4) << "a record's litres";
        sum.kg += record.kg;
        sum.litres += record.litres;
    }
    const auto [kg, litres] = Counted();
    RecordProperty("kg", std::to_string(sum.kg) + " booked of " + std::to_string(kg));
    RecordProperty("L", std::to_string(sum.litres) + " booked of " + std::to_string(litres));
    ASSERT_GT(kg, 25.0);
    EXPECT_NEAR(sum.kg, kg, 0.001 * kg) << "kg";
    EXPECT_NEAR(sum.litres, litres, 0.001 * litres) << "L";
}

} // namespace
