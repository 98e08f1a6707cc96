#include "speed/HeldUpTruck.h"

#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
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
// take the word of a count's correction); each
// rate shown over the last 5 s is within 5 % of its setting; the speed shown never goes
// above the truck's, and no overspeed is shown.
TEST_P(CounterEvent, TheRecordsHoldWhatTheModulesCountedAndNoPortBursts)
{
    const Event& event = GetParam().value;
    LogCapture log;
    HeldUpTruck truck(event.layout);
    Drive(truck, 20000);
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
                                                      "; shows " + std::to_string(shown[m]));
        ASSERT_GT(counted, 0.0);
        EXPECT_NEAR(booked[m], counted, 0.001 * counted) << "booked";
        // A word more is the loop's correction of a count, which it makes settled too.
        EXPECT_LE(Word(highest[m]), Word(ordinaryStart[m]) + 1) << "highest port word";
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

} // namespace
} // namespace counter_events
