#include "speed/HeldUpTruck.h"

#include "app/FullSystemActiveGenerator.h"
#include "Control/model/SpeedWindow.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The demo truck spreading granular, prewet and direct liquid, the whole control program
// on the virtual clock, its speed from the engine's wheel speed or from a hub of 1000
// pulses per km. Its functions stop (each kind of stop a restart ends), the truck's speed
// changes meanwhile (or the truck brakes just before they start again), and they start
// again: each starts from the speed of now, not from the level it ran at before the stop
// nor from the speeds of the braking, and its restarted level stands at its first
// feedback, whether the valve modules report every 100 ms or every second.
namespace speed_of_now {
namespace {

using coredata::test::HeldUpTruck;

// The port word of a duty, as the valve module gets it: 10 bits, 1023 at full duty.
long Word(double duty) { return std::lround(duty * 1023.0 / 100.0); }

const char* const Functions[] = {"auger", "prewet", "direct"};

// The rates, below the demo's so that no motor runs at full duty at 60 km/h: the auger
// 150 kg/km (at 60 km/h 60 % of its motor), the prewet 30 L/t of it, the direct liquid
// 50 L/km (50 % of its pump).
constexpr double GranularRate = 150.0;
constexpr double DirectRate = 50.0;

struct Source {
    const char* name;
    int speedType;
    double pulsesPerKm;
};

std::ostream& operator<<(std::ostream& out, const Source& source) { return out << source.name; }

const Source Sources[] = {
    {"J1939", SpeedometerType_J1939, 3600.0},
    {"Pulses1000", SpeedometerType_Electronic, 1000.0},
};

// The speed before the stop and after it: changed a second into the stop, or, braking,
// by `kphPer100ms` to reach the speed `reachedMs` before the restart (a rate raised then
// was a third of the table's until the restart, its motor turning).
struct Change {
    const char* name;
    unsigned from;
    unsigned to;
    bool braking = false;
    unsigned kphPer100ms = 0;
    std::int64_t reachedMs = 0;
};

std::ostream& operator<<(std::ostream& out, const Change& change) { return out << change.name; }

const Change Changes[] = {
    {"Same60", 60, 60},
    {"Down60To10", 60, 10},
    {"Down60To5", 60, 5},
    {"Up10To60", 10, 60},
};

// At 20 km/h a second, and hard, at 30 km/h a second, 0.1 s and 0.5 s before the restart.
// The truck's jump-start speed, below which it spreads as at that speed.
constexpr unsigned JumpStartKph = 10;

const Change Braking[] = {{"Braked40To5", 40, 5, true, 2, 200}};
const Change HardBraking[] = {{"Braked60To10Hard0_1s", 60, 10, true, 3, 100},
                              {"Braked60To10Hard0_5s", 60, 10, true, 3, 500}};

// How late each module's nth frame reaches the program, in milliseconds (below 0: lost).
using Lateness = int (*)(std::size_t module, std::size_t frame);

// How often the valve modules report their counters, and whether they drive each duty
// the moment it comes, as real modules drive each port word they are sent (the bench's
// own way: at their reports); `late`: their frames reach the program as a busy bus
// passes them on (LateFrames, HeldEvery).
struct Pace {
    const char* name;
    int feedbackMs;
    bool drivesAtOnce;
    Lateness late = nullptr;
    // The frames stamped to the nanosecond, as a real bus stamps them: a fraction of a
    // millisecond early, so that one interval is a hair shorter than the period.
    bool stampedToTheNanosecond = false;
};

std::ostream& operator<<(std::ostream& out, const Pace& pace) { return out << pace.name; }

// How late each valve module's frames reach the program, as a busy bus passes them on: 0
// to 300 ms (three of the modules' periods), in the order sent, so that a late frame holds
// back those after it and they come bunched, a few milliseconds apart; one in five is lost
// (its counts come with the next). The same seeded draw every run.
int LateFrames(std::size_t module, std::size_t frame)
{
    static const std::vector<int> late = [] {
        std::mt19937 random(94);
        std::vector<int> draws(4096);
        for (int& ms : draws)
            ms = random() % 5 == 0 ? -1 : static_cast<int>(random() % 301);
        return draws;
    }();
    return late[(module * 1009 + frame) % late.size()];
}

// The bus holds the modules' frames for the last `Held` of every `Cycle` frames, then lets
// them through in the order sent, 3 ms apart, those sent meanwhile behind them.
template <std::size_t Held, std::size_t Cycle>
int HeldEvery(std::size_t, std::size_t frame)
{
    constexpr int ApartMs = 3;
    const std::size_t at = frame % Cycle;
    if (at < Cycle - Held)
        return 0;
    return static_cast<int>(Cycle - at) * HeldUpTruck::PeriodMs + ApartMs * static_cast<int>(at - (Cycle - Held));
}

const Pace BenchPace{"", HeldUpTruck::PeriodMs, false};
const Pace Paces[] = {{"Feedback100ms", 100, true}, {"Feedback1000ms", 1000, true}};
const Pace LatePace{"Feedback100msLateBunchedLost", 100, true, LateFrames};
const Pace HeldPace{"Feedback100msHeld2_5sEvery15s", 100, true, HeldEvery<25, 150>};
// Held most of the time: 4 s of every 5 s.
const Pace MostlyHeldPace{"Feedback100msHeld4sEvery5s", 100, true, HeldEvery<40, 50>};
const Pace SecondPace{"Feedback1000ms", 1000, true, nullptr, true};

// How the functions stop and start again.
enum class Kind { ControlState, SystemActive, RateRise, SetOff, ImplementReturn, ModuleStartUp };

struct Stop {
    const char* name;
    Kind kind;
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) { return out << stop.name; }

const Stop Stops[] = {
    {"ControlState", Kind::ControlState},       {"SystemActive", Kind::SystemActive},
    {"RateRise", Kind::RateRise},               {"SetOff", Kind::SetOff},
    {"ImplementReturn", Kind::ImplementReturn}, {"ModuleStartUp", Kind::ModuleStartUp},
};

void Drive(HeldUpTruck& truck, std::int64_t ms) { truck.clock.Advance(ms); }

// How long before the clock's millisecond a module's nth frame reached the bus: a drawn
// fraction of a millisecond, so that the intervals lie on both sides of the period.
long EarlyStamps(std::size_t frame)
{
    static const std::vector<long> early = [] {
        std::mt19937 random(1000);
        std::vector<long> draws(4096);
        for (long& ns : draws)
            ns = static_cast<long>(random() % 1000000);
        return draws;
    }();
    return early[frame % early.size()];
}

HeldUpTruck::Layout Layout(const Source& source, unsigned kph, const Pace& pace)
{
    HeldUpTruck::Layout layout;
    layout.speedType = source.speedType;
    layout.pulsesPerKm = source.pulsesPerKm;
    layout.direct = true;
    layout.kph = kph;
    layout.program = false;
    layout.feedbackMs = pace.feedbackMs;
    layout.drivesAtOnce = pace.drivesAtOnce;
    if (pace.late)
        layout.feedbackLateMs = pace.late;
    if (pace.stampedToTheNanosecond)
        layout.feedbackEarlyNs = EarlyStamps;
    return layout;
}

// The truck at `kph`, its rates set, the program started; the system active by its
// inputs.
struct Truck {
    Truck(const Source& source, unsigned kph, const Pace& pace) : truck(Layout(source, kph, pace))
    {
        truck.factory.Get<double>("GranularSet_kg_km")->Write(GranularRate);
        truck.factory.Get<double>("DirectSet_L_km")->Write(DirectRate);
        for (const char* input : {"DashKeyPower", "SpreaderPower"})
            truck.factory.Get<bool>(input)->Write(true);
        systemActive = std::make_unique<FullSystemActiveGenerator>();
        truck.StartProgram();
    }

    HeldUpTruck truck;
    std::unique_ptr<FullSystemActiveGenerator> systemActive;
};

// The port words every 100 ms, -1 while a module does not drive its ports.
struct Trace {
    explicit Trace(HeldUpTruck& truck) : timer(CoreData::TimerFactory::Make(HeldUpTruck::PeriodMs, true))
    {
        timer->handler = [this, &truck](CoreData::ITimer&) {
            std::vector<long> now;
            for (const auto& motor : truck.motors)
                now.push_back(*motor->state == coredata::test::Module::Running ? Word(motor->port->Read()) : -1);
            moments.emplace_back(truck.Elapsed(), now);
        };
        truck.clock.KeepRunning(*timer);
    }
    ~Trace() { timer->handler = nullptr; }

    std::shared_ptr<CoreData::ITimer> timer;
    std::vector<std::pair<std::int64_t, std::vector<long>>> moments;
};

// The ordinary start at a speed: the highest port word of each function over the 20 s
// from the program's start, and the loop's ordinary correction over the 10 s after, when
// it has settled: twice the most it moved the word in 100 ms, and at least a word (of a
// count's correction).
struct Band {
    std::vector<long> highest;
    std::vector<long> correction;
};

Band OrdinaryStart(const Source& source, unsigned kph, const Pace& pace)
{
    static std::map<std::tuple<int, unsigned, int, bool, std::string, bool>, Band> known;
    const auto key = std::make_tuple(source.speedType, kph, pace.feedbackMs, pace.drivesAtOnce, std::string(pace.name),
                                     pace.stampedToTheNanosecond);
    if (known.count(key) == 0) {
        Truck t(source, kph, pace);
        Trace trace(t.truck);
        Drive(t.truck, 20000);
        Band band;
        for (double duty : t.truck.HighestPorts())
            band.highest.push_back(Word(duty));
        const std::size_t settled = trace.moments.size();
        Drive(t.truck, 10000);
        for (std::size_t m = 0; m < t.truck.motors.size(); ++m) {
            long correction = 1;
            for (std::size_t i = settled + 1; i < trace.moments.size(); ++i)
                correction = std::max(correction, 2 * std::abs(trace.moments[i].second[m] - trace.moments[i - 1].second[m]));
            band.correction.push_back(correction);
        }
        known[key] = band;
    }
    return known[key];
}

using Row = std::tuple<Stop, Change, Source, Pace>;

class Restart : public ::testing::TestWithParam<Row> {};

// 30 s at the speed before (the loop's ordinary start and settled), the stop, the speed
// changed 1 s into it (or braking to reach it just before the restart), and 20 s later
// the restart (a set-off stands 5 s and sets off at the new speed at once). The words of
// each function lie in the band of the speed of now, at the row's pace of the modules:
// from the restart on none above the highest of the ordinary start at that speed (give
// or take the loop's ordinary correction there); over the first second (of a set-off:
// once the speedometer's window has settled again, the speed known) none from 0.5 s on
// below 0.8 of the word its rate asks at that speed, where a restart from the target
// starts; and none, for as long as the loop takes to hear from its motor twice, below
// the restart's first word or the word its rate asks, whichever is lower (beyond the
// loop's ordinary correction): the first feedback after the restart is no shortfall.
TEST_P(Restart, EachFunctionStartsAgainAtTheSpeedOfNow)
{
    const Kind kind = std::get<0>(GetParam()).kind;
    const Change& change = std::get<1>(GetParam());
    const Source& source = std::get<2>(GetParam());
    const Pace& pace = std::get<3>(GetParam());
    const Band band = OrdinaryStart(source, change.to, pace);
    const Band before = OrdinaryStart(source, change.from, pace);

    Truck t(source, change.from, pace);
    HeldUpTruck& truck = t.truck;
    Drive(truck, 30000);
    const auto write = [&truck](const char* name, auto value) { truck.factory.Get<decltype(value)>(name)->Write(value); };
    const char* const states[] = {"AugerControlState", "PrewetControlState", "DirectControlState"};

    // The stop.
    switch (kind) {
    case Kind::ControlState:
        for (const char* state : states)
            write(state, static_cast<int>(ControlState_Off));
        break;
    case Kind::SystemActive:
        write("SpreaderDisabled", true);
        break;
    case Kind::RateRise:
        write("GranularSet_kg_km", change.braking ? GranularRate / 3.0 : 0.0);
        break;
    case Kind::SetOff:
        for (int step = 5; step >= 0; --step) {
            truck.SetSpeed(change.from * static_cast<unsigned>(step) / 6);
            Drive(truck, 200);
        }
        break;
    case Kind::ImplementReturn:
        truck.SelectSpreader(false);
        break;
    case Kind::ModuleStartUp:
        for (auto& module : truck.modules)
            module.state = coredata::test::Module::Down;
        break;
    }
    Drive(truck, 1000);
    const std::int64_t stopMs = kind == Kind::SetOff ? 5000 : 20000;
    if (change.braking) {
        // The speed of now reached `reachedMs` before the restart.
        const auto steps = static_cast<std::int64_t>((change.from - change.to + change.kphPer100ms - 1) / change.kphPer100ms);
        Drive(truck, stopMs - 1000 - steps * HeldUpTruck::PeriodMs - change.reachedMs);
        for (unsigned kph = change.from; kph > change.to;) {
            kph = std::max(kph - std::min(kph, change.kphPer100ms), change.to);
            truck.SetSpeed(kph);
            Drive(truck, HeldUpTruck::PeriodMs);
        }
        Drive(truck, change.reachedMs);
    } else {
        if (kind != Kind::SetOff)
            truck.SetSpeed(change.to);
        Drive(truck, stopMs - 1000);
    }

    // The restart.
    Trace trace(truck);
    auto window = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);
    std::int64_t settledAt = window->Read().state == SpeedWindow::Settled ? truck.Elapsed() : -1;
    window->changed = [&](CoreData::Datum<SpeedWindow>&, const SpeedWindow& now) {
        if (settledAt < 0 && now.state == SpeedWindow::Settled)
            settledAt = truck.Elapsed();
    };
    const std::int64_t restartAt = truck.Elapsed();
    // When each function's first feedback after the restart reached the program.
    std::vector<std::int64_t> firstFeedback(truck.motors.size(), -1);
    std::vector<std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>>> feedback;
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        feedback.push_back(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(truck.motors[m]->feedback, false));
        feedback.back()->changed = [&truck, &firstFeedback, m](CoreData::Datum<CoreData::Timestamped<int>>&,
                                                              const CoreData::Timestamped<int>&) {
            if (firstFeedback[m] < 0)
                firstFeedback[m] = truck.Elapsed();
        };
    }
    switch (kind) {
    case Kind::ControlState:
        for (const char* state : states)
            write(state, static_cast<int>(ControlState_Spreading));
        break;
    case Kind::SystemActive:
        write("SpreaderDisabled", false);
        break;
    case Kind::RateRise:
        write("GranularSet_kg_km", GranularRate);
        break;
    case Kind::SetOff:
        truck.SetSpeed(change.to);
        break;
    case Kind::ImplementReturn:
        truck.SelectSpreader(true);
        break;
    case Kind::ModuleStartUp:
        for (std::size_t module = 0; module < truck.modules.size(); ++module)
            truck.BootModule(module);
        break;
    }
    // The loop hears from its motor twice: two of the modules' periods and a step.
    const std::int64_t heardMs = 2 * pace.feedbackMs + HeldUpTruck::PeriodMs;
    // A sparse hub's window settles within 4 s of a change of speed.
    Drive(truck, std::max<std::int64_t>(kind == Kind::SetOff || change.braking ? 6000 : 1500, heardMs + 1000));
    window->changed = nullptr;
    for (const auto& item : feedback)
        item->changed = nullptr;
    ASSERT_GE(settledAt, 0) << "the speedometer's window settles";
    const std::int64_t from = kind == Kind::SetOff ? settledAt : restartAt;
    const std::int64_t watchMs = std::max<std::int64_t>(1000, heardMs);

    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        // The granular rate's rise does not stop the direct liquid: braking just before
        // it, that one follows the speed as its loop does.
        if (kind == Kind::RateRise && change.braking && m == 2)
            continue;
        SCOPED_TRACE(Functions[m]);
        const double asked = truck.AskedDuty(m, change.to) * 1023.0 / 100.0 *
                             (m == 2 ? DirectRate / 100.0 : GranularRate / 200.0);
        long highest = -1, lowest = 1024, first = -1, sagged = 1024;
        std::int64_t highestAt = 0, lowestAt = 0, saggedAt = 0;
        std::string words;
        for (const auto& [at, now] : trace.moments) {
            if (at > from + watchMs)
                break;
            const long word = now[m];
            if (at >= from)
                words += std::to_string(word) + " ";
            if (word < 0)
                continue;
            if (word > highest) {
                highest = word;
                highestAt = at - restartAt;
            }
            if (at >= from + 500 && at <= from + 1000 && word < lowest) {
                lowest = word;
                lowestAt = at - restartAt;
            }
            if (at >= from && first < 0)
                first = word;
            if (at >= from && word < sagged) {
                sagged = word;
                saggedAt = at - restartAt;
            }
        }
        // The loop's ordinary correction at the speed of now; a level kept from before (the
        // direct liquid's, which goes on through leaving and entering spreading) holds the
        // correction of then, scaled to the speed of now.
        const bool kept = kind == Kind::ControlState && m == 2;
        const long correction =
            std::max(band.correction[m], kept ? before.correction[m] * change.to / change.from : 0L);
        RecordProperty(Functions[m], "words " + words + "; ordinary start's highest " + std::to_string(band.highest[m]) +
                                         " (correction " + std::to_string(correction) + "), asked " +
                                         std::to_string(asked));
        ASSERT_LE(lowest, 1023) << "drives again; words " << words;
        EXPECT_LE(highest, band.highest[m] + correction)
            << "highest word, " << highestAt << " ms after the restart; words " << words;
        EXPECT_GE(static_cast<double>(lowest), 0.8 * asked)
            << "lowest word, " << lowestAt << " ms after the restart; words " << words;
        EXPECT_GE(static_cast<double>(sagged), std::min(static_cast<double>(first), asked) - static_cast<double>(correction))
            << "word " << saggedAt << " ms after the restart, against its first; words " << words;
        // Braking just before the restart, the speedometer's window is short: from a second
        // after the first feedback on, no word below 0.7 of the word at which the motor
        // delivers what the rate asks at the speed of now (at least the jump-start speed's).
        if (change.braking) {
            ASSERT_GE(firstFeedback[m], 0) << "feedback after the restart";
            const double ofNow =
                truck.AskedDuty(m, std::max(change.to, JumpStartKph)) / 0.8 * 1023.0 / 100.0 *
                (m == 2 ? DirectRate / 100.0 : GranularRate / 200.0);
            long low = 1024;
            std::int64_t lowAt = 0;
            for (const auto& [at, now] : trace.moments)
                if (at >= firstFeedback[m] + 1000 && now[m] >= 0 && now[m] < low) {
                    low = now[m];
                    lowAt = at - restartAt;
                }
            EXPECT_GE(static_cast<double>(low), 0.7 * ofNow)
                << "word " << lowAt << " ms after the restart, the first feedback at "
                << firstFeedback[m] - restartAt << " ms, against " << ofNow << " of now";
        }
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    const std::string pace = std::get<3>(info.param).name;
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
           std::get<2>(info.param).name + (pace.empty() ? "" : "_" + pace);
}

INSTANTIATE_TEST_SUITE_P(EveryRestart, Restart,
                         ::testing::Combine(::testing::ValuesIn(Stops), ::testing::ValuesIn(Changes),
                                            ::testing::ValuesIn(Sources), ::testing::Values(BenchPace)),
                         RowName);

// The same rows with the modules reporting every 100 ms and every second, each driving
// what it is sent at once, and braking just before the restart. A set-off starts from a
// stand, not from braking.
const Stop NoSetOff[] = {
    {"ControlState", Kind::ControlState},       {"SystemActive", Kind::SystemActive},
    {"RateRise", Kind::RateRise},               {"ImplementReturn", Kind::ImplementReturn},
    {"ModuleStartUp", Kind::ModuleStartUp},
};

INSTANTIATE_TEST_SUITE_P(SlowFeedback, Restart,
                         ::testing::Combine(::testing::ValuesIn(Stops), ::testing::ValuesIn(Changes),
                                            ::testing::ValuesIn(Sources), ::testing::ValuesIn(Paces)),
                         RowName);

// The same rows with the modules' frames late, bunched and lost (LateFrames): a restart
// meets the promises above whatever the time its feedback reaches the program at.
INSTANTIATE_TEST_SUITE_P(LateFeedback, Restart,
                         ::testing::Combine(::testing::ValuesIn(Stops), ::testing::ValuesIn(Changes),
                                            ::testing::ValuesIn(Sources), ::testing::Values(LatePace)),
                         RowName);

// Braking at 20 km/h a second on either speed source, and hard, at 30 km/h a second, on
// the sparse hub, where the slowing-down cut leaves the window a count or two of the speed
// of now.
std::vector<Row> BrakingRows()
{
    std::vector<Row> rows;
    for (const Stop& stop : NoSetOff)
        for (const Pace& pace : Paces) {
            for (const Change& change : Braking)
                for (const Source& source : Sources)
                    rows.emplace_back(stop, change, source, pace);
            for (const Change& change : HardBraking)
                rows.emplace_back(stop, change, Sources[1], pace);
        }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(BrakedJustBefore, Restart, ::testing::ValuesIn(BrakingRows()), RowName);

// --- The feedback's frames late, bunched and lost at a steady speed ---------------------

using SteadyRow = std::tuple<Source, unsigned, Pace>;

class SteadySpeed : public ::testing::TestWithParam<SteadyRow> {};

// The truck at a steady speed, 30 s to settle and 40 s watched, its modules' frames late,
// bunched and lost (LateFrames), held 2.5 s every 15 s or 4 s every 5 s and let through a
// few milliseconds apart (HeldEvery: three bunches in the 40 s, or eight), or every second
// and stamped to the nanosecond: the loop's correction does not swing with the time its
// feedback reaches the program at. Every port word every 100 ms lies within 15 % of the
// word at which the motor delivers what the rate asks (the motors turn 0.8 of what a duty
// gives), and what each motor turned over the 40 s within 5 % of what the rate asks. The
// records book what the modules counted: a frame bunched behind a late one holds its
// period's counts, no step beyond what the motor turns.
TEST_P(SteadySpeed, EachFunctionHoldsTheWordItsRateAsks)
{
    const Source& source = std::get<0>(GetParam());
    const unsigned kph = std::get<1>(GetParam());
    Truck t(source, kph, std::get<2>(GetParam()));
    HeldUpTruck& truck = t.truck;
    Drive(truck, 30000);
    std::vector<double> from;
    for (const auto& motor : truck.motors)
        from.push_back(motor->plant->Total());
    Trace trace(truck);
    constexpr std::int64_t WatchMs = 40000;
    Drive(truck, WatchMs);
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        SCOPED_TRACE(Functions[m]);
        const double share = m == 2 ? DirectRate / 100.0 : GranularRate / 200.0;
        const double duty = truck.AskedDuty(m, kph) / 0.8 * share;
        const double word = duty * 1023.0 / 100.0;
        long lowest = 1024, highest = -1;
        std::int64_t lowestAt = 0, highestAt = 0;
        for (const auto& [at, now] : trace.moments) {
            if (now[m] < lowest) {
                lowest = now[m];
                lowestAt = at;
            }
            if (now[m] > highest) {
                highest = now[m];
                highestAt = at;
            }
        }
        // What the motor turns at that duty over the time watched.
        const double asked = duty / 100.0 * 0.8 * truck.motors[m]->fullScale / 60000.0 * static_cast<double>(WatchMs);
        const double turned = truck.motors[m]->plant->Total() - from[m];
        RecordProperty(Functions[m], "words " + std::to_string(lowest) + ".." + std::to_string(highest) + " of " +
                                         std::to_string(word) + "; turned " + std::to_string(turned / asked) +
                                         " of what the rate asks");
        EXPECT_GE(static_cast<double>(lowest), 0.85 * word) << "lowest word, at " << lowestAt << " ms";
        EXPECT_LE(static_cast<double>(highest), 1.15 * word) << "highest word, at " << highestAt << " ms";
        EXPECT_NEAR(turned, asked, 0.05 * asked) << "counts turned";
    }
    truck.app->EndOfRun();
    const CoreData::DataLoggingSystemState& r = truck.booked;
    const double booked[] = {r.delta_granular_modes.speed_quantity + r.delta_granular_prewet_modes.speed_quantity +
                                 r.delta_granular_direct_modes.speed_quantity +
                                 r.delta_granular_prewet_direct_modes.speed_quantity,
                             r.delta_prewet_modes.speed_quantity + r.delta_prewet_direct_modes.speed_quantity,
                             r.delta_direct_modes.speed_quantity + r.delta_direct_granular_modes.speed_quantity +
                                 r.delta_direct_granular_prewet_modes.speed_quantity};
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        const double counted = truck.atLastRecord.counts[m] * truck.PerCount(m);
        EXPECT_NEAR(booked[m], counted, 0.001 * counted) << Functions[m] << " booked";
    }
}

INSTANTIATE_TEST_SUITE_P(LateFeedback, SteadySpeed,
                         ::testing::Combine(::testing::ValuesIn(Sources), ::testing::Values(36u, 60u),
                                            ::testing::Values(LatePace, HeldPace, MostlyHeldPace, SecondPace)),
                         [](const ::testing::TestParamInfo<SteadyRow>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "kmh_" + std::get<2>(info.param).name;
                         });

} // namespace
} // namespace speed_of_now
