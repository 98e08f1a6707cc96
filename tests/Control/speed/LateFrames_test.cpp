#include "HeldUpTruck.h"

#include "app/FullSystemActiveGenerator.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/TimerFactory.h"
#include "support/DemoTruck.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

// The whole control application on the demo truck spreading at 36 km/h, its main loop
// held up now and then: a stopped process, a data store that does not answer. The
// truck goes on meanwhile: the engine's wheel speed queues on the vehicle bus, the
// hub's pulse counter and the valve module's counters on can0, each frame with the
// time it reached the bus. When the loop runs again it reads what waited, can0 before
// the vehicle bus as the control program's buses are watched, before any of its
// timers that fell due meanwhile fires: the speedometer's silence check and the J1939
// reader's 500 ms check among them. Frames that came late are a late read, neither a
// silence nor a restart: the records book the distance, the kilograms and the litres
// in full, the speed is never lost, and no duty moves by more than the loop's ordinary
// correction.
namespace late_frames {
namespace {

using coredata::test::HeldUpTruck;
using coredata::test::LogCapture;
using coredata::test::NamedCase;
using coredata::test::Read;
using Record = CoreData::DataLoggingSystemState;

constexpr int PeriodMs = HeldUpTruck::PeriodMs;
constexpr double PulsesPerKm = 3600.0;

struct Hold {
    int speedType;
    std::int64_t ms;
    std::int64_t outputsOffAfterMs; // the watchdog's zero frames that long into the stall; 0: none
    std::int64_t startsAtMs = 350;  // where in the second each stall starts
};

const NamedCase<Hold> Holds[] = {
    {"J1939_200ms", {SpeedometerType_J1939, 200, 0}},
    {"J1939_500ms", {SpeedometerType_J1939, 500, 0}},
    {"J1939_1s", {SpeedometerType_J1939, 1000, 0}},
    {"J1939_1500ms", {SpeedometerType_J1939, 1500, 0}},
    {"J1939_3s", {SpeedometerType_J1939, 3000, 0}},
    {"J1939_2sOutputsOff", {SpeedometerType_J1939, 2000, 1000}},
    // The reader's check falls due in the stall and the next one 40 ms after it ends.
    {"J1939_510msEndingJustBeforeACheck", {SpeedometerType_J1939, 510, 0, 450}},
    {"Pulses_200ms", {SpeedometerType_Electronic, 200, 0}},
    {"Pulses_500ms", {SpeedometerType_Electronic, 500, 0}},
    {"Pulses_1s", {SpeedometerType_Electronic, 1000, 0}},
    {"Pulses_1500ms", {SpeedometerType_Electronic, 1500, 0}},
    {"Pulses_3s", {SpeedometerType_Electronic, 3000, 0}},
    {"Pulses_2sOutputsOff", {SpeedometerType_Electronic, 2000, 1000}},
};

class Stalls : public ::testing::TestWithParam<NamedCase<Hold>> {};

// Settled after 10 s, the program is held up three times, 5 s apart, each time from
// 350 ms past a whole second (or as the row has it): the reader's check at the half
// second falls due in the hold. The records, from the first frame to the last record, book what the program
// read of the truck, within 1 %; nothing logs a lost speed or stands the truck; no
// duty moves in 100 ms by more than twice the most the loop moved it in 100 ms of the
// settled 5 s before, or 3 points.
TEST_P(Stalls, LateFramesAreBookedInFullAndTheSpeedIsNotLost)
{
    const Hold& hold = GetParam().value;
    LogCapture log;
    HeldUpTruck truck(hold.speedType);
    std::vector<std::pair<std::int64_t, std::vector<double>>> duties;
    auto trace = CoreData::TimerFactory::Make(PeriodMs, true);
    trace->handler = [&](CoreData::ITimer&) {
        std::vector<double> now;
        for (const auto& motor : truck.motors)
            now.push_back(motor->duty->Read());
        duties.emplace_back(truck.Elapsed(), now);
    };
    truck.clock.Advance(5000);
    const std::size_t settled = duties.size();
    truck.clock.Advance(10000 + hold.startsAtMs - truck.Elapsed());
    ASSERT_TRUE(truck.moving->Read());
    ASSERT_GT(truck.motors[0]->duty->Read(), 40.0) << "the auger spreads";
    const std::size_t disturbed = duties.size();
    const std::size_t stoodBefore = truck.stood.size();
    for (int i = 0; i < 3; ++i) {
        truck.Stall(hold.ms, hold.outputsOffAfterMs);
        truck.clock.Advance(5000 - hold.ms);
    }
    truck.clock.Advance(2000);
    trace.reset();

    const Read& read = truck.atLastRecord;
    ASSERT_GT(read.km, 0.15);
    EXPECT_NEAR(truck.booked.delta_system_distance_km, read.km, 0.01 * read.km) << "km";
    EXPECT_NEAR(truck.booked.delta_granular_modes.speed_quantity, read.counts[0] * coredata::test::DemoKgPerAugerCount,
                0.01 * read.counts[0] * coredata::test::DemoKgPerAugerCount)
        << "kg";
    EXPECT_NEAR(truck.booked.delta_prewet_modes.speed_quantity, read.counts[1] * coredata::test::DemoLitresPerPrewetCount,
                0.01 * read.counts[1] * coredata::test::DemoLitresPerPrewetCount)
        << "L";

    EXPECT_EQ(truck.stood.size(), stoodBefore) << "the truck stood for the controllers";
    for (const std::string& text : log.Texts(LOG_WARNING))
        EXPECT_EQ(text.find("no speed signal"), std::string::npos) << text;

    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        const auto largestStep = [&](std::size_t from, std::size_t to) {
            double largest = 0.0;
            for (std::size_t i = from + 1; i < to; ++i)
                largest = std::max(largest, std::abs(duties[i].second[m] - duties[i - 1].second[m]));
            return largest;
        };
        const double ordinary = std::max(3.0, 2.0 * largestStep(settled, disturbed));
        EXPECT_LE(largestStep(disturbed, duties.size()), ordinary) << (m == 0 ? "auger" : "prewet");
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, Stalls, ::testing::ValuesIn(Holds), coredata::test::CaseName());

// A minute at 36 km/h with the engine's frames stamped to the nanosecond as they
// reached the bus, 0.55 ms earlier each time within the millisecond before the
// clock's: intervals of 99.45 ms and now and then 100.45 ms. The records book the
// distance the wheel speeds give to 0.05 %, every fraction of a millisecond counted.
TEST(SteadySpan, AMinuteBooksTheDistanceDrivenToTheFraction)
{
    HeldUpTruck truck(SpeedometerType_J1939);
    truck.engine->reachedEarlyNs = [](std::size_t n) { return static_cast<long>(n * 550000u % 1000000u); };
    truck.clock.Advance(60000);
    const Read& read = truck.atLastRecord;
    ASSERT_GT(read.km, 0.55);
    EXPECT_NEAR(truck.booked.delta_system_distance_km, read.km, 0.0005 * read.km);
}

class StandInAHoldUp : public ::testing::TestWithParam<NamedCase<int>> {};

// The program is held up for 3 s (the watchdog's zero frames a second into it) just as
// the truck stops: the frames that waited show the wheel standing for longer than the
// no-pulse time before the program reads them. Once it has read them, no valve runs on
// the standing truck: the no-pulse time is judged by the frames' stamps.
TEST_P(StandInAHoldUp, NoValveRunsOnTheStandingTruckOnceTheFramesAreRead)
{
    HeldUpTruck truck(GetParam().value);
    truck.clock.Advance(20000);
    ASSERT_GT(truck.motors[0]->duty->Read(), 40.0) << "the auger spreads";
    truck.SetSpeed(0);
    truck.Stall(3000, 1000);
    EXPECT_FALSE(truck.moving->Read());
    for (const auto& motor : truck.motors)
        EXPECT_EQ(motor->duty->Read(), 0.0) << motor->feedback;
    double highest = 0.0;
    truck.HighestPorts();
    truck.clock.Advance(2000);
    for (double port : truck.HighestPorts())
        highest = std::max(highest, port);
    EXPECT_EQ(highest, 0.0) << "the highest port on the standing truck";
}

INSTANTIATE_TEST_SUITE_P(Holds, StandInAHoldUp,
                         ::testing::Values(NamedCase<int>{"J1939", SpeedometerType_J1939},
                                           NamedCase<int>{"Pulses", SpeedometerType_Electronic}),
                         coredata::test::CaseName());

// --- Long hold-ups -------------------------------------------------------------------------

// The intervals between a valve module's reports on a busy bus: 90 to 110 ms.
int FeedbackJitter(std::size_t n)
{
    static const int interval[] = {100, 93, 108, 90, 110, 97, 104, 91, 107, 100, 95, 109, 92};
    return interval[n % (sizeof interval / sizeof interval[0])];
}

// How late the nth frame of the speed source reaches the bus: up to 10 ms, so that
// its frames come 90 to 110 ms apart.
int SpeedJitter(std::size_t n)
{
    static const int late[] = {0, 7, 2, 10, 0, 4, 9, 1, 6, 0, 3, 8};
    return late[n % (sizeof late / sizeof late[0])];
}

struct LongHold {
    int speedType;
    std::int64_t ms;
    // The watchdog's zero frames a second into the hold-up (a store that does not
    // answer); 0: none, the ports keep their duties (a stopped process).
    std::int64_t outputsOffAfterMs;
    bool vehicleBusFirst = false;
    // The valve modules are reset (an NMT reset on the bus) this long into the hold-up:
    // silent from there, their ports 0, until the program, running again, has found
    // them started up and starts them, ModulesStartAfterMs after the hold-up; -1: none.
    std::int64_t modulesResetAtMs = -1;
};

// The program configures the modules it found started up before it starts them.
constexpr std::int64_t ModulesStartAfterMs = 300;

const NamedCase<LongHold> LongHolds[] = {
    {"J1939_100sStopped", {SpeedometerType_J1939, 100000, 0}},
    {"J1939_180sStopped", {SpeedometerType_J1939, 180000, 0}},
    {"J1939_100sOutputsOff", {SpeedometerType_J1939, 100000, 1000}},
    {"J1939_180sOutputsOff", {SpeedometerType_J1939, 180000, 1000}},
    {"J1939_100sStoppedVehicleBusReadFirst", {SpeedometerType_J1939, 100000, 0, true}},
    {"J1939_100sOutputsOffVehicleBusReadFirst", {SpeedometerType_J1939, 100000, 1000, true}},
    {"Pulses_100sStopped", {SpeedometerType_Electronic, 100000, 0}},
    {"Pulses_180sStopped", {SpeedometerType_Electronic, 180000, 0}},
    {"Pulses_100sOutputsOff", {SpeedometerType_Electronic, 100000, 1000}},
    {"Pulses_180sOutputsOff", {SpeedometerType_Electronic, 180000, 1000}},
    // The modules' first frames after their restart span the hold-up: each is held up
    // and a start-up at once.
    {"J1939_2sStoppedModulesReset", {SpeedometerType_J1939, 2000, 0, false, 100}},
    {"J1939_2sOutputsOffModulesReset", {SpeedometerType_J1939, 2000, 1000, false, 100}},
    {"J1939_100sStoppedModulesReset", {SpeedometerType_J1939, 100000, 0, false, 10000}},
    {"J1939_100sOutputsOffModulesReset", {SpeedometerType_J1939, 100000, 1000, false, 10000}},
    {"Pulses_2sStoppedModulesReset", {SpeedometerType_Electronic, 2000, 0, false, 100}},
    {"Pulses_2sOutputsOffModulesReset", {SpeedometerType_Electronic, 2000, 1000, false, 100}},
    {"Pulses_100sStoppedModulesReset", {SpeedometerType_Electronic, 100000, 0, false, 10000}},
    {"Pulses_100sOutputsOffModulesReset", {SpeedometerType_Electronic, 100000, 1000, false, 10000}},
};

class LongHoldUp : public ::testing::TestWithParam<NamedCase<LongHold>> {};

// The demo truck at 36 km/h spreading granular, prewet and direct liquid, its valve
// modules' frames 90 to 110 ms apart and those of
// its speed source up to 10 ms late, as on a real bus. Settled after 20 s (the loop's
// ordinary start: its highest duty is the bar), the program is held up for minutes;
// then it reads what waited, can0's queue before the vehicle bus's (or after it). Each
// function goes on from where it stood: no duty above the ordinary start's highest, nor
// below the lowest of the settled 10 s before the hold-up by more than the loop's
// ordinary correction (twice the most it moved the duty in 100 ms then, and at least a
// point); from 3 s after the hold-up on, the duty within that correction of the
// settled duties. Where the valve modules are reset within the hold-up, each function
// starts again from its target once they run again, and within the same bounds: from
// nothing of before the restart, neither at full duty nor at half.
TEST_P(LongHoldUp, EachFunctionGoesOnFromWhereItStood)
{
    const LongHold& hold = GetParam().value;
    HeldUpTruck::Layout layout;
    layout.speedType = hold.speedType;
    layout.feedbackIntervalMs = FeedbackJitter;
    layout.feedbackEarlyNs = [](std::size_t n) { return static_cast<long>(n * 370000u % 1000000u); };
    layout.direct = true;
    HeldUpTruck truck(layout);
    if (truck.engine) {
        truck.engine->lateMs = SpeedJitter;
        truck.engine->reachedEarlyNs = [](std::size_t n) { return static_cast<long>(n * 550000u % 1000000u); };
    } else {
        truck.hub.lateMs = SpeedJitter;
        truck.hub.reachedEarlyNs = [](std::size_t n) { return static_cast<long>(n * 550000u % 1000000u); };
    }
    std::vector<std::vector<double>> duties;
    auto trace = CoreData::TimerFactory::Make(PeriodMs, true);
    trace->handler = [&](CoreData::ITimer&) {
        std::vector<double> now;
        for (const auto& motor : truck.motors)
            now.push_back(motor->duty->Read());
        duties.push_back(now);
    };
    truck.clock.Advance(20000);
    const std::vector<double> ordinaryStart = truck.HighestPorts();
    const std::size_t settledFrom = duties.size();
    truck.clock.Advance(10000);
    const std::size_t settledTo = duties.size();
    ASSERT_GT(truck.motors[0]->duty->Read(), 40.0) << "the auger spreads";

    std::shared_ptr<CoreData::ITimer> reset;
    if (hold.modulesResetAtMs >= 0) {
        reset = CoreData::TimerFactory::Make(static_cast<int>(hold.modulesResetAtMs), false);
        reset->handler = [&truck](CoreData::ITimer&) {
            for (auto& module : truck.modules)
                module.state = coredata::test::Module::Down;
        };
        truck.clock.KeepRunning(*reset);
    }
    truck.Stall(hold.ms, hold.outputsOffAfterMs, hold.vehicleBusFirst);
    const std::size_t back = duties.size();
    if (reset) {
        truck.clock.Advance(ModulesStartAfterMs);
        for (std::size_t module = 0; module < truck.modules.size(); ++module)
            truck.BootModule(module);
    }
    truck.clock.Advance(3000);
    const std::size_t settledAgain = duties.size();
    truck.clock.Advance(7000);
    trace.reset();
    EXPECT_TRUE(truck.moving->Read());

    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        const char* const function[] = {"auger", "prewet", "direct"};
        SCOPED_TRACE(function[m]);
        double lowest = 100.0, highest = 0.0, largestStep = 0.0;
        for (std::size_t i = settledFrom; i < settledTo; ++i) {
            lowest = std::min(lowest, duties[i][m]);
            highest = std::max(highest, duties[i][m]);
            if (i > settledFrom)
                largestStep = std::max(largestStep, std::abs(duties[i][m] - duties[i - 1][m]));
        }
        const double ordinary = std::max(1.0, 2.0 * largestStep);
        RecordProperty(function[m],
                       "settled " + std::to_string(lowest) + " to " + std::to_string(highest) + ", correction " +
                           std::to_string(ordinary) + ", ordinary start's highest " + std::to_string(ordinaryStart[m]));
        // The highest and the lowest duty after the hold-up, and from 3 s after it on,
        // with when (ms after the hold-up).
        struct Extreme {
            double duty;
            long atMs;
        };
        Extreme top{0.0, 0}, bottom{100.0, 0}, topLater{0.0, 0}, bottomLater{100.0, 0};
        for (std::size_t i = back; i < duties.size(); ++i) {
            const Extreme now{duties[i][m], static_cast<long>(i - back) * PeriodMs};
            for (auto [high, low] : {std::pair{&top, &bottom}, std::pair{&topLater, &bottomLater}}) {
                if (high == &topLater && i < settledAgain)
                    continue;
                if (now.duty > high->duty)
                    *high = now;
                if (now.duty < low->duty)
                    *low = now;
            }
        }
        EXPECT_LE(top.duty, ordinaryStart[m] + ordinary) << "above the ordinary start, " << top.atMs << " ms after";
        // A function whose module restarted starts again from its target, the duty its
        // rate asks.
        const double floor = hold.modulesResetAtMs >= 0 ? 0.8 * truck.AskedDuty(m, HeldUpTruck::Kph) : lowest - ordinary;
        EXPECT_GE(bottom.duty, floor) << "below the settled duties or the asked, " << bottom.atMs << " ms after";
        EXPECT_LE(topLater.duty, highest + ordinary) << "above the settled duties, " << topLater.atMs << " ms after";
        EXPECT_GE(bottomLater.duty, lowest - ordinary) << bottomLater.atMs << " ms after";
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, LongHoldUp, ::testing::ValuesIn(LongHolds), coredata::test::CaseName());

// --- A long run with every fault ------------------------------------------------------------

double Kilograms(const Record& r)
{
    return r.delta_granular_modes.speed_quantity + r.delta_granular_prewet_modes.speed_quantity +
           r.delta_granular_direct_modes.speed_quantity + r.delta_granular_prewet_direct_modes.speed_quantity;
}

double Litres(const Record& r) { return r.delta_prewet_modes.speed_quantity + r.delta_prewet_direct_modes.speed_quantity; }

// How late the nth frame of the speed source reaches the bus, as on a loaded bus.
int Jitter(std::size_t n)
{
    static const int late[] = {0, 45, 0, 10, 60, 0, 40, 55, 0, 5, 50, 0, 20};
    return late[n % (sizeof late / sizeof late[0])];
}

class LongRun : public ::testing::TestWithParam<NamedCase<int>> {};

// Ten minutes of the demo truck's work, its speed from the engine or the hub's pulses,
// their frames up to 60 ms late: the program held up for 0.2 to 3 s and once for 2 s
// with the watchdog's zero frames; faster and slower; stops, one with the program held
// up as the truck comes to a stand; the speed signal away for 3 s while the truck drives
// on (and the hub's counter frozen for 3 s); the valve module restarting; the spreader
// locked, disabled and the E-stop; the tow plough selected for a minute; an orderly end
// in the middle of a second. The records book what the module counted, in kilograms and
// litres, and what the truck drove by its speed signal, each within 0.1 %; nothing of
// the spreader while the tow plough is in use.
TEST_P(LongRun, TheRecordsHoldWhatTheModuleCountedAndTheTruckDrove)
{
    const int speedType = GetParam().value;
    LogCapture log;
    HeldUpTruck truck(speedType);
    if (truck.engine) {
        truck.engine->lateMs = Jitter;
        truck.engine->reachedEarlyNs = [](std::size_t n) { return static_cast<long>(n * 550000u % 1000000u); };
    } else {
        truck.hub.lateMs = Jitter;
    }
    const auto input = [&truck](const char* name, bool on) { truck.factory.Get<bool>(name)->Write(on); };
    input("DashKeyPower", true);
    input("SpreaderPower", true);
    FullSystemActiveGenerator systemActive;
    const auto drive = [&truck](std::int64_t ms) { truck.clock.Advance(ms); };
    // Each stop and each loss of the speed signal stands the truck for the controllers.
    std::size_t stands = 0;
    const auto stop = [&](std::int64_t standMs, std::int64_t heldUpMs = 0) {
        ++stands;
        truck.Stop(standMs, heldUpMs);
    };

    drive(30000);
    for (std::int64_t ms : {200, 500, 1000, 1500, 3000}) {
        truck.Stall(ms);
        drive(15000);
    }
    truck.Stall(2000, 1000);
    drive(15000);
    truck.SetSpeed(50);
    drive(20000);
    truck.Stall(1500);
    drive(10000);
    truck.SetSpeed(25);
    drive(20000);
    truck.SetSpeed(36);
    drive(10000);
    stop(15000);
    drive(20000);
    stop(10000, 1000);
    drive(20000);
    truck.SpeedSignalAway(3000);
    ++stands;
    drive(20000);
    if (!truck.engine) {
        truck.FreezeHub(3000);
        ++stands;
        drive(20000);
    }
    truck.RestartModule(2000);
    drive(20000);
    for (const char* stopInput : {"SpreaderLocked", "SpreaderDisabled", "EStopSignal"}) {
        input(stopInput, true);
        drive(5000);
        input(stopInput, false);
        drive(15000);
    }
    truck.SelectSpreader(false);
    const std::int64_t away = truck.Elapsed();
    drive(20000);
    stop(10000);
    drive(30000);
    const std::int64_t back = truck.Elapsed();
    truck.SelectSpreader(true);
    drive(30000);
    truck.Stall(1000);
    drive(600000 - truck.Elapsed());
    // An orderly end most of a second after the last record, 70 ms past a sample of the
    // module and the hub: their frames of the samples before it are on the bus.
    ASSERT_FALSE(truck.written.empty());
    drive((truck.written.back().first + 900) / PeriodMs * PeriodMs + 70 - truck.Elapsed());
    truck.app->EndOfRun();

    // The faults came about: the truck stood for the controllers at its stops and while
    // its speed signal was away, and only then (the hold-ups lost no speed); the
    // module's restart was seen.
    EXPECT_EQ(truck.stood.size(), stands);
    for (const char* counter : {"AugerFeedbackCounts", "PrewetFeedbackCounts"})
        EXPECT_TRUE(log.Contains(std::string(counter) + ": the module started up")) << counter;

    Record whileAway;
    for (const auto& [at, record] : truck.written)
        if (at > away + 3000 && at <= back)
            whileAway = whileAway + record;
    EXPECT_EQ(Kilograms(whileAway), 0.0) << "kg while the tow plough is in use";
    EXPECT_EQ(Litres(whileAway), 0.0) << "L while the tow plough is in use";
    EXPECT_EQ(whileAway.delta_granular_feedback.feedback_quantity + whileAway.delta_granular_prewet_feedback.feedback_quantity, 0.0)
        << "granular km while the tow plough is in use";

    const double kg = truck.read.counts[0] * coredata::test::DemoKgPerAugerCount;
    const double litres = truck.read.counts[1] * coredata::test::DemoLitresPerPrewetCount;
    const double km = truck.DrivenKm();
    RecordProperty("kg", std::to_string(Kilograms(truck.booked)) + " booked of " + std::to_string(kg));
    RecordProperty("L", std::to_string(Litres(truck.booked)) + " booked of " + std::to_string(litres));
    RecordProperty("km", std::to_string(truck.booked.delta_system_distance_km) + " booked of " + std::to_string(km) +
                             ", " + std::to_string(truck.UnseenKm()) + " without a speed signal");
    ASSERT_GT(kg, 500.0);
    ASSERT_GT(litres, 10.0);
    ASSERT_GT(km, 5.0);
    EXPECT_NEAR(Kilograms(truck.booked), kg, 0.001 * kg) << "kg";
    EXPECT_NEAR(Litres(truck.booked), litres, 0.001 * litres) << "L";
    EXPECT_NEAR(truck.booked.delta_system_distance_km, km, 0.001 * km) << "km";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, LongRun,
                         ::testing::Values(NamedCase<int>{"J1939", SpeedometerType_J1939},
                                           NamedCase<int>{"Pulses", SpeedometerType_Electronic}),
                         coredata::test::CaseName());

// --- Stop and go on the hub's pulses --------------------------------------------------

struct StopAndGo {
    std::vector<int> metres;           // driven at 36 km/h after each stop, in turn
    std::vector<std::int64_t> standMs; // each stop's stand, in turn
    // In place of the stops, the hub's counter freezes for the stand while the truck
    // drives on, and then jumps.
    bool frozen = false;
};

const NamedCase<StopAndGo> StopsAndGoes[] = {
    {"Every100mStanding2s", {{100}, {2000}}},
    {"Every100To300mStanding2To5s", {{100, 250, 150, 300, 200}, {2000, 5000, 3000, 4000, 2500}}},
    {"HubFreezesEvery200mFor2To5s", {{200}, {2000, 3500, 5000}, true}},
};

class StopAndGoRun : public ::testing::TestWithParam<NamedCase<StopAndGo>> {};

// Twelve stops of the demo truck on the hub's pulses, its frames up to 60 ms late:
// each set-off after a stand longer than the no-pulse time books its first pulse, so
// the records book the distance the truck drove within 0.1 % (a pulse lost a stop is
// 0.28 m of every 100 to 300). A frozen counter's jump is no set-off: it books
// nothing, no second's record bursts and the auger's duty does not either.
TEST_P(StopAndGoRun, TheRecordsBookEverySetOffAndNoFrozenJump)
{
    const StopAndGo& run = GetParam().value;
    HeldUpTruck truck(SpeedometerType_Electronic);
    truck.hub.lateMs = Jitter;
    double highestDuty = 0.0;
    auto trace = CoreData::TimerFactory::Make(PeriodMs, true);
    trace->handler = [&](CoreData::ITimer&) { highestDuty = std::max(highestDuty, truck.motors[0]->duty->Read()); };
    truck.clock.Advance(20000);
    const double settledDuty = highestDuty;
    ASSERT_GT(settledDuty, 40.0) << "the auger spreads";
    const std::size_t stoodBefore = truck.stood.size();
    const std::size_t settledRecords = truck.written.size();

    constexpr std::size_t Stops = 12;
    for (std::size_t i = 0; i < Stops; ++i) {
        const std::int64_t standMs = run.standMs[i % run.standMs.size()];
        if (run.frozen)
            truck.FreezeHub(standMs);
        else
            truck.Stop(standMs);
        truck.clock.Advance(run.metres[i % run.metres.size()] * 100); // 10 m a second
    }
    trace.reset();

    EXPECT_EQ(truck.stood.size(), stoodBefore + Stops) << "the truck stood for the controllers";
    const double km = truck.atLastRecord.km;
    RecordProperty("km", std::to_string(truck.booked.delta_system_distance_km) + " booked of " + std::to_string(km) +
                             ", " + std::to_string(truck.UnseenKm()) + " while frozen");
    ASSERT_GT(km, 1.0);
    EXPECT_NEAR(truck.booked.delta_system_distance_km, km, 0.001 * km);
    // No second books more than the busiest one before the stops (10 m, and a frame more
    // of the bus's jitter), a pulse more or less.
    const auto busiest = [&truck](std::size_t from, std::size_t to) {
        double most = 0.0;
        for (std::size_t i = from; i < to; ++i)
            most = std::max(most, truck.written[i].second.delta_system_distance_km);
        return most;
    };
    EXPECT_LE(busiest(settledRecords, truck.written.size()), busiest(0, settledRecords) + 1.0 / PulsesPerKm)
        << "km in a second";
    EXPECT_LE(highestDuty, settledDuty + 2.0) << "the auger's duty";
}

INSTANTIATE_TEST_SUITE_P(HubPulses, StopAndGoRun, ::testing::ValuesIn(StopsAndGoes), coredata::test::CaseName());

} // namespace
} // namespace late_frames
