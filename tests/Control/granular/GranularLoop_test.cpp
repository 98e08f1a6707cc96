#include "Control/ControlApp.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/DemoTruck.h"
#include "support/LocalTestFactory.h"
#include "support/SpeedSource.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/ValvePlant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The granular path of the control program closed over the simulated truck's auger,
// as the truck in a box runs it: the whole ControlApp on the virtual clock, the
// J1939 vehicle sending its wheel speed in whole km/h every 100 ms, and the auger's
// valve module holding the forward duty it was last sent and reporting its feedback
// counter every 100 ms (gain 0.8, 500 RPM, 50 pulses per revolution, 0.3 s lag:
// at most 333 pulses a second).
//
// The truck's calibration: 3600 speed pulses per km, granular material 0 at 0.5 kg
// per auger revolution, 50 pulses per revolution, 500 RPM forward, closed-loop gain
// 150. At 36 km/h and 200 kg/km the auger must turn 2 kg/s = 4 rev/s = 200 pulses/s,
// which the plant gives at 60 % duty.
namespace {

using coredata::test::LocalTestFactory;
using coredata::test::SpeedSource;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;

constexpr double Unchecked = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t SaturationDelayMs = 5000;
// A flag's timer falls due between two control steps; the flag shows at the next.
constexpr std::int64_t FlagLatencyMs = 200;

class GranularLoop : public ::testing::Test {
protected:
    struct Event {
        std::int64_t ms;
        int value;
    };

    GranularLoop()
    {
        factory.SeedExternalItems();
        SetDemoTruckCalibrations(factory);
        Set("SystemActive", true);
        Set("XMLConfig_GranularEnabled", true);
        feedbackErrorWatch = factory.Get<bool>("AugFBErr");
        rangeErrorWatch = factory.Get<bool>("AugRangeErr");
        defaultOpenWatch = factory.Get<bool>("AugDefaultOpen");
        actualRate = factory.Get<double>("GranularActual_kg_km");
        records = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState");
        Watch(dutyWatch, duties, [this](int duty) {
            RunPlant();
            heldDuty = duty;
        });
        Watch(feedbackErrorWatch, feedbackErrors);
        Watch(rangeErrorWatch, rangeErrors);
        Watch(defaultOpenWatch, defaultOpens);
        records->changed = [this](CoreData::Datum<CoreData::DataLoggingSystemState>&,
                                  const CoreData::DataLoggingSystemState& record) {
            reported = reported + record;
            lastRecord = record;
        };
    }

    ~GranularLoop() override
    {
        plantTimer.reset();
        truck.reset();
        app.reset();
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    // The control program with the truck at `kph` and the valve module reporting
    // `plantPhaseMs` after each wheel-speed message.
    void Start(double kph, int plantPhaseMs)
    {
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        truck = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::J1939, kph, 100, 3600.0);
        clock.Advance(plantPhaseMs);
        lastStep = clock.NowMilliseconds();
        plantTimer = CoreData::TimerFactory::Make(100, true);
        plantTimer->handler = [this](CoreData::ITimer&) { ReportFeedback(); };
    }

    // The motor has run at the duty it held until now.
    void RunPlant()
    {
        const std::int64_t now = clock.NowMilliseconds();
        const std::uint16_t before = plant.Counter();
        plant.Step(static_cast<double>(now - lastStep) / 1000.0, moduleRunning ? heldDuty : 0);
        lastStep = now;
        pulses += static_cast<std::uint16_t>(plant.Counter() - before);
    }

    void ReportFeedback()
    {
        RunPlant();
        feedback->Write(Sample{plant.Counter(), clock.Now()});
    }

    // Kilograms the auger turned out so far.
    double Delivered() const { return pulses / 50.0 * 0.5; }

    // The value of a recorded item at `ms` (0 before its first write).
    static int ValueAt(const std::vector<Event>& events, std::int64_t ms)
    {
        int value = 0;
        for (const Event& e : events)
            if (e.ms <= ms)
                value = e.value;
        return value;
    }

    // The lowest and highest value the item held over [from, to].
    static std::pair<int, int> Range(const std::vector<Event>& events, std::int64_t from, std::int64_t to)
    {
        int low = ValueAt(events, from), high = low;
        for (const Event& e : events)
            if (e.ms > from && e.ms <= to) {
                low = std::min(low, e.value);
                high = std::max(high, e.value);
            }
        return {low, high};
    }

    // The first moment from which the item stays within [low, high] up to `to`; -1
    // when it is outside at `to`.
    static std::int64_t SettledFrom(const std::vector<Event>& events, std::int64_t from, std::int64_t to, double low,
                                    double high)
    {
        const auto inside = [&](int v) { return v >= low && v <= high; };
        std::int64_t since = inside(ValueAt(events, from)) ? from : -1;
        for (const Event& e : events)
            if (e.ms > from && e.ms <= to) {
                if (!inside(e.value))
                    since = -1;
                else if (since < 0)
                    since = e.ms;
            }
        return since;
    }

    // The moments in (from, to] at which the item went from 0 to non-zero.
    static std::vector<std::int64_t> Rises(const std::vector<Event>& events, std::int64_t from, std::int64_t to)
    {
        std::vector<std::int64_t> rises;
        int previous = ValueAt(events, from);
        for (const Event& e : events)
            if (e.ms > from && e.ms <= to) {
                if (previous == 0 && e.value != 0)
                    rises.push_back(e.ms);
                previous = e.value;
            }
        return rises;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    canopensim::ValvePlant plant;
    int heldDuty = 0;
    // A valve module still being configured drives nothing.
    bool moduleRunning = true;
    std::int64_t lastStep = 0;
    double pulses = 0.0;
    std::vector<Event> duties, feedbackErrors, rangeErrors, defaultOpens;
    CoreData::DataLoggingSystemState reported, lastRecord;
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback = CoreData::LocalFactory::GetDatum<Sample>("AugerFeedbackCounts", false);
    std::shared_ptr<CoreData::LocalDatum<int>> dutyWatch = CoreData::LocalFactory::GetDatum<int>("AugerForwardOutputDC", false);
    std::shared_ptr<CoreData::Datum<bool>> feedbackErrorWatch, rangeErrorWatch, defaultOpenWatch;
    std::shared_ptr<CoreData::Datum<double>> actualRate;
    std::shared_ptr<CoreData::Datum<CoreData::DataLoggingSystemState>> records;
    std::unique_ptr<ControlApp> app;
    std::unique_ptr<SpeedSource> truck;
    std::shared_ptr<CoreData::ITimer> plantTimer;

private:
    template <typename Item, typename Then = void (*)(int)>
    void Watch(const std::shared_ptr<Item>& item, std::vector<Event>& events, Then then = [](int) {})
    {
        item->changed = [this, &events, then](auto&, const auto& value) {
            then(static_cast<int>(value));
            events.push_back({clock.NowMilliseconds(), static_cast<int>(value)});
        };
    }
};

// --- Phases of driving, each with what the loop must show in it -------------------------

// How an error flag behaves within a phase.
enum class Flag {
    // Never rises, and reads false from the phase's second second on (time to clear
    // a flag the phase before left set).
    Off,
    // The duty reaches 100 % in the phase and holds it; the flag rises once, 5 s
    // after the duty reached 100 (not before), and stays set to the phase's end.
    AfterSaturation,
};

struct Phase {
    const char* name;
    double kph;
    int seconds;
    double rate;     // "GranularSet_kg_km"
    int state;       // "AugerControlState"
    double duty;     // the duty the loop holds from `settle` seconds into the phase on
    double band;     // +/- around it
    int settle;      // seconds
    double actual;   // "GranularActual_kg_km" at the phase's end, +/- 2 %
    Flag rangeError; // "AugRangeErr"
    Flag feedbackError = Flag::Off; // "AugFBErr"
};

struct Scenario {
    const char* name;
    std::vector<Phase> phases;
    double plantGain = 0.8;
};

// 2 % of the steady 60 % duty; at 100 kg/km the steady duty is 30 %.
constexpr double Band60 = 1.2;
constexpr double Band30 = 1.5;

const std::vector<Scenario> Scenarios = {
    {"restart from standstill",
     {{"standing, spreading on", 0, 3, 200, 1, 0, 0, 1, Unchecked, Flag::Off},
      {"36 km/h", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off}}},
    {"stop and go",
     {{"36 km/h", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off},
      {"stopped", 0, 10, 200, 1, 0, 0, 2, Unchecked, Flag::Off},
      {"36 km/h again", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off}}},
    {"spreading switched on at speed",
     {{"36 km/h, spreading off", 36, 5, 200, 0, 0, 0, 0, Unchecked, Flag::Off},
      {"spreading on", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off}}},
    {"set rate raised at speed",
     {{"100 kg/km", 36, 30, 100, 1, 30, Band30, 10, 100, Flag::Off},
      {"200 kg/km", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off}}},
    {"half the rate",
     {{"standing", 0, 3, 100, 1, 0, 0, 1, Unchecked, Flag::Off},
      {"36 km/h at 100 kg/km", 36, 30, 100, 1, 30, Band30, 10, 100, Flag::Off}}},
    // 72 km/h asks 400 pulses a second of a motor that turns at most 333: the duty
    // runs to 100 %, the range error follows 5 s later and clears once the target is
    // back within reach. The feedback error never rises: the motor answers.
    {"speed cycle 0, 36, 72, 36, 0",
     {{"standing", 0, 3, 200, 1, 0, 0, 1, Unchecked, Flag::Off},
      {"36 km/h", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off},
      // 333 pulses a second, 3.33 kg/s, at 20 m/s: 166.7 kg/km actually spread.
      {"72 km/h", 72, 20, 200, 1, 100, 0, 3, 166.7, Flag::AfterSaturation},
      {"36 km/h again", 36, 30, 200, 1, 60, Band60, 10, 200, Flag::Off},
      // The jump start keeps the auger going until no wheel pulse has come for 1.2 s.
      {"stopped", 0, 5, 200, 1, 0, 0, 2, Unchecked, Flag::Off}}},
    // A stalled motor: no feedback at full duty is the feedback error, 5 s on.
    {"motor stalled",
     {{"36 km/h", 36, 12, 200, 1, 100, 0, 3, Unchecked, Flag::Off, Flag::AfterSaturation}},
     0.0},
};

TEST_F(GranularLoop, ScenariosSettleAndRaiseOnlyTheExpectedFlags)
{
    for (const Scenario& scenario : Scenarios)
        for (int plantPhaseMs : {50, 0}) {
            SCOPED_TRACE(std::string(scenario.name) + ", feedback " + std::to_string(plantPhaseMs) +
                         " ms after the wheel speed");
            // A fresh truck for each run.
            plantTimer.reset();
            truck.reset();
            app.reset();
            plant = canopensim::ValvePlant();
            plant.SetGain(scenario.plantGain);
            heldDuty = 0;
            pulses = 0.0;
            duties.clear();
            feedbackErrors.clear();
            rangeErrors.clear();
            Set("AugerControlState", 0);
            Set("GranularSet_kg_km", 0.0);

            Start(scenario.phases.front().kph, plantPhaseMs);
            for (const Phase& phase : scenario.phases) {
                SCOPED_TRACE(phase.name);
                Set("GranularSet_kg_km", phase.rate);
                Set("AugerControlState", phase.state);
                truck->SetSpeed(phase.kph);
                const std::int64_t begin = clock.NowMilliseconds();
                const std::int64_t end = begin + phase.seconds * 1000;
                clock.Advance(end - begin);

                const std::int64_t settled =
                    SettledFrom(duties, begin, end, phase.duty - phase.band, phase.duty + phase.band);
                EXPECT_GE(settled, 0) << "duty " << ValueAt(duties, end) << " % at the end";
                EXPECT_LE(settled - begin, phase.settle * 1000) << "settled after " << settled - begin << " ms";
                RecordProperty(std::string(scenario.name) + "/" + phase.name + "/" + std::to_string(plantPhaseMs) +
                                   " settling ms",
                               static_cast<int>(settled - begin));
                EXPECT_NEAR(factory.Get<double>("Speed_KPH")->Read(), phase.kph, 0.5);
                if (!std::isnan(phase.actual)) {
                    EXPECT_NEAR(actualRate->Read(), phase.actual, phase.actual * 0.02);
                    // The phase's last second as the data logging got it.
                    const double km = phase.kph / 3600.0;
                    EXPECT_NEAR(lastRecord.delta_system_distance_km, km, km * 0.03);
                    EXPECT_NEAR(lastRecord.delta_granular_modes.speed_quantity, phase.actual * km, phase.actual * km * 0.03);
                }

                struct Check {
                    const char* item;
                    const std::vector<Event>& events;
                    Flag flag;
                };
                for (const Check& check : {Check{"AugRangeErr", rangeErrors, phase.rangeError},
                                           Check{"AugFBErr", feedbackErrors, phase.feedbackError}}) {
                    SCOPED_TRACE(check.item);
                    const std::vector<std::int64_t> rises = Rises(check.events, begin, end);
                    if (check.flag == Flag::Off) {
                        EXPECT_TRUE(rises.empty()) << "rose " << rises.front() - begin << " ms into the phase";
                        EXPECT_EQ(Range(check.events, begin + 1000, end), std::make_pair(0, 0));
                        continue;
                    }
                    std::int64_t full = -1;
                    for (const Event& e : duties)
                        if (e.ms > begin && e.ms <= end && e.value == 100 && full < 0)
                            full = e.ms;
                    ASSERT_GE(full, 0) << "the duty never reached 100 %";
                    ASSERT_EQ(rises.size(), 1u);
                    RecordProperty(std::string(scenario.name) + "/" + phase.name + "/" + std::to_string(plantPhaseMs) +
                                       " " + check.item + " after full duty ms",
                                   static_cast<int>(rises.front() - full));
                    EXPECT_GE(rises.front() - full, SaturationDelayMs);
                    EXPECT_LE(rises.front() - full, SaturationDelayMs + FlagLatencyMs);
                    EXPECT_EQ(Range(check.events, rises.front(), end), std::make_pair(1, 1));
                }
            }
        }
}

// --- Start-up and missing feedback ------------------------------------------------------

// The program starts with the truck at 36 km/h, spreading 200 kg/km. The auger's
// valve module is configured for its first 1.5 s: it takes no duty and reports no
// counter. The loop starts from the target and holds it until the first report,
// then settles where the motor (gain 0.8) meets the target: never above 66 %, within
// 2 % of 60 % by 12 s after the module started.
TEST_F(GranularLoop, AtTheStartTheLoopHoldsTheTargetUntilTheValveModuleReports)
{
    Set("GranularSet_kg_km", 200.0);
    Set("AugerControlState", 1);
    moduleRunning = false;
    app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
    truck = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::J1939, 36.0, 100, 3600.0);
    clock.Advance(1550);
    EXPECT_TRUE(Rises(duties, 0, clock.NowMilliseconds()).size() == 1u) << "the auger is driven before the module reports";
    moduleRunning = true;
    const std::int64_t moduleStart = clock.NowMilliseconds();
    plantTimer = CoreData::TimerFactory::Make(100, true);
    plantTimer->handler = [this](CoreData::ITimer&) { ReportFeedback(); };
    clock.Advance(30000);

    const std::int64_t end = clock.NowMilliseconds();
    const std::int64_t settled = SettledFrom(duties, moduleStart, end, 60.0 - Band60, 60.0 + Band60);
    RecordProperty("highest duty", Range(duties, 0, end).second);
    RecordProperty("settled ms after the module started", static_cast<int>(settled - moduleStart));
    EXPECT_LE(Range(duties, 0, end).second, 66);
    ASSERT_GE(settled, 0) << "duty " << ValueAt(duties, end) << " % at the end";
    EXPECT_LE(settled - moduleStart, 12000);
    EXPECT_TRUE(Rises(feedbackErrors, 0, end).empty());
    EXPECT_TRUE(Rises(rangeErrors, 0, end).empty());
}

// Feedback that never comes, or that comes without counts (a stalled motor, a dead
// pick-up): the loop runs to 100 %, the feedback error rises 5 s after it got there
// and the default open loop 10 s later, after which the auger runs open loop. With
// no report at all the loop first holds its restart level for 5 s.
TEST_F(GranularLoop, MissingFeedbackRaisesTheFeedbackErrorThenOpensTheLoop)
{
    struct Case {
        const char* name;
        bool reports;
        std::int64_t held; // ms after the restart without a rise of the duty
    };
    for (const Case& c : {Case{"stalled motor", true, 0}, Case{"no report", false, 5000}}) {
        SCOPED_TRACE(c.name);
        plantTimer.reset();
        truck.reset();
        app.reset();
        plant = canopensim::ValvePlant();
        plant.SetGain(0.0);
        duties.clear();
        feedbackErrors.clear();
        defaultOpens.clear();
        Set("AugerControlState", 0);
        Set("GranularSet_kg_km", 200.0);
        Set("AugDefaultOpen", false); // from the case before
        Start(36.0, 50);
        if (!c.reports)
            plantTimer.reset();
        Set("AugerControlState", 1);
        const std::int64_t restart = clock.NowMilliseconds();
        clock.Advance(30000);
        const std::int64_t end = clock.NowMilliseconds();

        std::int64_t full = -1;
        for (const Event& e : duties)
            if (e.value == 100 && full < 0)
                full = e.ms;
        ASSERT_GE(full, 0) << "the duty never reached 100 %";
        EXPECT_GE(full - restart, c.held);
        // The target of one speed sample: 3 or 4 wheel counts, 40 or 53 %.
        EXPECT_LE(Range(duties, restart, restart + c.held).second, 53) << "the restart level held";
        const std::vector<std::int64_t> errors = Rises(feedbackErrors, restart, end);
        const std::vector<std::int64_t> opens = Rises(defaultOpens, restart, end);
        ASSERT_EQ(errors.size(), 1u);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_GE(errors.front() - full, SaturationDelayMs);
        EXPECT_LE(errors.front() - full, SaturationDelayMs + FlagLatencyMs);
        EXPECT_GE(opens.front() - full, 3 * SaturationDelayMs);
        EXPECT_LE(opens.front() - full, 3 * SaturationDelayMs + FlagLatencyMs);
        // Open loop: the target of each sample alone, 3 or 4 wheel counts a 100 ms.
        EXPECT_EQ(factory.Get<int>("AugerMode")->Read(), ExtendedLoopMode_Open);
        EXPECT_EQ(Range(duties, end - 2000, end), std::make_pair(40, 53));
    }
}

// --- Ten minutes of road -------------------------------------------------------------

// A stretch of road: the speed runs from `from` to `to` over the stretch, sent in
// whole km/h as the vehicle does, at the set rate of the stretch.
struct Stretch {
    double from;
    double to;
    int seconds;
    double rate;
};

// Stops, starts, speeds up to 55 km/h (92 % duty at 200 kg/km), a lower rate and
// its rise back: 600 s, 5.5 km.
const std::vector<Stretch> Road = {
    {0, 0, 5, 200},    {0, 40, 10, 200},  {40, 40, 60, 200}, {40, 55, 5, 200},  {55, 55, 45, 200},
    {55, 0, 11, 200},  {0, 0, 20, 200},   {0, 30, 6, 150},   {30, 30, 60, 150}, {30, 50, 8, 150},
    {50, 50, 70, 200}, {50, 20, 10, 200}, {20, 20, 40, 200}, {20, 0, 4, 200},   {0, 0, 15, 200},
    {0, 45, 9, 200},   {45, 45, 90, 200}, {45, 25, 5, 200},  {25, 25, 50, 200}, {25, 0, 5, 200},
    {0, 0, 20, 200},   {0, 36, 6, 200},   {36, 36, 36, 200}, {36, 0, 10, 200},
};

class GranularRoad : public GranularLoop {
protected:
    // Drives the road with spreading on, then stands until the last pulse and the
    // last report are in. After a long stretch at one speed the measured rate must be
    // the set rate.
    void Drive(const std::vector<Stretch>& road)
    {
        Set("AugerControlState", 1);
        Start(0.0, 50);
        int seconds = 0;
        for (const Stretch& stretch : road) {
            SCOPED_TRACE(std::to_string(seconds) + " s into the road");
            Set("GranularSet_kg_km", stretch.rate);
            const int steps = stretch.seconds * 10;
            for (int step = 1; step <= steps; ++step) {
                const double kph = std::round(stretch.from + (stretch.to - stretch.from) * step / steps);
                truck->SetSpeed(kph);
                clock.Advance(100);
                distance += kph / 36000.0;
                requested += stretch.rate * kph / 36000.0;
            }
            seconds += stretch.seconds;
            if (stretch.from == stretch.to && stretch.from > 0 && stretch.seconds >= 40) {
                EXPECT_NEAR(actualRate->Read(), stretch.rate, stretch.rate * 0.02);
            }
        }
        clock.Advance(10000);
    }

    // The auger turned out what was asked, within `share`; what the controller books
    // comes from the same feedback counts, so the records add up to what the auger
    // turned out, and to the road driven. No error flag rose on the way.
    void ExpectSpreadAsAsked(double share)
    {
        EXPECT_NEAR(Delivered(), requested, requested * share) << "requested " << requested << " kg";
        RecordProperty("requested kg", std::to_string(requested));
        RecordProperty("delivered kg", std::to_string(Delivered()));
        EXPECT_NEAR(reported.delta_granular_modes.speed_quantity, Delivered(), 0.05);
        EXPECT_NEAR(reported.delta_granular_feedback.feedback_quantity, distance, 0.001);
        EXPECT_NEAR(reported.delta_system_distance_km, distance, 0.001);
        EXPECT_TRUE(Rises(feedbackErrors, 0, clock.NowMilliseconds()).empty());
        EXPECT_TRUE(Rises(rangeErrors, 0, clock.NowMilliseconds()).empty());
        EXPECT_LT(Range(duties, 0, clock.NowMilliseconds()).second, 100) << "the road stays within the motor's reach";
    }

    double requested = 0.0;
    double distance = 0.0;
};

TEST_F(GranularRoad, TenMinutesOfRoadSpreadWhatWasAskedAndReportIt)
{
    Drive(Road);
    EXPECT_NEAR(distance, 5.51, 0.01);
    ExpectSpreadAsAsked(0.02);
}

// 20.8 km at 50 km/h: the speed counts turn over 65536 once (at 18.2 km), the
// auger's feedback counter six times. Neither turn shows in the duty.
TEST_F(GranularRoad, ALongHaulAcrossTheTurnOfBothCountersHoldsTheDuty)
{
    Drive({{0, 50, 10, 200}, {50, 50, 1500, 200}, {50, 0, 10, 200}});
    EXPECT_NEAR(distance, 20.97, 0.01);
    ExpectSpreadAsAsked(0.005);
    // 50 km/h at 200 kg/km: 277.8 pulses a second, 83.3 % duty.
    const std::int64_t cruise = 50 + 10000;
    const auto [low, high] = Range(duties, cruise + 10000, cruise + 1500000);
    EXPECT_GE(low, 83.3 - 1.7);
    EXPECT_LE(high, 83.3 + 1.7);
}

} // namespace
