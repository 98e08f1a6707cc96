// The whole truck on a PC: the data store, the persistence daemon on the demo store with
// the demo truck's calibrations, the control program with a sample configuration, and
// the simulated truck (the modules of the configuration on can0, their valves turning
// motors whose pick-ups count back, and a vehicle sending its wheel speed on can1).
//
// 3600 speed pulses per km, 0.5 kg per auger revolution, 50 pulses per revolution and
// 500 RPM at full flow; the plant reaches 0.8 of that: 333 pulses/s at 100 %. At 36 km/h
// and 200 kg/km the auger turns 2 kg/s = 4 rev/s = 200 pulses/s, a duty of 60 %.
#include "CAN/Interfaces/SimCanDevice.h"
#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/Wire.h"
#include "CoreData/DataLoggingSystemState.h"
#include "app/StopSignals.h"
#include "support/DBusDaemon.h"
#include "support/ForegroundDaemon.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"
#include "support/Process.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"
#include "support/TruckList.h"

#include <gtest/gtest.h>
#include <linux/can.h>
#include <syslog.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <set>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace coredata::test;
using kit::Interfaces::CAN::SimCanDevice;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The valve modules fitted once sit at their factory ids: the 10-port at 15 (its first
// port PDO 0x20F carries the auger on port 1), the direct module at 13.
const unsigned AugerPdo = 0x200 + 15;
// Its first transmit PDO carries the counters of the auger (FB1) and the prewet pump (FB2).
const unsigned FeedbackPdo = 0x180 + 15;

// A truck: the demo truck of scripts/demo-truck.list, or another configuration with
// more modules than the demo truck's.
struct Truck {
    const char* name;
    const char* configuration; // below the source tree; nullptr: the demo truck's
    std::vector<std::string> moreNodes;
};

std::ostream& operator<<(std::ostream& out, const Truck& truck)
{
    return out << truck.name;
}

const Truck Trucks[] = {
    {"SampleSystem", "XML/samples/system.xml",
     {"factory:kind=20port:serial=201", "factory:kind=rx27:serial=401", "factory:kind=tzlr:serial=501"}},
    {"DemoTruck", nullptr, {}},
};

// One port command as the valve module gets it: 0..1023 for 0..100 % duty.
double Duty(const can_frame& frame, unsigned port)
{
    const unsigned word = frame.data[2 * (port - 1)] | (frame.data[2 * (port - 1) + 1] << 8);
    return word * 100.0 / 1023.0;
}

// A data-logging record as kelvquin prints it: name=value fields.
std::map<std::string, double> Fields(const std::string& line)
{
    std::map<std::string, double> fields;
    std::istringstream in(line);
    for (std::string field; in >> field;) {
        const auto equals = field.find('=');
        if (equals != std::string::npos)
            fields[field.substr(0, equals)] = std::atof(field.c_str() + equals + 1);
    }
    return fields;
}

// The time a record spans, in seconds, from the text of its "Changed" (its time spans
// are the third array, the record's own the first of them); NaN without one.
double RecordSeconds(const std::string& text)
{
    long long seconds = 0, nanoseconds = 0;
    const auto times = text.find("[(");
    if (times == std::string::npos || std::sscanf(text.c_str() + times + 2, "%lld, %lld", &seconds, &nanoseconds) != 2)
        return std::nan("");
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

// The programs of a truck as scripts/demo-truck.list lists them, started by the test
// on the test bench's bus: the data store, the persistence daemon on the demo store
// with the demo truck's calibrations, the simulated truck and the control program with
// the configuration; a peer on can0 keeps what the bus carries.
class TruckProcesses : public ::testing::Test {
protected:
    explicit TruckProcesses(const Truck& fitted)
        : moreNodes(fitted.moreNodes),
          // The hub reports the spreader powered, as on the demo truck: without it the
          // spreading system is not active and nothing spreads. The operator does nothing.
          list({{"COREDATA_ROOT", root},
                {"COREDATA_BUS_ADDRESS", bus.Address()},
                {"COREDATA_DEMO_SCRIPT", root + "/truck.txt"}}),
          env(list.Settings())
    {
        WriteFile(root + "/truck.txt", "0 6.SpreaderPower=1\n");
        SetUpTruckRoot(list, root, fitted.configuration ? fitted.configuration : "");
        const std::string canDir = env.at("COREDATA_CAN_SIM_DIR");
        setenv("COREDATA_CAN_SIM_DIR", canDir.c_str(), 1);
        can0 = std::make_unique<SimCanDevice>("can0");
        unsetenv("COREDATA_CAN_SIM_DIR");
    }

    ~TruckProcesses() override
    {
        while (!started.empty())
            started.pop_back();
    }

    // Every process of the list but the bus daemon (the test bench's), each ready before
    // the next starts. The simulator plays the modules of the truck on can0 and, unless a
    // separate vehicle is asked for, the vehicle on can1; a separate vehicle is a
    // simulator of its own that only sends the wheel speed (its modules sit on a bus
    // nobody else uses), so that the vehicle's frames can stop while the modules go on.
    void StartTruck(bool separateVehicle = false, bool controlProgram = true)
    {
        for (const ListedProcess& process : list.Processes()) {
            std::vector<std::string> argv = process.argv;
            if (process.ready == "bus" || (!controlProgram && process.name == "Trellidon"))
                continue;
            if (process.ready == "daemon" || process.ready == "started") {
                if (process.ready == "daemon")
                    argv.push_back("--no-daemon");
                started.push_back({process.name, std::make_unique<ListedDaemon>(root, argv, env, process.name), {}});
                continue;
            }
            if (process.name == "canopen-node-sim") {
                argv.insert(argv.end(), moreNodes.begin(), moreNodes.end());
                if (separateVehicle) {
                    std::vector<std::string> options = argv;
                    const std::string speed = TakeOption(options, "--speed");
                    const std::string vehicleBus = TakeOption(argv, "--vehicle");
                    started.push_back({"vehicle", {},
                                       std::make_unique<BackgroundProcess>(
                                           std::vector<std::string>{argv.front(), "--vehicle", vehicleBus, "--speed",
                                                                    speed, "sim:idle"},
                                           env)});
                }
            }
            started.push_back({process.name, {}, std::make_unique<BackgroundProcess>(argv, env)});
        }
        server = &Program("quindelad");
        if (!controlProgram)
            return;
        trellidon = &Program("Trellidon");
        logs = &Started("Trellidon").daemon->Logs();
        if (separateVehicle)
            vehicle = &Program("vehicle");
    }

    struct StartedProcess {
        std::string name;
        std::unique_ptr<ListedDaemon> daemon;
        std::unique_ptr<BackgroundProcess> process;
    };
    StartedProcess& Started(const std::string& name)
    {
        for (auto& process : started)
            if (process.name == name)
                return process;
        throw std::runtime_error(name + " was not started");
    }
    BackgroundProcess& Program(const std::string& name)
    {
        StartedProcess& process = Started(name);
        return process.daemon ? process.daemon->Process() : *process.process;
    }

    // The listed programs of these names started again, in list order, each ready
    // before the next, as after a power cut or a restart of the control program; one
    // still running is killed first.
    void StartAgain(const std::set<std::string>& names)
    {
        for (auto process = started.begin(); process != started.end();)
            process = names.count(process->name) ? started.erase(process) : std::next(process);
        for (const ListedProcess& process : list.Processes()) {
            if (!names.count(process.name))
                continue;
            std::vector<std::string> argv = process.argv;
            if (process.ready == "daemon" || process.ready == "started") {
                if (process.ready == "daemon")
                    argv.push_back("--no-daemon");
                started.push_back({process.name, std::make_unique<ListedDaemon>(root, argv, env, process.name), {}});
            } else {
                started.push_back({process.name, {}, std::make_unique<BackgroundProcess>(argv, env)});
            }
        }
        server = &Program("quindelad");
        trellidon = &Program("Trellidon");
        logs = &Started("Trellidon").daemon->Logs();
    }

    // Takes in what can0 carried: the auger duty of every port frame, with its time,
    // and the 10-port's feedback counters FB1 and FB2 with the time they were sent.
    void Collect()
    {
        can_frame frame{};
        timespec reached{};
        while (can0->Read(frame, reached) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame) {
            const unsigned id = frame.can_id & CAN_EFF_MASK;
            if (id == FeedbackPdo)
                feedback.push_back({SentAt(reached),
                                    static_cast<std::uint16_t>(frame.data[0] | frame.data[1] << 8),
                                    static_cast<std::uint16_t>(frame.data[2] | frame.data[3] << 8)});
            if (id == AugerPdo && frame.can_dlc >= 2)
                duties.push_back({Clock::now(), Duty(frame, 1)});
            if (IsValvePortFrame(id))
                valveFrames.push_back({Clock::now(), frame});
            if (IsTenPortFrame(id))
                tenPortFrames.push_back({SentAt(reached), frame});
            if (IsPortFrame(id))
                portFrames.push_back({SentAt(reached), frame});
            if (id == FeedbackPdo)
                feedbackFrames.push_back({tenPortFrames.size(), frame});
        }
        while (!duties.empty() && Clock::now() - duties.front().first > seconds(10))
            duties.pop_front();
    }
    // When a frame of the simulated bus was sent: the time of the program that sent it,
    // not of this test's read, which a loaded machine may hold up.
    static Clock::time_point SentAt(const timespec& reached)
    {
        return Clock::time_point(seconds(reached.tv_sec) + std::chrono::nanoseconds(reached.tv_nsec));
    }
    // The first port PDOs of the 10-port and of the direct module.
    static bool IsValvePortFrame(unsigned id) { return id == AugerPdo || id == 0x20D; }
    // The port PDOs of the 10-port: ports 1-4, 5-8 and 9-10.
    static bool IsTenPortFrame(unsigned id) { return id == AugerPdo || id == AugerPdo + 0x100 || id == AugerPdo + 0x200; }
    // Every port PDO of the 10-port and of the direct module (ports 1-4 and 5-8).
    static bool IsPortFrame(unsigned id) { return IsTenPortFrame(id) || id == 0x20D || id == 0x30D; }
    // The mean auger duty of the last window; NaN without frames.
    double MeanDuty(milliseconds window = seconds(2))
    {
        Collect();
        double sum = 0;
        int count = 0;
        for (const auto& [at, duty] : duties)
            if (Clock::now() - at <= window) {
                sum += duty;
                ++count;
            }
        return count ? sum / count : std::nan("");
    }

    // One kelvquin run at a time, at most one every 150 ms: polling must not load the
    // programs it watches.
    std::string Kelvquin(const std::vector<std::string>& args) const
    {
        const auto next = lastKelvquin + milliseconds(150);
        if (Clock::now() < next)
            std::this_thread::sleep_until(next);
        lastKelvquin = Clock::now();
        return RunKelvquin(bus.Address(), args);
    }
    double Number(const std::string& name) const
    {
        const std::string text = Kelvquin({"get", "double", name});
        return text == "<error>" ? std::nan("") : std::atof(text.c_str());
    }
    bool Flag(const std::string& name) const { return Kelvquin({"get", "bool", name}) == "true"; }
    void Set(const std::string& type, const std::string& name, const std::string& value) const
    {
        ASSERT_NE(Kelvquin({"set", type, name, value}), "<error>") << name;
    }

    // Waits until the auger spreads steadily at the duty: the mean of the last two
    // seconds within the tolerance.
    bool SettlesAt(double duty, double tolerance, seconds limit = seconds(30))
    {
        return WaitUntil([&] { return std::fabs(MeanDuty() - duty) <= tolerance; }, limit);
    }

    // The next n records the data reporter writes (one a second), each once.
    std::vector<std::map<std::string, double>> Records(int n)
    {
        std::vector<std::map<std::string, double>> records;
        std::string last = Kelvquin({"get", "record", "DataLogging_SystemState"});
        WaitUntil(
            [&] {
                Collect();
                const std::string line = Kelvquin({"get", "record", "DataLogging_SystemState"});
                if (line != last && line != "<error>") {
                    records.push_back(Fields(line));
                    last = line;
                }
                return static_cast<int>(records.size()) >= n;
            },
            // A record a second; a poll that is slow on a loaded machine misses some, which
            // biases nothing (the sums are over the records taken, with their own times).
            seconds(10 * n));
        return records;
    }

    // What a run of records booked, one after the other with none left out: their time,
    // the distance and the granular kilograms.
    struct RecordSums {
        int records = 0;
        double seconds = 0.0, km = 0.0, kg = 0.0;
    };
    // Records as the data reporter writes them (one a second), taken from their "Changed"
    // as they come, so that a loaded machine that holds up the test makes it miss none.
    // The sums of records that follow each other hold what the truck did from the first
    // one's start to the last one's end, but for what the frames at the two ends had not
    // yet told the program: at most the longest gap between two frames of the vehicle's
    // speed or the 10-port's counters, which a loaded machine stretches. At least `least`
    // records, and as many more as make that gap at most `share` of their time. A gap of
    // the vehicle's of 1 s or more (after which the program takes the speed as lost and
    // books the silence as standing) starts the sums anew. Empty sums after the limit.
    RecordSums ContiguousRecords(int least, double share, seconds limit)
    {
        setenv("COREDATA_CAN_SIM_DIR", env.at("COREDATA_CAN_SIM_DIR").c_str(), 1);
        SimCanDevice can1("can1", SimCanDevice::Role::ListenOnly);
        unsetenv("COREDATA_CAN_SIM_DIR");
        RawBusClient records(bus.Address());
        records.AddMatch("type='signal',path='/com/quillanverto/CoreData/Datum/DataLogging_SystemState',"
                         "member='Changed'");
        std::vector<Clock::time_point> vehicle; // when its frames were sent
        std::size_t counters = feedback.size(); // the 10-port's counter frames from here on
        RecordSums sums;
        bool first = true; // begun before the frames were watched: left out
        double gap = 0.0;
        const auto longestGap = [](const std::vector<Clock::time_point>& sent) {
            double longest = 0.0;
            for (std::size_t i = 1; i < sent.size(); ++i)
                longest = std::max(longest, std::chrono::duration<double>(sent[i] - sent[i - 1]).count());
            return longest;
        };
        const bool enough = WaitUntil(
            [&] {
                Collect();
                can_frame frame{};
                timespec reached{};
                while (can1.Read(frame, reached) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame)
                    vehicle.push_back(SentAt(reached));
                if (longestGap(vehicle) >= 1.0) {
                    vehicle.erase(vehicle.begin(), vehicle.end() - 1);
                    counters = feedback.size();
                    sums = {};
                    first = true;
                }
                for (const BusSignal& signal : records.TakeSignals()) {
                    if (signal.member != "Changed" || signal.args.size() != 1)
                        continue; // the bus's own, such as NameAcquired
                    const std::optional<RecordTotals> totals = ParseRecordTotals(signal.args.front());
                    const double spans = RecordSeconds(signal.args.front());
                    if (!totals || !std::isfinite(spans)) {
                        ADD_FAILURE() << signal.args.front();
                        continue;
                    }
                    if (std::exchange(first, false))
                        continue;
                    ++sums.records;
                    sums.seconds += spans;
                    sums.km += totals->km;
                    sums.kg += totals->kg;
                }
                std::vector<Clock::time_point> counted;
                for (std::size_t i = counters; i < feedback.size(); ++i)
                    counted.push_back(feedback[i].sent);
                gap = std::max(longestGap(vehicle), longestGap(counted));
                return sums.records >= least && gap <= share * sums.seconds;
            },
            limit);
        EXPECT_TRUE(enough) << sums.records << " records of " << sums.seconds << " s, frames up to " << gap
                            << " s apart";
        return enough ? sums : RecordSums{};
    }

    const std::vector<std::string> moreNodes;
    KelvquinRecorder recorder;
    const std::string root = recorder.Root();
    DBusDaemon bus;
    const TruckList list;
    const Environment env;
    std::unique_ptr<SimCanDevice> can0;
    std::vector<StartedProcess> started; // in start order
    BackgroundProcess* server = nullptr;
    BackgroundProcess* vehicle = nullptr;
    LogListener* logs = nullptr;
    BackgroundProcess* trellidon = nullptr;
    std::deque<std::pair<Clock::time_point, double>> duties;
    std::vector<std::pair<Clock::time_point, can_frame>> valveFrames;
    std::vector<std::pair<Clock::time_point, can_frame>> tenPortFrames;
    std::vector<std::pair<Clock::time_point, can_frame>> portFrames;
    // The 10-port's feedback counters (FB1 the auger's, FB2 the prewet's), in bus
    // order, each with the number of its port frames that went before it.
    std::vector<std::pair<std::size_t, can_frame>> feedbackFrames;
    struct Counters {
        Clock::time_point sent;
        std::uint16_t auger, prewet;
    };
    std::vector<Counters> feedback;
    mutable Clock::time_point lastKelvquin;
};

class TruckInABox : public TruckProcesses, public ::testing::WithParamInterface<Truck> {
protected:
    TruckInABox() : TruckProcesses(GetParam()) {}
};

TEST_P(TruckInABox, SpreadsAtTheSetRateFollowsSpeedAndRateAndStopsWithTheSystem)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());

    // 36 km/h: the speedometer follows the wheel speed and the auger settles at 60 %.
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(Number("Speed_KPH") - 36.0) <= 1.0; }, seconds(20)))
        << Number("Speed_KPH");
    ASSERT_TRUE(SettlesAt(60.0, 1.5)) << MeanDuty();
    // A smoothed value, each look at it a program run that a loaded machine may hold up
    // for seconds: looked at as long as the auger was given to settle.
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(Number("GranularActual_kg_km") - 200.0) <= 4.0; }, seconds(30)))
        << Number("GranularActual_kg_km");
    EXPECT_FALSE(Flag("AugFBErr"));
    EXPECT_FALSE(Flag("AugRangeErr"));

    // Ten records of one second each, or more while frames come far apart: 0.01 km and
    // 2.0 kg a second, to 3 %, of which their ends' frames may make 1 %.
    const RecordSums records = ContiguousRecords(10, 0.01, seconds(180));
    ASSERT_GE(records.records, 10);
    EXPECT_NEAR(records.km / records.seconds, 0.01, 0.0003) << records.records << " records";
    EXPECT_NEAR(records.kg / records.seconds, 2.0, 0.06) << records.records << " records";

    // 72 km/h asks for 400 pulses/s, above the 333 the auger can turn: full duty, and
    // the range error once the shortfall has lasted 5 s, timed from before the speed was
    // set (the test may see the set done late, never early).
    const auto faster = Clock::now();
    Set("double", "TruckSim_Speed_KPH", "72");
    ASSERT_TRUE(SettlesAt(100.0, 0.5)) << MeanDuty();
    EXPECT_TRUE(WaitUntil([&] { return Flag("AugRangeErr"); }, seconds(30)));
    EXPECT_GE(Clock::now() - faster, seconds(5)) << "the range error waits 5 s";
    EXPECT_FALSE(Flag("AugFBErr"));

    // Back to 36 km/h at half the rate: 30 %.
    Set("double", "TruckSim_Speed_KPH", "36");
    Set("double", "GranularSet_kg_km", "100");
    EXPECT_TRUE(SettlesAt(30.0, 1.5)) << MeanDuty();
    EXPECT_TRUE(WaitUntil([&] { return !Flag("AugRangeErr"); }, seconds(30)));

    // The spreader locked: the system is no longer active, and every spreading valve
    // goes to 0 on the bus within the node's two ticks and stays there: ports 1 to 3 of
    // the 10-port, port 1 of the direct module.
    Collect();
    valveFrames.clear();
    Set("bool", "SpreaderLocked", "1");
    // Frames are timed when read: read them while waiting, so that the ones sent
    // before the lock are not taken for later ones.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Collect();
            return !Flag("SystemActive");
        },
        seconds(5)));
    const auto spreadingPorts = [](unsigned id) { return id == AugerPdo ? 3u : 1u; };
    const auto allZero = [&](const can_frame& frame) {
        const unsigned id = frame.can_id & CAN_EFF_MASK;
        for (unsigned port = 1; port <= spreadingPorts(id); ++port)
            if (Duty(frame, port) != 0.0)
                return false;
        return true;
    };
    // Each valve module's frames from its first all-zero one on, in the order sent: a
    // loaded machine may read the last driving frames late, never after that one.
    const auto zeroedModules = [&] {
        std::set<unsigned> zeroed;
        for (const auto& entry : valveFrames)
            if (allZero(entry.second))
                zeroed.insert(entry.second.can_id & CAN_EFF_MASK);
        return zeroed;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            Collect();
            return zeroedModules().count(AugerPdo) != 0;
        },
        seconds(3)));
    const auto zeroSeen = Clock::now();
    WaitUntil(
        [&] {
            Collect();
            return Clock::now() - zeroSeen > seconds(2);
        },
        seconds(10));
    Collect();
    std::set<unsigned> zeroed;
    for (const auto& entry : valveFrames) {
        const can_frame& frame = entry.second;
        const unsigned id = frame.can_id & CAN_EFF_MASK;
        if (zeroed.count(id) != 0)
            EXPECT_TRUE(allZero(frame)) << std::hex << id << " drives again after its all-zero frame";
        else if (allZero(frame))
            zeroed.insert(id);
    }
    for (const auto& entry : valveFrames)
        EXPECT_EQ(zeroed.count(entry.second.can_id & CAN_EFF_MASK), 1u)
            << std::hex << (entry.second.can_id & CAN_EFF_MASK) << " never sent all its valves at 0";
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
}

INSTANTIATE_TEST_SUITE_P(Configurations, TruckInABox, ::testing::ValuesIn(Trucks),
                         [](const ::testing::TestParamInfo<Truck>& info) { return std::string(info.param.name); });

// What the demo truck's valves do when spreading must stop or must not run away: the
// vehicle's speed frames stop, the spreader is disabled while spreading, the control
// program is stopped or loses its data store, and the start-up itself.
enum class Event { SpeedFramesStop, SpreaderDisabled, Sigterm, DataStoreKilled, StartUp, Sigint, PowerDown };

const NamedCase<Event> SafetyCases[] = {{"SpeedFramesStop", Event::SpeedFramesStop},
                                        {"SpreaderDisabled", Event::SpreaderDisabled},
                                        {"Sigterm", Event::Sigterm},
                                        {"DataStoreKilled", Event::DataStoreKilled},
                                        {"StartUp", Event::StartUp}};

// A data-logging record as the data store's change signal carries it: its ints, its
// doubles and its time pairs, in their text forms.
CoreData::DataLoggingSystemState RecordOfSignal(const std::string& text)
{
    CoreData::DBus::DataLoggingSystemStateWire wire;
    auto& ints = wire._1;
    auto& doubles = wire._2;
    auto& times = wire._3;
    // The three arrays in order; the numbers of each as they come.
    int array = -1;
    std::vector<long long> pair;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '[') {
            ++array;
            ++i;
            continue;
        }
        if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t used = 0;
            const double number = std::stod(text.substr(i), &used);
            i += used;
            if (array == 0)
                ints.push_back(static_cast<int>(number));
            else if (array == 1)
                doubles.push_back(number);
            else if (array == 2) {
                pair.push_back(static_cast<long long>(number));
                if (pair.size() == 2) {
                    ::DBus::Struct<int, int> time;
                    time._1 = static_cast<int>(pair[0]);
                    time._2 = static_cast<int>(pair[1]);
                    times.push_back(time);
                    pair.clear();
                }
            }
            continue;
        }
        ++i;
    }
    return CoreData::DBus::FromWire(wire);
}

// The counts a 16-bit counter (the word of the frames' payloads) went on by, from the
// first frame to the last.
double Counted(const std::vector<can_frame>& frames, unsigned word)
{
    const auto counter = [word](const can_frame& frame) {
        return static_cast<unsigned>(frame.data[2 * word] | (frame.data[2 * word + 1] << 8));
    };
    double counted = 0.0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        counted += static_cast<double>((counter(frames[i]) - counter(frames[i - 1])) & 0xFFFFu);
    return counted;
}

// The data-logging records the data store announces, each taken as it comes (what the
// bus holds may take more than one read), and what they booked together.
class RecordsWritten {
public:
    explicit RecordsWritten(const std::string& busAddress) : m_Watcher(busAddress)
    {
        m_Watcher.AddMatch("type='signal',path='" + std::string(Path) + "'");
    }

    // Takes in every record announced so far; how many there are.
    std::size_t Take()
    {
        for (auto signals = m_Watcher.TakeSignals(); !signals.empty(); signals = m_Watcher.TakeSignals())
            for (const BusSignal& signal : signals)
                if (signal.member == "Changed" && signal.path == Path && !signal.args.empty())
                    m_Written.push_back(RecordOfSignal(signal.args.front()));
        return m_Written.size();
    }
    void Clear() { m_Written.clear(); }
    // Takes in every record the data store announced before it answers a call of the
    // watcher's own (its signals and its answers come in the order it sends them): what
    // it took before, a write of a program that has ended included.
    std::size_t TakeAllBefore()
    {
        m_Watcher.Call("com.quillanverto.CoreData", Path, "com.quillanverto.CoreData.DataLoggingSystemStateDatum",
                       "Read");
        return Take();
    }
    // The granular kilograms of the last record taken.
    double LastKg() const
    {
        return m_Written.empty() ? std::nan("") : Kilograms(m_Written.back());
    }

    // The granular kilograms of every mode, and the prewet litres.
    double Kg() const { return Kilograms(Sum()); }
    double Litres() const
    {
        const CoreData::DataLoggingSystemState sum = Sum();
        return sum.delta_prewet_modes.speed_quantity + sum.delta_prewet_direct_modes.speed_quantity;
    }

private:
    static constexpr const char* Path = "/com/quillanverto/CoreData/Datum/DataLogging_SystemState";

    static double Kilograms(const CoreData::DataLoggingSystemState& record)
    {
        return record.delta_granular_modes.speed_quantity + record.delta_granular_prewet_modes.speed_quantity +
               record.delta_granular_direct_modes.speed_quantity +
               record.delta_granular_prewet_direct_modes.speed_quantity;
    }

    CoreData::DataLoggingSystemState Sum() const
    {
        CoreData::DataLoggingSystemState sum;
        for (const auto& record : m_Written)
            sum = sum + record;
        return sum;
    }

    RawBusClient m_Watcher;
    std::vector<CoreData::DataLoggingSystemState> m_Written;
};

// The demo truck, with what the tests of its ends look at.
class DemoTruckEnding : public TruckProcesses {
protected:
    DemoTruckEnding() : TruckProcesses(Trucks[1])
    {
        // The fatal-error flag is set through the real client, which fails without the
        // data store.
        const std::string client = root + "/8350/rc/kelvquin";
        std::filesystem::remove(client);
        std::filesystem::create_symlink(BuiltProgram("tools/kelvquin/kelvquin"), client);
    }

    // Every port word of the 10-port frame, ports 1 to 4 of its first PDO and so on.
    static bool AllPortsZero(const can_frame& frame)
    {
        for (unsigned port = 1; port <= 4; ++port)
            if (Duty(frame, port) != 0.0)
                return false;
        return true;
    }

    // After the control program ended: the last frame of each port PDO of the 10-port
    // carries 0 on every port, and so does the last of them all.
    void ExpectTheLastTenPortFramesAllZero()
    {
        Collect();
        ASSERT_FALSE(tenPortFrames.empty());
        std::map<unsigned, can_frame> last;
        for (const auto& [at, frame] : tenPortFrames)
            last[frame.can_id & CAN_EFF_MASK] = frame;
        ASSERT_EQ(last.size(), 3u) << "ports 1-4, 5-8 and 9-10";
        for (const auto& [id, frame] : last)
            EXPECT_TRUE(AllPortsZero(frame)) << std::hex << id << ": ports " << std::dec << Duty(frame, 1) << " "
                                             << Duty(frame, 2) << " " << Duty(frame, 3) << " %";
        EXPECT_TRUE(AllPortsZero(tenPortFrames.back().second));
    }

    bool LoggedCritical(const std::string& text)
    {
        for (const auto& raw : logs->Lines()) {
            const LogLine line = ParseSyslogLine(raw);
            if ((line.priority & LOG_PRIMASK) == LOG_CRIT && line.text.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // The control program's exit status once it has ended (-2 when it did not within
    // 30 s), taking in the bus and the log lines meanwhile.
    int WaitForTheEnd()
    {
        WaitUntil(
            [&] {
                Collect();
                return !trellidon->Running();
            },
            seconds(30));
        return trellidon->Wait(milliseconds(0));
    }

    // The position of the first log line with the text among all lines; -1 when none.
    int LineWith(const std::string& text)
    {
        const auto lines = logs->Lines();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (ParseSyslogLine(lines[i]).text.find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

    // The data store stops answering (SIGSTOP) until SIGCONT; the main loop meets it at a
    // store call within a second (the data reporter writes every second).
    void StallTheDataStore()
    {
        server->Kill(SIGSTOP);
        WaitUntil(
            [&] {
                Collect();
                return false;
            },
            seconds(2));
    }

    // The stored text of a row, read from the file as the next start reads it.
    std::string Stored(const std::string& id) const
    {
        std::string text = RunProcess({"sqlite3", "-cmd", ".timeout 20000", root + "/8350/etc/config.db",
                                       "SELECT value FROM sysvar WHERE id = '" + id + "'"})
                               .out;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
    double StoredNumber(const std::string& id) const
    {
        const std::string text = Stored(id);
        return text.empty() ? std::nan("") : std::atof(text.c_str());
    }
    bool StoredBecomes(const std::string& id, double value)
    {
        return WaitUntil(
            [&] {
                Collect();
                return StoredNumber(id) == value;
            },
            seconds(30));
    }

    // The next run of a test of several: from the second on, the control program starts
    // anew (the motors stood when the last one ended) and only its records and the
    // counters from then on are kept. Then the truck spreads steadily and a record has
    // just come.
    void NextRun(RecordsWritten& written, bool& first)
    {
        if (!std::exchange(first, false)) {
            written.Take();
            Collect();
            written.Clear();
            feedbackFrames.clear();
            StartAgain({"Trellidon"});
        }
        ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
        const std::size_t before = written.Take();
        ASSERT_TRUE(WaitUntil([&] { return written.Take() > before; }, seconds(10)));
    }

    // The 10-port's feedback frames taken in so far.
    std::vector<can_frame> CounterFrames() const
    {
        std::vector<can_frame> counters;
        for (const auto& entry : feedbackFrames)
            counters.push_back(entry.second);
        return counters;
    }

    // The highest auger duty on the bus so far.
    double HighestAugerDuty()
    {
        Collect();
        double highest = 0.0;
        for (const auto& [at, frame] : tenPortFrames)
            if ((frame.can_id & CAN_EFF_MASK) == AugerPdo)
                highest = std::max(highest, Duty(frame, 1));
        return highest;
    }
};

class DemoTruckSafety : public DemoTruckEnding, public ::testing::WithParamInterface<NamedCase<Event>> {};

TEST_P(DemoTruckSafety, ValvesStopOrStayWithinTheirRange)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck(true));
    if (GetParam().value == Event::StartUp) {
        // From the start at 36 km/h to steady spreading at 60 %, and a while after it:
        // the closed loop never winds the auger up beyond 66 %.
        EXPECT_TRUE(SettlesAt(60.0, 2.0, seconds(60))) << MeanDuty();
        WaitUntil(
            [&] {
                Collect();
                return false;
            },
            seconds(3));
        EXPECT_LE(HighestAugerDuty(), 66.0);
        return;
    }
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();

    switch (GetParam().value) {
    case Event::SpeedFramesStop: {
        // No wheel speed any more: the speed reads 0 and the auger and the prewet pump
        // (ports 1 and 2) stop within 2.5 s of the vehicle's last frame, each time the
        // one its sender stamped (the vehicle's own end and this test's reads take no part).
        setenv("COREDATA_CAN_SIM_DIR", env.at("COREDATA_CAN_SIM_DIR").c_str(), 1);
        SimCanDevice can1("can1", SimCanDevice::Role::ListenOnly);
        unsetenv("COREDATA_CAN_SIM_DIR");
        Clock::time_point stopped{};
        const auto lastSpeedFrame = [&] {
            can_frame frame{};
            timespec reached{};
            while (can1.Read(frame, reached) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame)
                stopped = SentAt(reached);
            return stopped != Clock::time_point{};
        };
        ASSERT_TRUE(WaitUntil(lastSpeedFrame, seconds(10))) << "no speed frame on can1";
        Collect();
        tenPortFrames.clear();
        vehicle->Kill(SIGTERM);
        ASSERT_NE(vehicle->Wait(), -2);
        lastSpeedFrame();
        Clock::time_point stoppedAt{};
        double auger = std::nan(""), prewet = std::nan("");
        const bool stops = WaitUntil(
            [&] {
                Collect();
                for (const auto& [at, frame] : tenPortFrames)
                    if ((frame.can_id & CAN_EFF_MASK) == AugerPdo) {
                        auger = Duty(frame, 1);
                        prewet = Duty(frame, 2);
                        if (auger == 0.0 && prewet == 0.0) {
                            stoppedAt = at;
                            return true;
                        }
                    }
                return false;
            },
            seconds(15));
        const double speed = Number("Speed_KPH");
        ASSERT_TRUE(stops) << "still driving 15 s after the speed frames stopped: auger " << auger << " %, prewet "
                           << prewet << " %, Speed_KPH " << speed;
        EXPECT_LE(stoppedAt - stopped, milliseconds(2500))
            << std::chrono::duration_cast<milliseconds>(stoppedAt - stopped).count() << " ms";
        EXPECT_EQ(speed, 0.0);
        break;
    }
    case Event::SpreaderDisabled: {
        // Disabled at 36 km/h: every valve word of the 10-port (the auger, the prewet
        // pump and the spinner on ports 1 to 3; its lamps are no valves) is 0 from 1.5 s
        // on and still after 3 s; cleared, the auger spreads again.
        Collect();
        tenPortFrames.clear();
        Set("bool", "SpreaderDisabled", "1");
        const auto off = Clock::now();
        WaitUntil(
            [&] {
                Collect();
                return Clock::now() - off > milliseconds(3500);
            },
            seconds(10));
        int checked = 0, late = 0;
        for (const auto& [at, frame] : tenPortFrames) {
            if ((frame.can_id & CAN_EFF_MASK) != AugerPdo || at - off < milliseconds(1500))
                continue;
            ++checked;
            late += at - off > seconds(3);
            EXPECT_TRUE(Duty(frame, 1) == 0.0 && Duty(frame, 2) == 0.0 && Duty(frame, 3) == 0.0)
                << std::chrono::duration_cast<milliseconds>(at - off).count() << " ms after: ports 1-3 at "
                << Duty(frame, 1) << " " << Duty(frame, 2) << " " << Duty(frame, 3) << " %";
        }
        EXPECT_GT(checked, 0);
        EXPECT_GT(late, 0) << "frames after 3 s";
        Set("bool", "SpreaderDisabled", "0");
        EXPECT_TRUE(WaitUntil([&] { return MeanDuty(seconds(1)) > 30.0; }, seconds(30))) << MeanDuty(seconds(1));
        break;
    }
    case Event::Sigterm:
        // Stopped: the program ends normally, its last port frames all zero.
        trellidon->Kill(SIGTERM);
        EXPECT_EQ(WaitForTheEnd(), 0);
        ExpectTheLastTenPortFramesAllZero();
        EXPECT_GE(LineWith("Outputs off: "), 0);
        break;
    case Event::DataStoreKilled:
        // The data store killed: the program ends with a failure, its last port frames
        // all zero, and says that the fatal-error flag could not be written.
        server->Kill(SIGKILL);
        {
            const int status = WaitForTheEnd();
            EXPECT_NE(status, -2) << "still running";
            EXPECT_NE(status, 0);
        }
        ExpectTheLastTenPortFramesAllZero();
        EXPECT_TRUE(LoggedCritical("\"FatalSystemError\" could not be written"));
        EXPECT_GE(LineWith("Outputs off: "), 0);
        EXPECT_LT(LineWith("Outputs off: "), LineWith("Unhandled exception")) << "the valves first";
        break;
    case Event::StartUp:
    case Event::Sigint:
    case Event::PowerDown:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(DemoTruck, DemoTruckSafety, ::testing::ValuesIn(SafetyCases), CaseName());

// A blast on the demo truck, as its store sets it up: 300 kg/km while "BlastRequest" is
// held, 5 s more after the release, then the truck's 200 kg/km again.
class DemoTruckBlast : public TruckProcesses {
protected:
    DemoTruckBlast() : TruckProcesses(Trucks[1]) {}
};

TEST_F(DemoTruckBlast, HeldRaisesTheAugerRunsOnAfterTheReleaseThenSpreadsAtTheSetRateAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();

    // Held 3 s at 36 km/h: the set rate is the blast rate, and the auger leaves its
    // spreading duty of 60 % for about 90 % (300 pulses/s).
    Set("bool", "BlastRequest", "1");
    ASSERT_TRUE(WaitUntil([&] { return Flag("BlastActiveState"); }, seconds(10)));
    EXPECT_EQ(Number("GranularSet_kg_km"), 300.0);
    const auto held = Clock::now();
    double highest = 0.0;
    WaitUntil(
        [&] {
            highest = std::max(highest, MeanDuty(seconds(1)));
            return Clock::now() - held >= seconds(3);
        },
        seconds(10));
    EXPECT_GT(highest, 75.0) << "the auger's duty during the blast";

    // Released: the blast runs on for 5 s at the blast rate, then ends.
    const auto released = Clock::now();
    Set("bool", "BlastRequest", "0");
    double lowestDuringRunOn = 100.0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (Clock::now() - released < seconds(4))
                lowestDuringRunOn = std::min(lowestDuringRunOn, MeanDuty(seconds(1)));
            return !Flag("BlastActiveState");
        },
        seconds(30)));
    const auto runOn = std::chrono::duration_cast<milliseconds>(Clock::now() - released).count();
    EXPECT_GE(runOn, 4900) << "ms: the run-on lasts 5 s";
    EXPECT_GT(lowestDuringRunOn, 75.0) << "the auger's duty during the run-on";

    // Ended: the truck's set rate again, and the auger back at its spreading duty.
    EXPECT_EQ(Number("GranularSet_kg_km"), 200.0);
    EXPECT_TRUE(SettlesAt(60.0, 3.0)) << MeanDuty();
    EXPECT_TRUE(WaitUntil([&] { return std::fabs(Number("GranularActual_kg_km") - 200.0) <= 6.0; }, seconds(15)))
        << Number("GranularActual_kg_km");
    EXPECT_TRUE(recorder.Calls().empty()) << "no fatal error was reported";
}

// The control program held up (SIGSTOP) for 0.5, 1, 1.5 and 3 s, 10 s apart, while the
// demo truck spreads at 36 km/h: the vehicle and the 10-port go on, their frames wait on
// the buses, and the program reads them late when it runs again. The speed is never
// lost, the records book what the 10-port counted (auger and prewet pump) and the
// distance driven to 1 %, and the auger's duty comes back to where it spread without
// a burst.
TEST_F(DemoTruckEnding, AHeldUpProgramBooksWhatTheTruckCountedAndKeepsItsSpeed)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    RawBusClient records(bus.Address());
    records.AddMatch("type='signal',path='/com/quillanverto/CoreData/Datum/DataLogging_SystemState',member='Changed'");
    // The records seen: when, and what each booked (distance, kilograms, litres).
    struct Booked {
        Clock::time_point seen;
        double km, kg, litres;
    };
    std::vector<Booked> booked;
    const auto take = [&] {
        Collect();
        const auto now = Clock::now();
        for (const BusSignal& signal : records.TakeSignals()) {
            if (signal.member != "Changed" || signal.args.size() != 1)
                continue; // the bus's own, such as NameAcquired
            const std::optional<RecordTotals> totals = ParseRecordTotals(signal.args.front());
            ASSERT_TRUE(totals) << signal.args.front();
            booked.push_back({now, totals->km, totals->kg, totals->litres});
        }
    };
    const auto runFor = [&](milliseconds time) { TakeInFor(time, take); };
    runFor(seconds(3));
    ASSERT_FALSE(booked.empty()) << "records come once a second";
    const Booked first = booked.back();
    const double settled = MeanDuty(seconds(3));
    for (const int ms : {500, 1000, 1500, 3000}) {
        trellidon->Kill(SIGSTOP);
        std::this_thread::sleep_for(milliseconds(ms));
        trellidon->Kill(SIGCONT);
        const auto resumed = Clock::now();
        runFor(seconds(10));
        double highest = 0.0;
        for (const auto& [at, duty] : duties)
            if (at > resumed)
                highest = std::max(highest, duty);
        EXPECT_LE(highest, settled + 5.0) << "auger duty after a hold-up of " << ms << " ms";
    }
    const Booked& last = booked.back();
    double km = 0.0, kg = 0.0, litres = 0.0;
    for (const Booked& record : booked)
        if (record.seen > first.seen) {
            km += record.km;
            kg += record.kg;
            litres += record.litres;
        }
    // What the 10-port had counted when the first and the last record were seen.
    const auto countedAt = [&](Clock::time_point when) {
        Counters at{};
        for (const Counters& counters : feedback)
            if (counters.sent <= when)
                at = counters;
        return at;
    };
    const Counters from = countedAt(first.seen), to = countedAt(last.seen);
    const double augerKg = static_cast<std::uint16_t>(to.auger - from.auger) * 0.5 / 50.0;
    const double prewetLitres = static_cast<std::uint16_t>(to.prewet - from.prewet) * 0.020 / 50.0;
    const double driven = 36.0 * std::chrono::duration<double>(last.seen - first.seen).count() / 3600.0;
    EXPECT_NEAR(km, driven, 0.01 * driven);
    EXPECT_NEAR(kg, augerKg, 0.01 * augerKg);
    EXPECT_NEAR(litres, prewetLitres, 0.01 * prewetLitres);
    EXPECT_EQ(LineWith("no speed signal"), -1);
    EXPECT_EQ(LineWith("more than the motor turns"), -1);
}

// The run ends in order during a blast: the blast's rate (400 kg/km) is in the store
// while it runs, the operator's (200 kg/km, 0 %) is there after the end.
const NamedCase<Event> BlastEndings[] = {
    {"Sigterm", Event::Sigterm}, {"Sigint", Event::Sigint}, {"PowerDown", Event::PowerDown}};

class DemoTruckBlastEnd : public DemoTruckSafety {};

TEST_P(DemoTruckBlastEnd, TheStoreKeepsTheOperatorsRate)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    ASSERT_EQ(StoredNumber("GranularSet_kg_km"), 200.0);
    Set("double", "Config_GranularBlastRate_0_kg_km", "400");
    Set("bool", "BlastRequest", "1");
    ASSERT_TRUE(StoredBecomes("GranularSet_kg_km", 400.0)) << Stored("GranularSet_kg_km");
    EXPECT_EQ(StoredNumber("GranularSet_percent"), 100.0);
    EXPECT_TRUE(Flag("BlastActiveState"));

    switch (GetParam().value) {
    case Event::Sigterm:
    case Event::Sigint:
        // The request still held: the program ends normally, the blast ended before its
        // last port frames, which are all zero.
        trellidon->Kill(GetParam().value == Event::Sigterm ? SIGTERM : SIGINT);
        EXPECT_EQ(WaitForTheEnd(), 0);
        ExpectTheLastTenPortFramesAllZero();
        break;
    case Event::PowerDown:
        // The board powers down: the blast ends before the first phase is announced and
        // stays ended through the speed samples that follow, the request still held.
        Set("bool", "ShutdownImmediately", "1");
        ASSERT_TRUE(WaitUntil([&] { return Flag("Shutdown0Active"); }, seconds(30)));
        EXPECT_FALSE(Flag("BlastActiveState"));
        EXPECT_EQ(Records(2).size(), 2u) << "two more seconds of the run";
        EXPECT_FALSE(Flag("BlastActiveState"));
        EXPECT_EQ(Number("GranularSet_kg_km"), 200.0);
        EXPECT_TRUE(Flag("BlastRequest"));
        break;
    default:
        FAIL();
    }
    EXPECT_TRUE(StoredBecomes("GranularSet_kg_km", 200.0)) << Stored("GranularSet_kg_km");
    EXPECT_TRUE(StoredBecomes("GranularSet_percent", 0.0)) << Stored("GranularSet_percent");
}

INSTANTIATE_TEST_SUITE_P(DemoTruck, DemoTruckBlastEnd, ::testing::ValuesIn(BlastEndings), CaseName());

// The run ends during a blast without the blast's end, and then the truck starts
// again: the blast's rate (300 kg/km, the auger near 90 %) is in the store when the run
// ends, yet the next start meters at the operator's 200 kg/km (the auger at 60 %, never
// above 70 %), with "BlastActiveState" false, and says what it gave back. The control
// program killed (SIGKILL), crashed (SIGSEGV) and forced to stop (SIGTERM while the data
// store does not answer), each started again on the data store that outlived it, and
// the power cut of the data store, the persistence daemon and the control program (the
// simulated truck's modules with them), all started again on the store's rows. One
// truck for the rows, one after the other. The last rows set rates the controllers run
// otherwise than they read before the blast: one that is not a number over the bus (the
// spray bar's, which its item and row take), and the operator's granular rate of -1
// through the client, for which the auger meters nothing. The blast saves what the
// controllers run for them (0, said at its start), and the start after the power cut
// gives that back: the granular rate 0, the auger standing as before the blast, and
// never the blast's 300 kg/km.
enum class AbruptEnd { Kill, Sigsegv, SigtermStoreStalled, PowerCut, PowerCutAfterANaNSetPoint, PowerCutAfterANegativeRate };

const NamedCase<AbruptEnd> AbruptEnds[] = {{"Kill", AbruptEnd::Kill},
                                           {"Sigsegv", AbruptEnd::Sigsegv},
                                           {"SigtermStoreStalled", AbruptEnd::SigtermStoreStalled},
                                           {"PowerCut", AbruptEnd::PowerCut},
                                           {"PowerCutAfterANaNSetPoint", AbruptEnd::PowerCutAfterANaNSetPoint},
                                           {"PowerCutAfterANegativeRate", AbruptEnd::PowerCutAfterANegativeRate}};

// A suite of its own, so that it runs beside the other ends of the demo truck.
class DemoTruckBlastAbruptEnd : public DemoTruckEnding {};

TEST_F(DemoTruckBlastAbruptEnd, TheNextStartMetersAtTheOperatorsRate)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    for (const NamedCase<AbruptEnd>& end : AbruptEnds) {
        SCOPED_TRACE(end.name);
        ASSERT_EQ(StoredNumber("GranularSet_kg_km"), 200.0);
        const bool nanSetPoint = end.value == AbruptEnd::PowerCutAfterANaNSetPoint;
        const bool negativeRate = end.value == AbruptEnd::PowerCutAfterANegativeRate;
        const bool powerCut = end.value == AbruptEnd::PowerCut || nanSetPoint || negativeRate;
        if (nanSetPoint) {
            // The client refuses "nan"; the bus carries it.
            RawBusClient client(bus.Address());
            const BusReply reply = client.Call(CoreData::DBus::StoreServiceName,
                                               std::string(CoreData::DBus::StoreRootPath) + "/Datum/SprayBarSet_L_km",
                                               CoreData::DBus::ItemInterface("Double"), "Write",
                                               {WireArg::Double(std::nan(""))});
            ASSERT_FALSE(reply.error) << reply.errorName << ": " << reply.errorMessage;
            ASSERT_TRUE(WaitUntil([&] { return Stored("SprayBarSet_L_km") == "nan"; }, seconds(30)))
                << Stored("SprayBarSet_L_km");
        }
        if (negativeRate) {
            Set("double", "GranularSet_kg_km", "-1");
            ASSERT_TRUE(StoredBecomes("GranularSet_kg_km", -1.0)) << Stored("GranularSet_kg_km");
            EXPECT_TRUE(SettlesAt(0.0, 1.0, seconds(60))) << MeanDuty();
        }
        // What the controllers run for the operator's set points, as the blast saves them.
        const double operatorsRate = negativeRate ? 0.0 : 200.0;
        const std::string savedRate = negativeRate ? " GranularSet_kg_km 0.0" : " GranularSet_kg_km 2.0";
        Set("bool", "BlastRequest", "1");
        ASSERT_TRUE(StoredBecomes("GranularSet_kg_km", 300.0)) << Stored("GranularSet_kg_km");
        ASSERT_TRUE(Flag("BlastActiveState"));
        // What the blast saved is in the store's row.
        EXPECT_TRUE(WaitUntil([&] { return Stored("BlastSavedSettings").find(savedRate) != std::string::npos; },
                              seconds(30)))
            << Stored("BlastSavedSettings");
        const char* savedAsRun = nanSetPoint ? "SprayBarSet_L_km nan as 0" : negativeRate ? "GranularSet_kg_km -1 as 0" : nullptr;
        if (savedAsRun) {
            EXPECT_TRUE(WaitUntil([&] { return LineWith(savedAsRun) >= 0; }, seconds(30))) << savedAsRun;
        }

        switch (end.value) {
        case AbruptEnd::Kill:
            trellidon->Kill(SIGKILL);
            break;
        case AbruptEnd::Sigsegv:
            trellidon->Kill(SIGSEGV);
            break;
        case AbruptEnd::SigtermStoreStalled:
            StallTheDataStore();
            trellidon->Kill(SIGTERM);
            break;
        case AbruptEnd::PowerCut:
        case AbruptEnd::PowerCutAfterANaNSetPoint:
        case AbruptEnd::PowerCutAfterANegativeRate:
            for (const char* program : {"Trellidon", "hoarvend", "quindelad", "canopen-node-sim"})
                Program(program).Kill(SIGKILL);
            break;
        }
        ASSERT_NE(WaitForTheEnd(), -2) << "still running";
        if (end.value == AbruptEnd::SigtermStoreStalled)
            server->Kill(SIGCONT);
        EXPECT_EQ(StoredNumber("GranularSet_kg_km"), 300.0) << "the row holds the blast's rate as the run ends";
        // From here on the frames are the next run's.
        Collect();
        duties.clear();
        tenPortFrames.clear();
        if (powerCut) {
            for (const char* program : {"hoarvend", "quindelad", "canopen-node-sim"})
                ASSERT_NE(Program(program).Wait(), -2) << program;
            StartAgain({"quindelad", "hoarvend", "canopen-node-sim", "Trellidon"});
        } else {
            // The operator has let go meanwhile.
            Set("bool", "BlastRequest", "0");
            StartAgain({"Trellidon"});
        }

        EXPECT_EQ(Number("GranularSet_kg_km"), operatorsRate);
        EXPECT_EQ(Kelvquin({"get", "int", "GranularSet_percent"}), "0");
        EXPECT_FALSE(Flag("BlastActiveState"));
        EXPECT_TRUE(StoredBecomes("GranularSet_kg_km", operatorsRate)) << Stored("GranularSet_kg_km");
        EXPECT_TRUE(StoredBecomes("GranularSet_percent", 0.0)) << Stored("GranularSet_percent");
        if (negativeRate) {
            EXPECT_TRUE(SettlesAt(0.0, 1.0, seconds(60))) << MeanDuty();
            EXPECT_LE(HighestAugerDuty(), 1.0) << "the auger stands, as before the blast";
        } else {
            EXPECT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
            EXPECT_LE(HighestAugerDuty(), 70.0);
        }
        EXPECT_GE(LineWith("the last run ended during a blast without its end"), 0);
        if (nanSetPoint) {
            EXPECT_GE(LineWith("SprayBarSet_L_km 0,"), 0);
            EXPECT_TRUE(StoredBecomes("SprayBarSet_L_km", 0.0)) << Stored("SprayBarSet_L_km");
        }
        if (negativeRate) {
            EXPECT_GE(LineWith("GranularSet_kg_km 0,"), 0);
        }
    }
}


// The other ends of the control program while the demo truck spreads, and a data store
// that stops answering for a while: whatever it is, the last frame of the 10-port after
// it carries 0 on every port. A stop signal ends the program through its orderly way
// out (status 0); a crash signal ends it as the signal would; a stopped data store
// stalls the main loop at its next store call, the ports go to 0 within 1.5 s of the
// stall and stay there, and once the store answers again the auger spreads again.
struct End {
    int signal; // 0: the data store is stopped for 5 s
    bool crash;
};

const NamedCase<End> Ends[] = {{"Sighup", {SIGHUP, false}},
                               {"Sigquit", {SIGQUIT, false}},
                               {"Sigsegv", {SIGSEGV, true}},
                               {"Sigabrt", {SIGABRT, true}},
                               {"DataStoreStopped", {0, false}}};

class DemoTruckEnds : public DemoTruckEnding, public ::testing::WithParamInterface<NamedCase<End>> {};

TEST_P(DemoTruckEnds, TheLastTenPortFrameAfterItCarriesZeroOnEveryPort)
{
    const End end = GetParam().value;
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    Collect();
    tenPortFrames.clear();

    if (end.signal != 0) {
        trellidon->Kill(end.signal);
        const int status = WaitForTheEnd();
        ASSERT_NE(status, -2) << "still running";
        if (end.crash) {
            EXPECT_EQ(trellidon->Signal(), end.signal) << "status " << status;
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_GE(LineWith("Stopping on signal " + std::to_string(end.signal) + " ("), 0);
            EXPECT_GE(LineWith("Outputs off: "), 0);
        }
        ExpectTheLastTenPortFramesAllZero();
        return;
    }

    server->Kill(SIGSTOP);
    const auto stopped = Clock::now();
    WaitUntil(
        [&] {
            Collect();
            return Clock::now() - stopped > seconds(5);
        },
        seconds(10));
    Collect();
    server->Kill(SIGCONT);
    const std::size_t whileStopped = tenPortFrames.size();

    // The loop's last frame that drove a port of the 10-port, then the first time every
    // port message of the 10-port had carried 0 since.
    Clock::time_point lastDriven = stopped;
    std::size_t firstAfter = 0;
    for (std::size_t i = 0; i < whileStopped; ++i)
        if (!AllPortsZero(tenPortFrames[i].second)) {
            lastDriven = tenPortFrames[i].first;
            firstAfter = i + 1;
        }
    std::set<unsigned> zeroed;
    Clock::time_point allZeroAt{};
    for (std::size_t i = firstAfter; i < whileStopped && zeroed.size() < 3; ++i) {
        zeroed.insert(tenPortFrames[i].second.can_id & CAN_EFF_MASK);
        allZeroAt = tenPortFrames[i].first;
    }
    ASSERT_EQ(zeroed.size(), 3u) << "the ports never went to 0 while the data store was stopped";
    // The loop sends each port message every 300 ms: the stall began at most that long
    // after its last one.
    EXPECT_LE(allZeroAt - lastDriven, milliseconds(1800))
        << std::chrono::duration_cast<milliseconds>(allZeroAt - lastDriven).count() << " ms";
    // Nothing drove a port for the rest of the 5 s: at least 3 s at 0.
    EXPECT_LT(lastDriven - stopped, seconds(2)) << "the loop met a store call soon";

    // The store answers again: the loop runs, the auger spreads again, the stall is logged.
    EXPECT_TRUE(WaitUntil([&] { return MeanDuty(seconds(1)) > 30.0; }, seconds(30))) << MeanDuty(seconds(1));
    EXPECT_TRUE(WaitUntil(
        [&] {
            Collect();
            return LineWith("the main loop did not run for more than 1 s") >= 0;
        },
        seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(DemoTruck, DemoTruckEnds, ::testing::ValuesIn(Ends), CaseName());

// The demo truck spreads; the control program is stopped 700 ms after a record. All
// the records it wrote, the last one included, add up to what the 10-port counted
// until the program ended, the motors' run-down after its outputs-off frames included
// (it reads the feedback on until the counters stand): the auger's kilograms (0.01 kg a
// count) and the prewet's litres (0.4 ml a count), to about a frame that came while it
// ended.
TEST_F(DemoTruckEnding, AfterSigtermTheRecordsHoldWhatTheModuleCounted)
{
    RecordsWritten written(bus.Address());
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    const std::size_t before = written.Take();
    ASSERT_TRUE(WaitUntil([&] { return written.Take() > before; }, seconds(10)));
    std::this_thread::sleep_for(milliseconds(700));
    Collect();
    const std::size_t stopped = tenPortFrames.size();
    trellidon->Kill(SIGTERM);
    EXPECT_EQ(WaitForTheEnd(), 0);
    Collect();
    const std::size_t records = written.Take();

    // The program's port frame with every port at 0 came; the module's counts until the
    // program ended (the counters stood by then).
    std::size_t off = stopped;
    while (off < tenPortFrames.size() &&
           !((tenPortFrames[off].second.can_id & CAN_EFF_MASK) == AugerPdo && AllPortsZero(tenPortFrames[off].second)))
        ++off;
    ASSERT_LT(off, tenPortFrames.size()) << "no outputs-off frame";
    const std::vector<can_frame> counters = CounterFrames();
    EXPECT_NEAR(written.Kg(), Counted(counters, 0) * 0.01, 0.3) << records << " records";
    EXPECT_NEAR(written.Litres(), Counted(counters, 1) * 0.0004, 0.01) << records << " records";
}

// Whether the process is the control program and handles SIGTERM itself: it takes the
// stop signals once it is connected to the bus, right before its first store call.
bool TakesTheStopSignals(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    if (ReadFile(proc + "/comm") != "Trellidon\n")
        return false;
    const std::string status = ReadFile(proc + "/status");
    const auto at = status.find("\nSigCgt:");
    if (at == std::string::npos)
        return false;
    const unsigned long long caught = std::strtoull(status.c_str() + at + 8, nullptr, 16);
    return (caught >> (SIGTERM - 1)) & 1;
}

// A stop signal while the control program starts ends it within 1 s, also when a step
// of the start does not come back: here the data store stops answering before the
// program starts, so that the start waits in a store call (25 s before it fails). The
// second is the program's own, from its handler of the signal to its end, as it reports
// it: the time the test itself takes to see the end is the machine's load as much.
TEST_F(DemoTruckEnding, ASigtermDuringAStartThatWaitsEndsItWithinASecond)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck(false, false));
    std::vector<std::string> argv;
    for (const ListedProcess& process : list.Processes())
        if (process.name == "Trellidon")
            argv = process.argv;
    ASSERT_FALSE(argv.empty());
    argv.insert(argv.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root});
    server->Kill(SIGSTOP);
    TempDir logDir;
    LogListener startLogs(logDir.File("log.sock"));
    Environment withLogs = env;
    withLogs["COREDATA_LOG_SOCKET"] = startLogs.SocketPath();
    BackgroundProcess starting(argv, withLogs);
    // From then on the start can only wait in its first store call; as long as the
    // starter allows a program to become ready.
    ASSERT_TRUE(WaitUntil([&] { return TakesTheStopSignals(starting.Pid()) || !starting.Running(); }, seconds(300)));
    ASSERT_TRUE(starting.Running());
    starting.Kill(SIGTERM);
    // The latest end of a stop is 10 s after its signal; the store call would fail at 25 s.
    const int status = starting.Wait(seconds(30));
    server->Kill(SIGCONT);
    ASSERT_NE(status, -2) << "still starting 30 s after SIGTERM";
    EXPECT_EQ(starting.Signal(), SIGTERM) << "the end the signal makes by default";
    const std::string forced = "Stop forced: the program did not end within ";
    ASSERT_TRUE(startLogs.WaitFor(forced));
    EXPECT_TRUE(startLogs.WaitFor("Start-up ended on signal 15 (Terminated)"));
    for (const auto& raw : startLogs.Lines()) {
        const LogLine line = ParseSyslogLine(raw);
        if (line.text.rfind(forced, 0) == 0) {
            const long took = std::atol(line.text.c_str() + forced.size());
            EXPECT_GE(took, StopSignals::StartDeadlineMilliseconds) << line.text;
            EXPECT_LT(took, 1000) << line.text;
        }
    }
}

// One control program per truck and per CAN bus: a second one started while the demo
// truck spreads, on the same root, or on another root with the same data-store bus and
// the same simulated can0 (the same folder and name), refuses before it touches the
// data store or a bus (no NMT frame, no node reset, no fatal-error flag for the next
// start), says which process holds the truck or the bus on standard error and ends
// with status 1; the first one drives on as before.
TEST_F(DemoTruckEnding, ASecondControlProgramOnTheTruckRefusesAndTheFirstDrivesOn)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    std::vector<std::string> argv;
    for (const ListedProcess& process : list.Processes())
        if (process.name == "Trellidon")
            argv = process.argv;
    ASSERT_FALSE(argv.empty());
    TempDir otherRoot;
    const std::string holds = "(process " + std::to_string(trellidon->Pid()) + " holds the lock on ";
    const struct {
        const char* name;
        std::string root;
        std::string refusal;
    } refusedStarts[] = {
        {"SameRoot", root,
         "Another Trellidon runs on this root already " + holds + root + "/run/Trellidon.lock)"},
        {"AnotherRootOnTheSameBus", otherRoot.Path(),
         "Another Trellidon drives CAN bus sim:can0 already " + holds + env.at("COREDATA_CAN_SIM_DIR") +
             "/.can0.lock)"},
    };
    for (const auto& second : refusedStarts) {
        SCOPED_TRACE(second.name);
        Collect();
        tenPortFrames.clear();
        std::vector<can_frame> seen;
        const auto take = [&] {
            can_frame frame{};
            while (can0->Read(frame) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame) {
                seen.push_back(frame);
                const unsigned id = frame.can_id & CAN_EFF_MASK;
                if (id == AugerPdo && frame.can_dlc >= 2)
                    duties.push_back({Clock::now(), Duty(frame, 1)});
            }
        };
        // A second one that did start is ended after 30 s.
        std::vector<std::string> secondArgv = argv;
        secondArgv.insert(secondArgv.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec timeout 30 \"$@\"", second.root});
        LogListener secondLog(otherRoot.File(std::string(second.name) + ".sock"));
        Environment secondEnv = env;
        secondEnv["COREDATA_ROOT"] = second.root;
        secondEnv["COREDATA_LOG_SOCKET"] = secondLog.SocketPath();
        const ProcessResult refused = RunProcess(secondArgv, secondEnv);
        // A while for what it might have sent to arrive.
        WaitUntil(
            [&] {
                take();
                return false;
            },
            seconds(2));

        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "Trellidon: " + second.refusal + "; this one ends without starting\n");
        EXPECT_TRUE(secondLog.WaitFor(second.refusal, 5000));
        for (const can_frame& frame : seen) {
            const unsigned id = frame.can_id & CAN_EFF_MASK;
            EXPECT_NE(id, 0x000u) << "an NMT command";
            if (id >= 0x700 && id < 0x780 && frame.can_dlc >= 1) {
                EXPECT_NE(frame.data[0], 0x00) << "node " << (id - 0x700) << " booted: it was reset";
            }
            if (id == AugerPdo) {
                EXPECT_NEAR(Duty(frame, 1), 60.0, 6.0);
            }
        }
        EXPECT_TRUE(trellidon->Running());
        EXPECT_TRUE(SettlesAt(60.0, 3.0, seconds(10))) << MeanDuty();
        EXPECT_EQ(Kelvquin({"get", "bool", "FatalSystemError"}), "false") << "the next start is in normal mode";
    }
}

// A stop signal while the main loop waits in a call to a data store that does not
// answer: the program waits for the store up to the stop's deadline, then ends as an
// orderly stop that the store could not take part in (the ports' zero frames, "Stopping
// on signal", the signal's end), its line naming the call that did not come back, and
// once the store answers again "FatalSystemError" is still false. The deadline is timed
// by the program's own line: a loaded machine may deliver the test's signal late.
TEST_F(DemoTruckEnding, ASigtermWhileTheDataStoreDoesNotAnswerEndsTheProgramAtTheStopsDeadline)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
    Collect();
    tenPortFrames.clear();
    StallTheDataStore();
    const auto signalled = Clock::now();
    trellidon->Kill(SIGTERM);
    WaitUntil(
        [&] {
            Collect();
            return !trellidon->Running();
        },
        seconds(60));
    const auto took = Clock::now() - signalled;
    const int status = trellidon->Wait(milliseconds(0));
    server->Kill(SIGCONT);
    RecordProperty("StopMilliseconds", static_cast<int>(std::chrono::duration_cast<milliseconds>(took).count()));

    ASSERT_NE(status, -2) << "still running";
    EXPECT_LT(took, milliseconds(StopSignals::StopLimitMilliseconds))
        << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
    EXPECT_EQ(trellidon->Signal(), SIGTERM) << "status " << status;
    ExpectTheLastTenPortFramesAllZero();
    EXPECT_GE(LineWith("Stopping on signal 15 ("), 0);
    const std::string forced = "Stop forced: the program did not end within ";
    const int at = LineWith(forced);
    ASSERT_GE(at, 0);
    const std::string line = ParseSyslogLine(logs->Lines()[static_cast<std::size_t>(at)]).text;
    const long ms = std::atol(line.c_str() + forced.size());
    EXPECT_GE(ms, StopSignals::StopDeadlineMilliseconds) << line;
    EXPECT_LT(ms, StopSignals::StopDeadlineMilliseconds + 1000) << line;
    EXPECT_NE(line.find("(Terminated): the data store has not answered the call "), std::string::npos) << line;
    EXPECT_EQ(LineWith("Unhandled exception"), -1);
    EXPECT_EQ(Kelvquin({"get", "bool", "FatalSystemError"}), "false") << "an operator's stop is no fatal error";
}

// A stop signal while the data store stalls, the store answering before the stop is
// forced: the main loop, held up in a store call while the watchdog put every port to
// 0, runs on once the store answers, yet from the first frame that put the ports to 0
// no port frame drives a port again (the 10-port's and the direct module's), up to the
// way out's zeros. The store stops; 0.3 s later comes SIGTERM; the store answers as soon
// as the first zeros are on the bus. A try in which the stop was forced all the same
// (the store answered too late: no race) is tried again with the signal later after the
// stall.
TEST_F(DemoTruckEnding, AStopWhileTheStoreStallsDrivesNoPortAfterTheFirstZeros)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    int raced = 0;
    for (const int delay : {300, 500, 700, 900}) {
        SCOPED_TRACE("SIGTERM " + std::to_string(delay) + " ms after the store stopped");
        if (delay != 300)
            StartAgain({"Trellidon"});
        ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
        Collect();
        tenPortFrames.clear();
        valveFrames.clear();
        server->Kill(SIGSTOP);
        TakeInFor(milliseconds(delay), [&] { Collect(); });
        trellidon->Kill(SIGTERM);
        const auto firstZeros = [&] {
            for (const auto& [at, frame] : valveFrames)
                if ((frame.can_id & CAN_EFF_MASK) == AugerPdo && AllPortsZero(frame))
                    return true;
            return false;
        };
        const bool zeros = WaitUntil(
            [&] {
                Collect();
                return firstZeros();
            },
            seconds(10));
        server->Kill(SIGCONT);
        ASSERT_TRUE(zeros) << "no frame put the ports to 0";
        const int status = WaitForTheEnd();
        ASSERT_NE(status, -2) << "still running";

        // From the first zeros of the 10-port's first port message on: nothing above 0.
        for (const auto* frames : {&valveFrames, &tenPortFrames}) {
            bool zeroed = false;
            for (const auto& [at, frame] : *frames) {
                const unsigned id = frame.can_id & CAN_EFF_MASK;
                if (zeroed) {
                    EXPECT_TRUE(AllPortsZero(frame)) << std::hex << "0x" << id << std::dec << ": ports "
                                                     << Duty(frame, 1) << " " << Duty(frame, 2) << " "
                                                     << Duty(frame, 3) << " " << Duty(frame, 4) << " %";
                }
                zeroed = zeroed || (id == AugerPdo && AllPortsZero(frame));
            }
        }
        ExpectTheLastTenPortFramesAllZero();
        if (status == 0 && LineWith("Stop forced") == -1) {
            ++raced;
            EXPECT_GE(LineWith("Outputs off: 5 port frames sent with every port at 0"), 0);
            break;
        }
    }
    EXPECT_EQ(raced, 1) << "the store never answered before the stop was forced";
}

// A stop signal while the data store stalls (stopped 0.3 s before it), so that the main
// loop waits in a store call: every port of the 10-port and of the direct module goes to
// 0 within 0.1 s of the signal (from its handler), no port frame drives a port after
// that, and the stop is forced at its deadline, the loop never running again. Timed by
// the program's own stamps, since a loaded machine may deliver the test's signal late:
// the frames carry their sender's clock, and the forced stop's line says how long after
// the signal its last resort wrote the zeros that are its last frames. A try in which the
// loop still took the signal (it had not met a store call yet) or the watchdog had put
// the ports to 0 before it is tried again.
TEST_F(DemoTruckEnding, AStopSignalWhileTheStoreStallsPutsEveryPortAtZeroWithinATenthOfASecond)
{
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    const NamedCase<int> signals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    const std::string forced = "Stop forced: the program did not end within ";
    bool first = true;
    for (const auto& [name, signal] : signals) {
        SCOPED_TRACE(name);
        for (int tries = 1;; ++tries) {
            ASSERT_LE(tries, 3) << "the loop did not wait for the store at the signal";
            if (!std::exchange(first, false))
                StartAgain({"Trellidon"});
            ASSERT_TRUE(SettlesAt(60.0, 3.0, seconds(60))) << MeanDuty();
            Collect();
            portFrames.clear();
            server->Kill(SIGSTOP);
            TakeInFor(milliseconds(300), [&] { Collect(); });
            trellidon->Kill(signal);
            const int status = WaitForTheEnd();
            server->Kill(SIGCONT);
            ASSERT_NE(status, -2) << "still running";
            Collect();
            const int forcedLine = LineWith(forced);
            if (forcedLine < 0 || LineWith("Outputs off: ") >= 0)
                continue; // the loop took the signal
            EXPECT_EQ(trellidon->Signal(), signal) << "status " << status;
            ASSERT_FALSE(portFrames.empty());
            const std::string line = ParseSyslogLine(logs->Lines()[static_cast<std::size_t>(forcedLine)]).text;
            // The forced stop's count is of whole milliseconds, after its zeros.
            const Clock::time_point signalled =
                portFrames.back().first - milliseconds(std::atol(line.c_str() + forced.size()) + 2);
            const auto firstZeros = std::find_if(portFrames.begin(), portFrames.end(), [&](const auto& entry) {
                return (entry.second.can_id & CAN_EFF_MASK) == AugerPdo && AllPortsZero(entry.second);
            });
            ASSERT_NE(firstZeros, portFrames.end()) << "no frame put the ports to 0";
            if (firstZeros->first < signalled)
                continue; // the watchdog's zeros came before the signal
            // From the signal on: each port message's first frame within 0.1 s, every one at 0.
            std::set<unsigned> zeroed;
            double latest = 0.0;
            for (const auto& [at, frame] : portFrames) {
                if (at < signalled)
                    continue;
                const unsigned id = frame.can_id & CAN_EFF_MASK;
                const double ms = std::chrono::duration<double, std::milli>(at - signalled).count();
                EXPECT_TRUE(AllPortsZero(frame))
                    << std::hex << "0x" << id << std::dec << " " << ms << " ms after the signal: ports "
                    << Duty(frame, 1) << " " << Duty(frame, 2) << " " << Duty(frame, 3) << " " << Duty(frame, 4) << " %";
                if (zeroed.insert(id).second) {
                    EXPECT_LE(ms, 100.0) << std::hex << "0x" << id << std::dec << ": its first frame after the signal";
                    latest = std::max(latest, ms);
                }
            }
            RecordProperty(std::string(name) + "_ZerosWithinMs", std::to_string(latest));
            RecordProperty(std::string(name) + "_Tries", tries);
            EXPECT_EQ(zeroed.size(), 5u) << "the 10-port's three port messages and the direct module's two";
            break;
        }
    }
}

// A stop signal while the demo truck spreads, and a second one during the way out (the
// ports at 0, the feedback read on while the motors run down): the second cuts nothing
// short. The program ends with status 0, and the records it wrote add up to what the
// 10-port's auger counter counted until the program ended, within 0.04 kg, as after one
// signal.
struct TwoSignals {
    int signal;
    int apartMs; // 0: no second signal
};

const NamedCase<TwoSignals> TwoSignalRows[] = {{"SigtermOnce", {SIGTERM, 0}},
                                               {"SigintTwice300msApart", {SIGINT, 300}},
                                               {"SigtermTwice100msApart", {SIGTERM, 100}}};

TEST_F(DemoTruckEnding, ASecondStopSignalDuringTheRunDownLosesNothingOfItsBooking)
{
    RecordsWritten written(bus.Address());
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    bool first = true;
    for (const auto& [name, row] : TwoSignalRows) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(NextRun(written, first));
        TakeInFor(milliseconds(700), [&] { Collect(); });
        trellidon->Kill(row.signal);
        if (row.apartMs != 0) {
            TakeInFor(milliseconds(row.apartMs), [&] { Collect(); });
            trellidon->Kill(row.signal);
        }
        EXPECT_EQ(WaitForTheEnd(), 0);
        Collect();
        const std::size_t records = written.Take();

        const std::vector<can_frame> counters = CounterFrames();
        const double counted = Counted(counters, 0) * 0.01;
        RecordProperty(std::string(name) + "_BookedMinusCountedKg", std::to_string(written.Kg() - counted));
        EXPECT_NEAR(written.Kg(), counted, 0.04) << records << " records";
    }
}

// A stop signal while the data store stalls (quindelad or the bus daemon stopped), the
// store let go within the stop's limit: the program waits for it, reads the motors'
// run-down after the zeros, writes its last record and ends with status 0, and its
// records add up to what the 10-port counted (the auger to 0.1 kg, the prewet pump to
// 0.01 L). The stall begins the given time before the signal and ends the given time
// after it.
struct StalledStop {
    bool busDaemon; // else quindelad
    int signal;
    int stalledBeforeMs;
    int letGoAfterMs;
};

const NamedCase<StalledStop> StalledStops[] = {{"QuindeladSigterm", {false, SIGTERM, 1000, 1500}},
                                               {"BusDaemonSigint", {true, SIGINT, 700, 1700}},
                                               {"QuindeladSighup", {false, SIGHUP, 3000, 600}}};

TEST_F(DemoTruckEnding, AStopWhileTheStoreStallsBooksEverythingOnceTheStoreAnswersWithinTheLimit)
{
    RecordsWritten written(bus.Address());
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    bool first = true;
    for (const auto& [name, row] : StalledStops) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(NextRun(written, first));
        const pid_t stalled = row.busDaemon ? bus.Pid() : server->Pid();
        kill(stalled, SIGSTOP);
        TakeInFor(milliseconds(row.stalledBeforeMs), [&] { Collect(); });
        trellidon->Kill(row.signal);
        TakeInFor(milliseconds(row.letGoAfterMs), [&] { Collect(); });
        kill(stalled, SIGCONT);
        EXPECT_EQ(WaitForTheEnd(), 0);
        Collect();
        const std::size_t records = written.Take();
        EXPECT_EQ(LineWith("Stop forced"), -1);

        const std::vector<can_frame> counters = CounterFrames();
        const double kg = Counted(counters, 0) * 0.01, litres = Counted(counters, 1) * 0.0004;
        RecordProperty(std::string(name) + "_BookedMinusCountedKg", std::to_string(written.Kg() - kg));
        RecordProperty(std::string(name) + "_BookedMinusCountedL", std::to_string(written.Litres() - litres));
        EXPECT_NEAR(written.Kg(), kg, 0.1) << records << " records";
        EXPECT_NEAR(written.Litres(), litres, 0.01) << records << " records";
    }
}

// A stop signal while the data store stalls for good: the program ends at the stop's
// limit, and its one line names the store's unanswered call and what the records lack:
// the kilograms and litres it counted but could not book, and from when. The modules
// and the vehicle (the simulator) stand still from 0.3 s after a record on, and the
// store stalls 0.15 s later, so that the program has read every count before it waits
// for the store: at whatever call comes next (most often the temperature's, every 0.1
// s), or at the write of a record made at once (a clear command asks for one), which
// the store takes once it answers again. The line names that record apart, as sent and
// not acknowledged: the records, the record in flight among them, and what the line
// says they lack together hold what the 10-port counted, never more.
const NamedCase<bool> StallsAtTheRecordsWrite[] = {{"AtTheNextCall", false}, {"AtTheRecordsWrite", true}};

// Whether the process has stopped on SIGSTOP, looked at without a pause between the
// looks (the program's timers go on meanwhile), for up to 10 s.
bool StopsAtOnce(pid_t pid)
{
    const auto stopped = [pid] {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const auto end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
    };
    const auto limit = Clock::now() + seconds(10);
    while (!stopped())
        if (Clock::now() > limit)
            return false;
    return true;
}

TEST_F(DemoTruckEnding, AStopWhoseStoreNeverAnswersSaysWhatTheRecordsLack)
{
    RecordsWritten written(bus.Address());
    RawBusClient clearing(bus.Address());
    ASSERT_NO_FATAL_FAILURE(StartTruck());
    BackgroundProcess& truck = Program("canopen-node-sim");
    const std::string forced = "Stop forced: the program did not end within ";
    const std::string recordsWrite = ": the data store has not answered the call Write on DataLogging_SystemState ";
    bool first = true;
    for (const auto& [name, atTheRecordsWrite] : StallsAtTheRecordsWrite) {
        SCOPED_TRACE(name);
        for (int tries = 1;; ++tries) {
            // The clear command's record is sent before the store is stopped now and then.
            ASSERT_LE(tries, 3) << "the store never stalled at the record's write";
            ASSERT_NO_FATAL_FAILURE(NextRun(written, first));
            TakeInFor(milliseconds(300), [&] { Collect(); });
            truck.Kill(SIGSTOP);
            TakeInFor(milliseconds(150), [&] { Collect(); });
            if (atTheRecordsWrite) {
                // The program held for a moment, the clear command (0: no clear) goes to
                // the store, which stops before the program runs again: the first call
                // the program makes then is the write of the record the change asks for
                // (unless a timer of its fell due in that moment).
                trellidon->Kill(SIGSTOP);
                ASSERT_TRUE(StopsAtOnce(trellidon->Pid()));
                ASSERT_FALSE(clearing
                                 .Call("com.quillanverto.CoreData", "/com/quillanverto/CoreData/Datum/ClearCommand",
                                       "com.quillanverto.CoreData.Int32Datum", "Write", {WireArg::Int32(0)})
                                 .error);
                server->Kill(SIGSTOP);
                ASSERT_TRUE(StopsAtOnce(server->Pid()));
                trellidon->Kill(SIGCONT);
            }
            server->Kill(SIGSTOP);
            // At the next call within 0.1 s, at the record's write at once.
            TakeInFor(milliseconds(atTheRecordsWrite ? 300 : 1500), [&] { Collect(); });
            trellidon->Kill(SIGTERM);
            const int status = WaitForTheEnd();
            // What the 10-port counted, before it runs again.
            const std::vector<can_frame> counters = CounterFrames();
            server->Kill(SIGCONT);
            // The record whose write went out is the store's once it answers again.
            const std::size_t records = written.TakeAllBefore();
            truck.Kill(SIGCONT);
            ASSERT_NE(status, -2) << "still running";
            EXPECT_EQ(trellidon->Signal(), SIGTERM) << "status " << status;

            const int at = LineWith(forced);
            ASSERT_GE(at, 0) << "no forced end";
            const std::string line = ParseSyslogLine(logs->Lines()[static_cast<std::size_t>(at)]).text;
            const bool inFlight = line.find(recordsWrite) != std::string::npos;
            if (atTheRecordsWrite && !inFlight) {
                RecordProperty(std::string(name) + "_Missed" + std::to_string(tries), line);
                continue;
            }
            RecordProperty(std::string(name) + "_Line", line);
            RecordProperty(std::string(name) + "_Tries", tries);
            EXPECT_NE(line.find(": the data store has not answered the call "), std::string::npos) << line;
            EXPECT_GE(std::atol(line.c_str() + forced.size()), StopSignals::StopDeadlineMilliseconds) << line;
            const std::string lacking = "; not in the records: ";
            const auto figures = line.find(lacking);
            ASSERT_NE(figures, std::string::npos) << line;
            double kg = std::nan(""), litres = std::nan("");
            ASSERT_EQ(
                std::sscanf(line.c_str() + figures + lacking.size(), "%lf kg and %lf L counted from ", &kg, &litres), 2)
                << line;
            const std::string sent = " it has not acknowledged (in the records only if it took it): ";
            const auto sentAt = line.find(sent);
            EXPECT_EQ(sentAt != std::string::npos, inFlight) << "the record in flight said apart, and only it: " << line;
            double sentKg = 0.0, sentLitres = 0.0;
            if (sentAt != std::string::npos) {
                ASSERT_EQ(std::sscanf(line.c_str() + sentAt + sent.size(), "%lf kg and %lf L counted from ", &sentKg,
                                      &sentLitres),
                          2)
                    << line;
                EXPECT_NEAR(sentKg, written.LastKg(), 0.005) << "the record the store took after: " << line;
            }
            const double countedKg = Counted(counters, 0) * 0.01, countedLitres = Counted(counters, 1) * 0.0004;
            RecordProperty(std::string(name) + "_BookedAndNamedMinusCountedKg",
                           std::to_string(written.Kg() + kg - countedKg));
            RecordProperty(std::string(name) + "_BookedAndNamedMinusCountedL",
                           std::to_string(written.Litres() + litres - countedLitres));
            EXPECT_GT(kg + sentKg, 0.0) << line;
            EXPECT_NEAR(written.Kg() + kg, countedKg, 0.02) << records << " records; " << line;
            EXPECT_NEAR(written.Litres() + litres, countedLitres, 0.002) << records << " records; " << line;
            break;
        }
    }
}

} // namespace
