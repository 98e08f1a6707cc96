#include "speed/HeldUpTruck.h"

#include "Control/model/SpeedWindow.h"

#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The demo truck spreading granular, prewet and direct liquid at 36 km/h, the whole
// control program on the virtual clock an hour after the machine started, while the
// counters it meters on restart, switch or wait under it: the implement switched to
// the tow plough and back (the modules read on while their motors run down, then their
// node mappings switched off, and on again), the control program stopped at speed (the
// motors' run-down in its last record) and started again while the modules run on, a
// valve module or the hub restarting (with the program held up around it), the hub's
// frames lost while its counter runs on, the program held up for minutes, the modules
// reporting at another pace. Every record counts, the one written at the event too:
// what they book is what the modules counted and the truck drove, no port is driven
// above the loop's ordinary start, and each function shows its rate when it has settled.
namespace counter_events {
namespace {

using coredata::test::HeldUpTruck;
using coredata::test::LogCapture;
using coredata::test::NamedCase;
using Record = CoreData::DataLoggingSystemState;

double Amount(const CoreData::DataLoggingModeTotals& usage) { return usage.speed_quantity; }

// The port word of a duty, as the valve module gets it: 10 bits, 1023 at full duty.
long Word(double duty) { return std::lround(duty * 1023.0 / 100.0); }

// Kilograms, prewet litres and direct litres of the records, in the order of the
// truck's motors.
std::vector<double> Booked(const Record& r)
{
    return {Amount(r.delta_granular_modes) + Amount(r.delta_granular_prewet_modes) +
                Amount(r.delta_granular_direct_modes) + Amount(r.delta_granular_prewet_direct_modes),
            Amount(r.delta_prewet_modes) + Amount(r.delta_prewet_direct_modes),
            Amount(r.delta_direct_modes) + Amount(r.delta_direct_granular_modes) +
                Amount(r.delta_direct_granular_prewet_modes)};
}

// The truck's speed: 4 pulses every 100 ms at 3600 pulses per km, so that the loop
// starts from the same target whichever sample it starts on.
constexpr unsigned Kph = 40;

const char* const Functions[] = {"auger", "prewet", "direct"};
// The rate each function shows, and what it is set to.
const char* const Shown[] = {"GranularActual_kg_km", "PrewetActual_L_Tonne", "DirectActual_L_km"};
const double SetRates[] = {200.0, 30.0, 100.0};

struct Event {
    HeldUpTruck::Layout layout;
    // What happens 20 s into the run; the truck goes on for 20 s after it.
    std::function<void(HeldUpTruck&)> happen;
    // A line the event makes the program log, if any: what is not booked is said.
    const char* said = nullptr;
};

// The truck goes on for `ms`.
void Drive(HeldUpTruck& truck, std::int64_t ms) { truck.clock.Advance(ms); }

HeldUpTruck::Layout Layout(int speedType = SpeedometerType_J1939, double pulsesPerKm = 3600.0, int feedbackMs = 100)
{
    HeldUpTruck::Layout layout;
    layout.speedType = speedType;
    layout.pulsesPerKm = pulsesPerKm;
    layout.feedbackMs = feedbackMs;
    layout.direct = true;
    layout.kph = Kph;
    return layout;
}

// The tow plough for 20 s, and the spreader again.
void SwitchImplement(HeldUpTruck& truck)
{
    truck.SelectSpreader(false);
    Drive(truck, 20000);
    truck.SelectSpreader(true);
}

// The truck stops, the tow plough is selected, and the spreader again, before it
// drives on.
void SwitchImplementStanding(HeldUpTruck& truck)
{
    for (int step = 5; step >= 0; --step) {
        truck.SetSpeed(Kph * static_cast<unsigned>(step) / 6);
        Drive(truck, 200);
    }
    Drive(truck, 3000);
    truck.SelectSpreader(false);
    Drive(truck, 10000);
    truck.SelectSpreader(true);
    Drive(truck, 3000);
    for (unsigned step = 1; step <= 6; ++step) {
        truck.SetSpeed(Kph * step / 6);
        Drive(truck, 200);
    }
}

// The control program ends, and starts again 3 s later: the modules ran on, and the
// new program's node mappings reset them, their counters at `count`.
std::function<void(HeldUpTruck&)> StartAgain(std::uint16_t count)
{
    return [count](HeldUpTruck& truck) {
        truck.EndProgram();
        Drive(truck, 3000);
        truck.RestartModulesAt(count);
        truck.StartProgram();
    };
}

// Both valve modules restart (1 s without frames, their ports 0) and the program is
// held up for `heldUpMs` from just after the reset; the watchdog sets the ports to 0 a
// second into a hold-up.
std::function<void(HeldUpTruck&)> RestartModules(std::int64_t heldUpMs)
{
    return [heldUpMs](HeldUpTruck& truck) {
        truck.modules[0].state = coredata::test::Module::Down;
        truck.modules[1].state = coredata::test::Module::Down;
        auto boot = CoreData::TimerFactory::Make(1000, false);
        boot->handler = [&truck](CoreData::ITimer&) {
            truck.BootModule(0);
            truck.BootModule(1);
        };
        truck.clock.KeepRunning(*boot);
        if (heldUpMs > 0)
            truck.Stall(heldUpMs, heldUpMs > 1000 ? 1000 : 0);
        Drive(truck, std::max<std::int64_t>(1000 - heldUpMs, 0));
    };
}

// The hub's frames are lost for `ms` while its counter runs on (no restart).
std::function<void(HeldUpTruck&)> HubFramesLost(std::int64_t ms)
{
    return [ms](HeldUpTruck& truck) { truck.SpeedSignalAway(ms); };
}

// The hub restarts, its frames back after `ms`, before the no-pulse time.
std::function<void(HeldUpTruck&)> RestartHub(std::int64_t ms)
{
    return [ms](HeldUpTruck& truck) { truck.RestartHub(ms); };
}

// The program is held up for `ms`, the watchdog's zero frames a second into it.
std::function<void(HeldUpTruck&)> HoldUp(std::int64_t ms)
{
    return [ms](HeldUpTruck& truck) { truck.Stall(ms, 1000); };
}

// Every counter jumps by 30000 counts without a boot-up.
void Jump(HeldUpTruck& truck)
{
    for (std::size_t motor = 0; motor < truck.motors.size(); ++motor)
        truck.JumpCounter(motor, 30000);
}

const NamedCase<Event> Events[] = {
    {"ImplementSwitchMoving", {Layout(), SwitchImplement}},
    {"ImplementSwitchMovingFeedbackEvery1s", {Layout(SpeedometerType_J1939, 3600.0, 1000), SwitchImplement}},
    {"ImplementSwitchStanding", {Layout(), SwitchImplementStanding}},
    {"StartWithCountersAt0", {Layout(), StartAgain(0)}},
    {"StartWithCountersAt5300", {Layout(), StartAgain(5300)}},
    {"StartWithCountersAt48159", {Layout(), StartAgain(48159)}},
    {"ModuleRestart", {Layout(), RestartModules(0), "AugerFeedbackCounts: the module started up"}},
    {"ModuleRestartHeldUp500ms", {Layout(), RestartModules(500), "AugerFeedbackCounts: the module started up"}},
    {"ModuleRestartHeldUp3s", {Layout(), RestartModules(3000), "AugerFeedbackCounts: the module started up"}},
    {"HubRestartAt1000PulsesPerKm", {Layout(SpeedometerType_Electronic, 1000.0), RestartHub(2000)}},
    {"HubRestartAt3600PulsesPerKm", {Layout(SpeedometerType_Electronic, 3600.0), RestartHub(500)}},
    {"HubFramesLost5sAt1000PulsesPerKm", {Layout(SpeedometerType_Electronic, 1000.0), HubFramesLost(5000)}},
    {"HubFramesLost5sAt3600PulsesPerKm", {Layout(SpeedometerType_Electronic, 3600.0), HubFramesLost(5000)}},
    {"HeldUp40s", {Layout(), HoldUp(40000)}},
    {"HeldUp100s", {Layout(), HoldUp(100000)}},
    {"HeldUp180s", {Layout(), HoldUp(180000)}},
    {"FeedbackEvery5ms", {Layout(SpeedometerType_J1939, 3600.0, 5), Jump}},
    {"FeedbackEvery10ms", {Layout(SpeedometerType_J1939, 3600.0, 10), Jump}},
    {"FeedbackEvery20ms", {Layout(SpeedometerType_J1939, 3600.0, 20), Jump}},
    {"FeedbackEvery50ms", {Layout(SpeedometerType_J1939, 3600.0, 50), Jump}},
    {"FeedbackEvery100ms", {Layout(SpeedometerType_J1939, 3600.0, 100), Jump}},
};

class CounterEvent : public ::testing::TestWithParam<NamedCase<Event>> {};

// 20 s from the program's start (the loop's ordinary start: its highest port words are
// the bar), the event, 20 s more and an orderly end of the program. The records, all
// of them, book what the modules counted (between the frames of each life of a module,
// from the first frame the program read) and the distance of the truck's speed signal,
// each within 0.1 %; no port is driven above the ordinary start's highest word (give or
// take the loop's ordinary correction: a count's word at the modules' usual pace); each
// rate shown over the last 5 s is within 5 % of its setting; the speed shown never goes
// above the truck's, and no overspeed is shown.
TEST_P(CounterEvent, TheRecordsHoldWhatTheModulesCountedAndNoPortBursts)
{
    const Event& event = GetParam().value;
    LogCapture log;
    HeldUpTruck truck(event.layout);
    Drive(truck, 10000);
    // The loop's ordinary correction once it has settled: a word, a count's correction at
    // the modules' usual pace or faster; where they report more slowly, what it corrects
    // their frame's counts by, the most it moves a port's word from one 100 ms to the
    // next.
    const bool slowModules = event.layout.feedbackMs > HeldUpTruck::PeriodMs;
    std::vector<long> correction(truck.motors.size(), 1);
    std::vector<long> words;
    auto trace = CoreData::TimerFactory::Make(HeldUpTruck::PeriodMs, true);
    trace->handler = [&truck, &correction, &words, slowModules](CoreData::ITimer&) {
        std::vector<long> now;
        for (const auto& motor : truck.motors)
            now.push_back(Word(motor->duty->Read()));
        for (std::size_t m = 0; m < words.size() && slowModules; ++m)
            correction[m] = std::max(correction[m], std::abs(now[m] - words[m]));
        words = now;
    };
    truck.clock.KeepRunning(*trace);
    Drive(truck, 10000);
    trace.reset();
    const std::vector<double> ordinaryStart = truck.HighestPorts();
    for (std::size_t m = 0; m < truck.motors.size(); ++m)
        ASSERT_GT(ordinaryStart[m], 20.0) << Functions[m] << " spreads";

    // The speed shown from the event on, and whether it ever counted as an overspeed.
    double fastest = 0.0;
    bool overspeed = false;
    auto speed = truck.factory.Get<double>("Speed_KPH");
    auto overspeedItem = truck.factory.Get<bool>("OverspeedCondition");
    speed->changed = [&fastest](CoreData::Datum<double>&, const double& kph) { fastest = std::max(fastest, kph); };
    overspeedItem->changed = [&overspeed](CoreData::Datum<bool>&, const bool& on) { overspeed = overspeed || on; };
    event.happen(truck);
    Drive(truck, 15000);
    // What each function shows, once a second, over the last 5 s.
    std::vector<double> shown(truck.motors.size(), 0.0);
    for (int second = 0; second < 5; ++second) {
        Drive(truck, 1000);
        for (std::size_t m = 0; m < truck.motors.size(); ++m)
            shown[m] += truck.factory.Get<double>(Shown[m])->Read() / 5.0;
    }
    const std::vector<double> highest = truck.HighestPorts();
    speed->changed = nullptr;
    overspeedItem->changed = nullptr;
    truck.app->EndOfRun();

    const std::vector<double> booked = Booked(truck.booked);
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        SCOPED_TRACE(Functions[m]);
        const double counted = truck.atLastRecord.counts[m] * truck.PerCount(m);
        RecordProperty(std::string(Functions[m]), std::to_string(booked[m]) + " booked of " + std::to_string(counted) +
                                                      "; highest port word " + std::to_string(Word(highest[m])) +
                                                      " against " + std::to_string(Word(ordinaryStart[m])) +
                                                      " (correction " + std::to_string(correction[m]) + ")" +
                                                      "; shows " + std::to_string(shown[m]));
        ASSERT_GT(counted, 0.0);
        EXPECT_NEAR(booked[m], counted, 0.001 * counted) << "booked";
        // A word more is the loop's correction of a count, which it makes settled too.
        EXPECT_LE(Word(highest[m]), Word(ordinaryStart[m]) + correction[m]) << "highest port word";
        EXPECT_NEAR(shown[m], SetRates[m], 0.05 * SetRates[m]) << "rate shown";
    }
    // The distance, to a pulse more for each end of the program: the wheel speed's
    // fraction of a pulse not yet counted when it ends.
    if (event.said) {
        EXPECT_TRUE(log.Contains(event.said)) << event.said;
    }
    const double km = truck.atLastRecord.km;
    RecordProperty("km", std::to_string(truck.booked.delta_system_distance_km) + " booked of " + std::to_string(km));
    ASSERT_GT(km, 0.1);
    // The speed over a second of samples, give or take the pulse it may hold more.
    EXPECT_LE(fastest, Kph + 3600.0 / event.layout.pulsesPerKm) << "the fastest speed shown";
    EXPECT_FALSE(overspeed) << "an overspeed shown";
    EXPECT_NEAR(truck.booked.delta_system_distance_km, km,
                0.001 * km + static_cast<double>(truck.ProgramEnds()) / event.layout.pulsesPerKm)
        << "km";
}

INSTANTIATE_TEST_SUITE_P(Events, CounterEvent, ::testing::ValuesIn(Events), coredata::test::CaseName());

// --- The return from the tow plough on a short speed sample -----------------------------

class ShortSampleReturn : public ::testing::TestWithParam<NamedCase<int>> {};

// The tow plough for 20 s, and the spreader again just after a frame of the speed source
// that reached the bus 83 ms late was followed by one on time, 17 ms after it, as a
// loaded machine sends them: the first speed sample the functions start again from
// spans 17 ms, with a count more than its time gives (the engine's wheel speed
// integrated over it) or the counts of a whole period (the hub's, counted on time). In
// the 3 s after the return no function is driven above the highest port word of its
// ordinary start (the first 20 s, settling included), and each settles again.
TEST_P(ShortSampleReturn, NoFunctionStartsAgainAboveItsOrdinaryStart)
{
    HeldUpTruck truck(Layout(GetParam().value));
    std::vector<double> highest(truck.motors.size(), 0.0);
    for (std::size_t m = 0; m < truck.motors.size(); ++m)
        truck.motors[m]->duty->changed = [&highest, m](CoreData::Datum<double>&, const double& duty) {
            highest[m] = std::max(highest[m], duty);
        };
    Drive(truck, 20000);
    const std::vector<double> ordinaryStart = highest;
    truck.SelectSpreader(false);
    Drive(truck, 20000);
    highest.assign(truck.motors.size(), 0.0);
    // 1 ms after a frame of the speed source the next, due in 99 ms, is late; the one
    // after it comes on time.
    const std::int64_t lastFrame = truck.engine ? truck.engine->LastSentMs() : truck.hub.sampledMs;
    constexpr std::int64_t Period = HeldUpTruck::PeriodMs;
    Drive(truck, ((lastFrame + 1 - truck.clock.NowMilliseconds()) % Period + Period) % Period);
    if (truck.engine) {
        const std::size_t late = truck.engine->sentMs.size();
        truck.engine->lateMs = [late](std::size_t n) { return n == late ? 83 : 0; };
        // The engine's wheel speed of a frame is counted when the next frame comes: the
        // 17 ms sample with the frame after the one on time.
        Drive(truck, 99 + 150);
    } else {
        const std::size_t late = truck.hub.frames;
        truck.hub.lateMs = [late](std::size_t n) { return n == late ? 83 : 0; };
        // The hub's step to the frame on time is the 17 ms sample.
        Drive(truck, 99 + 90);
    }
    truck.SelectSpreader(true);
    Drive(truck, 3000);
    for (std::size_t m = 0; m < truck.motors.size(); ++m)
        truck.motors[m]->duty->changed = nullptr;
    Drive(truck, 17000);
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        // A word more is the loop's correction of a count.
        EXPECT_LE(Word(highest[m]), Word(ordinaryStart[m]) + 1) << Functions[m] << " in the 3 s after the return";
        EXPECT_NEAR(truck.factory.Get<double>(Shown[m])->Read(), SetRates[m], 0.05 * SetRates[m])
            << Functions[m] << " settles again";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ShortSampleReturn,
                         ::testing::Values(NamedCase<int>{"J1939", SpeedometerType_J1939},
                                           NamedCase<int>{"Pulses", SpeedometerType_Electronic}),
                         coredata::test::CaseName());


// --- Every restart at the level the truck's speed asks ------------------------------------

// How late the nth frame of the engine's wheel speed reaches the bus: 0 to 60 ms, as a
// busy sender's frames come, so that its samples run from 40 to 160 ms.
int LateUpTo60ms(std::size_t n)
{
    static const int late[] = {0, 45, 0, 10, 60, 0, 40, 55, 0, 5, 50, 0, 20, 33, 2, 58, 17};
    return late[n % (sizeof late / sizeof late[0])];
}

struct SpeedSource {
    int speedType;
    double pulsesPerKm;
    unsigned kph;
};

constexpr SpeedSource J1939Late{SpeedometerType_J1939, 3600.0, 40};
constexpr SpeedSource Pulses1000At10{SpeedometerType_Electronic, 1000.0, 10};
constexpr SpeedSource Pulses1000At20{SpeedometerType_Electronic, 1000.0, 20};

// The truck's functions stop and start again: `happen` runs until they start again; a
// truck that stood sets off then, at its speed 1.2 s later.
struct Restart {
    SpeedSource source;
    std::function<void(HeldUpTruck&)> happen;
    bool setsOff = false;
};

constexpr std::int64_t SetOffMs = 1200;

// The tow plough for 20 s, and the spreader again.
void TowPloughReturn(HeldUpTruck& truck)
{
    truck.SelectSpreader(false);
    Drive(truck, 20000);
    truck.SelectSpreader(true);
}

// The valve modules restart: 1 s without frames, their ports 0, then they boot.
void ModulesStartUp(HeldUpTruck& truck)
{
    for (auto& module : truck.modules)
        module.state = coredata::test::Module::Down;
    Drive(truck, 1000);
    for (std::size_t module = 0; module < truck.modules.size(); ++module)
        truck.BootModule(module);
}

// The truck comes to a stand in 1.2 s and stands for 5 s; it sets off then.
void SettingOff(HeldUpTruck& truck)
{
    const unsigned cruising = truck.speed;
    for (int step = 5; step >= 0; --step) {
        truck.SetSpeed(cruising * static_cast<unsigned>(step) / 6);
        Drive(truck, 200);
    }
    Drive(truck, 5000);
}

// The control program ends, and starts again 3 s later: the modules ran on, and the new
// program's node mappings reset them.
void ProgramStart(HeldUpTruck& truck) { StartAgain(0)(truck); }

Restart Row(const SpeedSource& source, void (*happen)(HeldUpTruck&))
{
    return Restart{source, happen, happen == SettingOff};
}

const NamedCase<Restart> Restarts[] = {
    {"TowPloughReturnJ1939FramesLate", Row(J1939Late, TowPloughReturn)},
    {"TowPloughReturn1000PulsesPerKmAt10kph", Row(Pulses1000At10, TowPloughReturn)},
    {"TowPloughReturn1000PulsesPerKmAt20kph", Row(Pulses1000At20, TowPloughReturn)},
    {"ModuleStartUpJ1939FramesLate", Row(J1939Late, ModulesStartUp)},
    {"ModuleStartUp1000PulsesPerKmAt10kph", Row(Pulses1000At10, ModulesStartUp)},
    {"ModuleStartUp1000PulsesPerKmAt20kph", Row(Pulses1000At20, ModulesStartUp)},
    {"SettingOffJ1939FramesLate", Row(J1939Late, SettingOff)},
    {"SettingOff1000PulsesPerKmAt10kph", Row(Pulses1000At10, SettingOff)},
    {"SettingOff1000PulsesPerKmAt20kph", Row(Pulses1000At20, SettingOff)},
    {"ProgramStartJ1939FramesLate", Row(J1939Late, ProgramStart)},
    {"ProgramStart1000PulsesPerKmAt10kph", Row(Pulses1000At10, ProgramStart)},
    {"ProgramStart1000PulsesPerKmAt20kph", Row(Pulses1000At20, ProgramStart)},
};

class RestartLevel : public ::testing::TestWithParam<NamedCase<Restart>> {};

// The demo truck spreading granular, prewet and direct liquid, its speed from the
// engine's wheel speed with frames 0 to 60 ms late, or from a hub of 1000 pulses per
// km at 10 or 20 km/h (a pulse every 360 or 180 ms: none in most 100 ms samples, one in
// some). The first 20 s are the ordinary start, the 10 s after it the settled run; the
// band's top is the highest port word of either, whichever is lower. Then the functions
// stop and start again (the row's restart). Every function starts again from the speed
// over a window true enough, not from one short or sparse sample: no port word above the
// band's top by more than the loop's ordinary correction (twice the most it moved the
// word in 100 ms while settled, at least a word), and none below 0.8 of the word the
// rate asks at
// the truck's speed, from its first word (once the speedometer's window has settled
// again, where the speed was known only since a moment ago; a truck that sets off is
// followed at the loop's ordinary correction: from 2 s after it is at its speed) for 5 s.
TEST_P(RestartLevel, EachFunctionStartsAgainWithinTheOrdinaryStartsBand)
{
    const Restart& restart = GetParam().value;
    HeldUpTruck::Layout layout = Layout(restart.source.speedType, restart.source.pulsesPerKm);
    layout.kph = restart.source.kph;
    HeldUpTruck truck(layout);
    if (truck.engine)
        truck.engine->lateMs = LateUpTo60ms;
    // The port words every 100 ms, -1 while a module does not drive its ports (it starts
    // or is away).
    struct Moment {
        std::int64_t atMs;
        std::vector<long> words;
    };
    std::vector<Moment> trace;
    auto sample = CoreData::TimerFactory::Make(HeldUpTruck::PeriodMs, true);
    sample->handler = [&](CoreData::ITimer&) {
        Moment now{truck.Elapsed(), {}};
        for (const auto& motor : truck.motors)
            now.words.push_back(*motor->state == coredata::test::Module::Running ? Word(motor->port->Read()) : -1);
        trace.push_back(now);
    };
    truck.clock.KeepRunning(*sample);
    Drive(truck, 20000);
    const std::vector<double> ordinaryStart = truck.HighestPorts();
    const std::size_t settledFrom = trace.size();
    Drive(truck, 10000);
    const std::vector<double> settled = truck.HighestPorts();
    const std::size_t settledTo = trace.size();

    restart.happen(truck);
    const std::int64_t restartAt = truck.Elapsed();
    std::int64_t settledAt = -1;
    auto window = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);
    window->changed = [&](CoreData::Datum<SpeedWindow>&, const SpeedWindow& now) {
        if (settledAt < 0 && now.state == SpeedWindow::Settled)
            settledAt = truck.Elapsed();
    };
    if (restart.setsOff) {
        for (unsigned step = 1; step <= 6; ++step) {
            truck.SetSpeed(restart.source.kph * step / 6);
            Drive(truck, SetOffMs / 6);
        }
    }
    const std::size_t from = trace.size();
    truck.HighestPorts();
    Drive(truck, 10000);
    window->changed = nullptr;
    const std::vector<double> highest = truck.HighestPorts();
    ASSERT_GE(settledAt, 0) << "the speedometer's window settles";
    const std::int64_t boundFrom =
        restart.setsOff ? std::max(settledAt, restartAt + SetOffMs) + 2000 : std::max(settledAt, restartAt);
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        SCOPED_TRACE(Functions[m]);
        const double asked = truck.AskedDuty(m, restart.source.kph) * 1023.0 / 100.0;
        // From the function's first word after the restart, or the bound's start.
        std::size_t first = from;
        while (first < trace.size() && (trace[first].words[m] <= 0 || trace[first].atMs < boundFrom))
            ++first;
        ASSERT_LT(first, trace.size()) << "drives again";
        long lowest = 1023;
        std::int64_t lowestAt = 0;
        for (std::size_t i = first; i < trace.size() && trace[i].atMs <= trace[first].atMs + 5000; ++i)
            if (trace[i].words[m] >= 0 && trace[i].words[m] < lowest) {
                lowest = trace[i].words[m];
                lowestAt = trace[i].atMs - restartAt;
            }
        const long top = std::min(Word(ordinaryStart[m]), Word(settled[m]));
        // The loop's ordinary correction: twice the most it moved the word in 100 ms while
        // settled, and at least a word (of a count's correction).
        long correction = 1;
        for (std::size_t i = settledFrom + 1; i < settledTo; ++i)
            correction = std::max(correction, 2 * std::abs(trace[i].words[m] - trace[i - 1].words[m]));
        RecordProperty(Functions[m], "highest port word " + std::to_string(Word(highest[m])) + " against " +
                                         std::to_string(top) + " (correction " + std::to_string(correction) +
                                         "); lowest " + std::to_string(lowest) +
                                         " against the asked " + std::to_string(asked) + "; the window settled " +
                                         std::to_string(settledAt - restartAt) + " ms after the restart");
        EXPECT_LE(Word(highest[m]), top + correction) << "highest port word after the restart";
        EXPECT_GE(static_cast<double>(lowest), 0.8 * asked) << "lowest port word, " << lowestAt << " ms after";
    }
}

INSTANTIATE_TEST_SUITE_P(Restarts, RestartLevel, ::testing::ValuesIn(Restarts), coredata::test::CaseName());

} // namespace
} // namespace counter_events
