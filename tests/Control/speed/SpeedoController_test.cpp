#include "SpeedoFixture.h"

#include "CoreData/FeedbackStartUps.h"
#include "CoreData/LocalFactory.h"
#include "support/SpeedSource.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <syslog.h>
#include <utility>

namespace {

using namespace coredata::test;

// --- Speed and counts ------------------------------------------------------------

struct SpeedCase {
    const char* name;
    double pulsesPerKm;
    std::vector<std::pair<int, long long>> samples; // count, stamp in ms
    std::size_t cookedWrites;
    int cooked;
    double speed; // "Speed_KPH" at the next publication
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedoSpeed : public SpeedoFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedoSpeed, CountsAndSpeedOfTheSamples)
{
    const SpeedCase& c = GetParam();
    Set("Config_AxlePulses_pulses_km", c.pulsesPerKm);
    Make();
    // The samples arrive just before the publication; a source silent for longer
    // than the no-pulse time has lost the speed.
    clock.Advance(SpeedoController::PublishIntervalMs - 100);
    for (const auto& [count, ms] : c.samples)
        Raw(count, ms);
    clock.Advance(100);
    EXPECT_EQ(cookedWrites.size(), c.cookedWrites);
    EXPECT_EQ(CookedValue(), c.cooked);
    EXPECT_NEAR(Get<double>("Speed_KPH"), c.speed, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Speedo, SpeedoSpeed,
    ::testing::Values(SpeedCase{"Pulses28In100msAt10000PerKm", 10000.0, {{0, 1000}, {28, 1100}}, 1, 28, 100.8},
                      SpeedCase{"CounterWrapsFrom65530To4", 10000.0, {{65530, 1000}, {4, 1100}}, 1, 10, 36.0},
                      SpeedCase{"FirstSampleOnlySynchronises", 10000.0, {{500, 1000}}, 0, 0, 0.0},
                      SpeedCase{"RepeatedStampPublishesNoCounts", 10000.0, {{0, 1000}, {28, 1100}, {40, 1100}}, 1,
                                28, 100.8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedoFixture, FirstSampleLogsTheSyncLinesAndMovesTheStampsOn)
{
    Make();
    Raw(500, 1000);
    EXPECT_TRUE(cookedWrites.empty());
    const auto debug = log.Texts(LOG_DEBUG);
    ASSERT_GE(debug.size(), 2u);
    EXPECT_EQ(debug[debug.size() - 2], "Raw speedo init sync: 500, 1:0");
    EXPECT_EQ(debug.back(), "Current Speedo: 0, 1:0");
    Raw(510, 1100);
    ASSERT_EQ(cookedWrites.size(), 1u);
    EXPECT_EQ(cookedWrites[0].value, 10);
    EXPECT_EQ(cookedWrites[0].stamp.tv_sec, 1);
    EXPECT_EQ(cookedWrites[0].stamp.tv_nsec, 100000000);
}

TEST_F(SpeedoFixture, ASpeedTypeChangeSynchronisesAgain)
{
    Make();
    Raw(0, 1000);
    Raw(10, 1100);
    ASSERT_EQ(cookedWrites.size(), 1u);
    Set("Config_SpdType", static_cast<int>(SpeedometerType_Mechanical));
    Raw(1000, 1200); // only the new reference
    EXPECT_EQ(cookedWrites.size(), 1u);
    Raw(1005, 1300);
    ASSERT_EQ(cookedWrites.size(), 2u);
    EXPECT_EQ(CookedValue(), 15);
}

// --- Order of the writes ------------------------------------------------------------

TEST_F(SpeedoFixture, EachSampleWritesInTheOrderTheFlowControllersRelyOn)
{
    TempDir root;
    ASSERT_EQ(std::system(("mkdir -p " + root.Path() + "/8350/Logs").c_str()), 0);
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);
    const std::string diagnostics = root.Path() + SpeedoController::DiagnosticsPath;
    const auto rows = [&] {
        std::ifstream in(diagnostics);
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            ++n;
        return n - 1;
    };

    Set("Config_Overspeed_kph", 60.0);
    Make();
    Set("SpdDebugFlag", true);
    std::vector<std::string> order;
    moving->changed = [&](CoreData::Datum<bool>&, const bool&) { order.push_back("VehicleMoving"); };
    auto limit = factory.Get<bool>("FunctionSpeedLimit");
    limit->changed = [&](CoreData::Datum<bool>&, const bool&) { order.push_back("FunctionSpeedLimit"); };
    cooked->changed = [&](CoreData::Datum<Sample>&, const Sample&) { order.push_back("CookedSpeedoCnts"); };
    jumpStart->changed = [&](CoreData::Datum<Sample>&, const Sample&) {
        order.push_back("JumpStartSpeedoCnts rows " + std::to_string(rows()));
    };
    auto overspeed = factory.Get<bool>("OverspeedCondition");
    overspeed->changed = [&](CoreData::Datum<bool>&, const bool&) {
        order.push_back("OverspeedCondition rows " + std::to_string(rows()));
    };

    Raw(0, 1000);
    Raw(28, 1100); // 100.8 km/h
    EXPECT_EQ(order, (std::vector<std::string>{"VehicleMoving", "FunctionSpeedLimit", "CookedSpeedoCnts",
                                               "JumpStartSpeedoCnts rows 0", "OverspeedCondition rows 0"}));
    EXPECT_EQ(rows(), 1);

    order.clear();
    Raw(56, 1200); // still moving: the flags are not written again
    EXPECT_EQ(order, (std::vector<std::string>{"CookedSpeedoCnts", "JumpStartSpeedoCnts rows 1"}));
    unsetenv("COREDATA_ROOT");
}

// --- Speed type set-up -------------------------------------------------------------

struct TypeCase {
    const char* name;
    int type;
    std::vector<std::string> writes;
    bool j1939Notice;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class SpeedoSetup : public SpeedoFixture, public ::testing::WithParamInterface<TypeCase> {};

// Each row's writes as they reach the items (a write-cached item leaves out a write
// of the value it holds: "SpeedoPullUp" starts false, "J1939_Inactive" true).
TEST_P(SpeedoSetup, WritesTheSourceItemsInOrder)
{
    const TypeCase& c = GetParam();
    factory.Declare<int>("Config_SpdType", c.type);
    factory.Declare<bool>("SpeedoPullUp", false);
    factory.Declare<bool>("J1939_Inactive", true);
    std::vector<std::string> writes;
    const auto record = [&](const char* name) {
        return [&writes, name](CoreData::Datum<bool>&, const bool& v) {
            writes.push_back(std::string(name) + (v ? "=1" : "=0"));
        };
    };
    auto mech = CoreData::LocalFactory::GetDatum<bool>("MechSpeedo_Enabled", false);
    auto elec = CoreData::LocalFactory::GetDatum<bool>("ElecSpeedo_Enabled", false);
    auto pullUp = factory.Get<bool>("SpeedoPullUp");
    auto inactive = factory.Get<bool>("J1939_Inactive");
    mech->changed = record("Mech");
    elec->changed = record("Elec");
    pullUp->changed = record("PullUp");
    inactive->changed = record("J1939Inactive");
    Make();
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(log.Contains("Setting up J1939 \n"), c.j1939Notice);
}

INSTANTIATE_TEST_SUITE_P(
    Speedo, SpeedoSetup,
    ::testing::Values(TypeCase{"Electronic", 0, {"J1939Inactive=0", "Mech=0", "Elec=1"}, false},
                      TypeCase{"Mechanical", 1, {"J1939Inactive=0", "Elec=0", "Mech=1", "PullUp=1"}, false},
                      TypeCase{"J1939", 2, {"Mech=0", "Elec=0"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pulses present -------------------------------------------------------------------

struct PresenceCase {
    const char* name;
    int unitSystem;
    long long quietMs; // time without pulses after the last pulse
    bool present;
};

void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.name; }

class SpeedoTimeBasedPresence : public SpeedoFixture, public ::testing::WithParamInterface<PresenceCase> {};

// At 1000 pulses per km pulses count as present for 3.8 s (metric) or about 2.437 s
// (English) after the last one; "VehicleMoving" follows them with a jump start.
TEST_P(SpeedoTimeBasedPresence, HoldsUntilTheNoPulseTimeout)
{
    const PresenceCase& c = GetParam();
    Set("Config_AxlePulses_pulses_km", 1000.0);
    Set("Config_UnitSystem", c.unitSystem);
    Set("Config_JumpStartSpeed_kph", 20.0);
    Make();
    Step(100, 0);
    Step(100, 3);
    EXPECT_TRUE(moving->Read());
    Step(c.quietMs - 100, 0);
    Step(100, 0);
    EXPECT_EQ(moving->Read(), c.present);
}

INSTANTIATE_TEST_SUITE_P(Speedo, SpeedoTimeBasedPresence,
                         ::testing::Values(PresenceCase{"Metric3700ms", 0, 3700, true},
                                           PresenceCase{"Metric3900ms", 0, 3900, false},
                                           PresenceCase{"English2400ms", 1, 2400, true},
                                           PresenceCase{"English2500ms", 1, 2500, false},
                                           PresenceCase{"Metric2500ms", 0, 2500, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedoFixture, AboveTheLimitPresenceGoesByCount)
{
    Set("Config_AxlePulses_pulses_km", 20000.0);
    Set("Config_JumpStartSpeed_kph", 1.0);
    Make();
    Step(100, 0);
    const std::vector<std::pair<int, bool>> steps = {{2, true}, {1, true}, {0, false}, {1, false}, {5, true}};
    for (const auto& [pulses, present] : steps) {
        Step(100, pulses);
        EXPECT_EQ(moving->Read(), present) << "after " << pulses << " pulses";
    }
}

TEST_F(SpeedoFixture, TwoZeroSamplesInARowBringTheAverageToZero)
{
    Set("Config_AxlePulses_pulses_km", 1000.0);
    Make();
    Step(100, 0);
    Step(100, 5); // 180 km/h
    Step(100, 0);
    clock.Advance(SpeedoController::PublishIntervalMs - 300);
    EXPECT_NEAR(Get<double>("Speed_KPH"), 90.0, 1e-9);
    Step(100, 0); // pulses are still present, the average is 0 at once
    EXPECT_TRUE(moving->Read());
    clock.Advance(SpeedoController::PublishIntervalMs);
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);
}

// 3600 pulses per km: 6 pulses in 1 s are 6 km/h, moving in metric units (5) but
// not in English ones (8, about 5 mph).
TEST_F(SpeedoFixture, TheMovingThresholdFollowsTheUnitSystem)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    Step(1000, 0);
    Step(1000, 6);
    EXPECT_TRUE(Get<bool>("FunctionSpeedLimit"));
    Set("Config_UnitSystem", 1);
    Step(1000, 6);
    EXPECT_FALSE(Get<bool>("FunctionSpeedLimit"));
}

TEST_F(SpeedoFixture, PulseTrackingAddsEverySamplesPulses)
{
    Make();
    Step(100, 0);
    Step(100, 5);
    Set("SpeedoPulseTracking", true);
    Step(100, 7);
    Step(100, 65536 + 3); // the 16-bit counter shows 3 more
    EXPECT_DOUBLE_EQ(Get<double>("SpeedoPulses"), 10.0);
}

// --- Jump start -------------------------------------------------------------------------

TEST_F(SpeedoFixture, JumpStartNeverSpreadsBelowItsSpeed)
{
    Set("Config_AxlePulses_pulses_km", 9000.0);
    Set("Config_JumpStartSpeed_kph", 20.0);
    Make();
    Step(100, 0);
    Step(100, 3);
    EXPECT_EQ(JumpStartValue(), 5);
    EXPECT_EQ(CookedValue(), 3);
    Step(100, 8);
    EXPECT_EQ(JumpStartValue(), 13);
    EXPECT_EQ(CookedValue(), 11);
}

TEST_F(SpeedoFixture, ABlastOnAStandingTruckSpreadsAtTheJumpStartSpeed)
{
    Set("Config_AxlePulses_pulses_km", 9000.0);
    Set("Config_JumpStartSpeed_kph", 20.0);
    Make();
    Step(100, 0);
    Step(100, 0);
    EXPECT_FALSE(moving->Read());
    Set("BlastActiveState", true); // processes a sample at once
    EXPECT_TRUE(moving->Read());
    for (int i = 0; i < 3; ++i)
        Step(100, 0);
    EXPECT_EQ(JumpStartValue(), 15);
    EXPECT_EQ(CookedValue(), 0);
    EXPECT_TRUE(moving->Read());
}

// Below the jump-start speed of 10 km/h the jump-start counts run at that speed, whatever
// the frames' pace: the wheel speed's frames 99, 99 and 102 ms apart (an engine's frames
// are never exactly 100 ms apart, and 10 km/h gives one count in exactly 100 ms at 3600
// pulses per km), a sparse hub's samples of a third of a count at 1000 pulses per
// km, and a blast on a sparse hub's standing truck; a sparse hub's own pulses in between
// (a pulse every 12, 5 or 4.5 samples at 3, 7 and 8 km/h) give no count beyond them.
// Above it they are the truck's own.
struct JumpStartCase {
    const char* name;
    bool wheelSpeed;
    double pulsesPerKm;
    double kph;
    bool blast;
    double perTenSeconds; // jump-start counts over 10 s
};

void PrintTo(const JumpStartCase& c, std::ostream* os) { *os << c.name; }

class JumpStartPace : public SpeedoFixture, public ::testing::WithParamInterface<JumpStartCase> {};

// The counts from the first sample that gives one after 2 s to the first that gives one
// 10 s or more after it, against what the row's speed gives over the time between the
// two: within 2 %.
TEST_P(JumpStartPace, JumpStartCountsKeepItsSpeedOnAnyFramePace)
{
    const JumpStartCase& c = GetParam();
    if (c.wheelSpeed)
        factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
    Set("Config_AxlePulses_pulses_km", c.pulsesPerKm);
    Set("Config_JumpStartSpeed_kph", 10.0);
    Make();
    long long stamp = 0;
    int frame = 0;
    // Ten frames a second for `ms`.
    const auto drive = [&](long long ms) {
        for (const long long end = stamp + ms; stamp < end; ++frame) {
            const long long step = c.wheelSpeed ? (frame % 3 == 2 ? 102 : 99) : 100;
            stamp += step;
            clock.Advance(step);
            if (c.wheelSpeed)
                j1939->Write(Sample{static_cast<int>(c.kph), Ms(stamp)});
            else
                Raw(static_cast<int>(std::floor(c.kph * c.pulsesPerKm * static_cast<double>(stamp) / 3.6e6)), stamp);
        }
    };
    if (c.blast)
        Set("BlastActiveState", true);
    drive(2000);
    const std::size_t from = jumpStartWrites.size();
    drive(12000);
    // The first write from `i` on whose count differs from the one before it.
    const auto counting = [this](std::size_t i) {
        while (i < jumpStartWrites.size() && jumpStartWrites[i].value == jumpStartWrites[i - 1].value)
            ++i;
        return i;
    };
    const std::size_t first = counting(from);
    std::size_t last = first + 1;
    while (last < jumpStartWrites.size() &&
           Ns(jumpStartWrites[last].stamp) - Ns(jumpStartWrites[first].stamp) < 10000000000LL)
        ++last;
    last = counting(last);
    ASSERT_LT(last, jumpStartWrites.size()) << "jump-start counts 10 s apart";
    const double seconds =
        static_cast<double>(Ns(jumpStartWrites[last].stamp) - Ns(jumpStartWrites[first].stamp)) / 1e9;
    const int counts = (jumpStartWrites[last].value - jumpStartWrites[first].value) & 0xFFFF;
    const double expected = c.perTenSeconds * seconds / 10.0;
    EXPECT_NEAR(counts, expected, 0.02 * expected) << "over " << seconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Speedo, JumpStartPace,
    ::testing::Values(JumpStartCase{"WheelSpeedAt5KmH", true, 3600.0, 5.0, false, 100.0},
                      JumpStartCase{"WheelSpeedAt36KmH", true, 3600.0, 36.0, false, 360.0},
                      JumpStartCase{"SparseHubAt3KmH", false, 1000.0, 3.0, false, 27.78},
                      JumpStartCase{"SparseHubAt5KmH", false, 1000.0, 5.0, false, 27.78},
                      JumpStartCase{"SparseHubAt7KmH", false, 1000.0, 7.0, false, 27.78},
                      JumpStartCase{"SparseHubAt8KmH", false, 1000.0, 8.0, false, 27.78},
                      JumpStartCase{"SparseHubAt36KmH", false, 1000.0, 36.0, false, 100.0},
                      JumpStartCase{"BlastOnAStandingSparseHub", false, 1000.0, 0.0, true, 27.78}),
    [](const auto& info) { return std::string(info.param.name); });

// --- J1939 ---------------------------------------------------------------------------

struct UptimeCase {
    const char* name;
    long long uptimeMs; // the clock when the controller is made
};

void PrintTo(const UptimeCase& c, std::ostream* os) { *os << c.name; }

class SpeedoJ1939Start : public SpeedoFixture, public ::testing::WithParamInterface<UptimeCase> {};

// The first wheel speed is the reference: the frame after it publishes the standing
// sample at the reference's stamp, and from the next one on every frame counts the
// one before it (3.6 pulses per 100 ms at 36 km/h). Nothing of the time since boot
// is counted, and the stamps are those of the frames: the clock's.
TEST_P(SpeedoJ1939Start, WheelSpeedBecomesSyntheticCountsFromTheFirstFrameOn)
{
    const long long uptime = GetParam().uptimeMs;
    clock.Advance(uptime);
    factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    SpeedSource truck(clock, SpeedSource::Kind::J1939, 36.0, 100, 3600.0);
    clock.Advance(700);
    std::vector<int> values;
    for (const auto& s : cookedWrites)
        values.push_back(s.value);
    EXPECT_EQ(values, (std::vector<int>{0, 3, 7, 10, 14, 18}));
    EXPECT_EQ(CookedDeltas(), (std::vector<int>{0, 3, 4, 3, 4, 4}));
    ASSERT_EQ(jumpStartWrites.size(), cookedWrites.size());
    for (std::size_t i = 0; i < cookedWrites.size(); ++i) {
        const timespec frame = Ms(uptime + 100 * static_cast<long long>(i + 1));
        EXPECT_EQ(Ns(cookedWrites[i].stamp), Ns(frame)) << "cooked sample " << i;
        EXPECT_EQ(Ns(jumpStartWrites[i].stamp), Ns(frame)) << "jump-start sample " << i;
    }
    clock.Advance(1300); // the ring is full
    EXPECT_DOUBLE_EQ(Get<double>("Speed_KPH"), 36.0);
}

// At 36 km/h the wheel speed integrated from the boot would reach 65,536 counts
// after 1820.44 s.
INSTANTIATE_TEST_SUITE_P(Speedo, SpeedoJ1939Start,
                         ::testing::Values(UptimeCase{"AtBoot", 0}, UptimeCase{"After600s", 600000},
                                           UptimeCase{"JustBeforeTheWrap", 1820200},
                                           UptimeCase{"JustAfterTheWrap", 1821000}),
                         [](const auto& info) { return std::string(info.param.name); });

// After 2^31 synthetic counts the accumulator still converts and the deltas keep
// their pattern.
TEST_F(SpeedoFixture, J1939AccumulatorStaysWithinTheCounter)
{
    factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    const long long longGap = 62500000000LL; // 2.25e9 pulses at 36 km/h
    long long stamp = 100;
    j1939->Write(Sample{36, Ms(stamp)});
    stamp += longGap;
    j1939->Write(Sample{36, Ms(stamp)});
    stamp += 100;
    j1939->Write(Sample{36, Ms(stamp)}); // counts the long interval
    cookedWrites.clear();
    for (int i = 0; i < 11; ++i) {
        stamp += 100;
        j1939->Write(Sample{36, Ms(stamp)});
    }
    // Eleven 100 ms samples of 3.6 pulses after the long one.
    ASSERT_EQ(cookedWrites.size(), 11u);
    int sum = 0;
    for (std::size_t i = 1; i < cookedWrites.size(); ++i) {
        const int delta = (cookedWrites[i].value - cookedWrites[i - 1].value) & 0xFFFF;
        EXPECT_TRUE(delta == 3 || delta == 4) << "delta " << delta;
        EXPECT_GE(cookedWrites[i].value, 0);
        EXPECT_LT(cookedWrites[i].value, 65536);
        sum += delta;
    }
    EXPECT_EQ(sum, 36);
}

// The restarts' window on the wheel speed: the truck brakes from 40 km/h at 20 km/h a
// second and drives on at 6; 0.2 s after it reached 6 km/h the window's newest 10 counts
// reach back into the braking (some 11 km/h over them), but it gives no more than the
// newest frame's 6 km/h (6 counts a second at 3600 pulses per km, to the count over its
// span), nor, with a jump-start speed of 10 km/h, more than that; at 40 km/h it gives the
// truck's speed.
TEST_F(SpeedoFixture, TheWheelSpeedWindowGivesNoMoreThanTheNewestFrame)
{
    for (const double jumpStart : {0.0, 10.0}) {
        SCOPED_TRACE(jumpStart);
        Set("Config_JumpStartSpeed_kph", jumpStart);
        factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
        Set("Config_AxlePulses_pulses_km", 3600.0);
        Make();
        auto window = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);
        const auto perSecond = [&window] {
            const SpeedWindow w = window->Read();
            return w.counts * 1e9 / static_cast<double>(Ns(w.span));
        };
        long long stamp = 0;
        const auto drive = [&](int kph, int samples) {
            for (int i = 0; i < samples; ++i) {
                stamp += 100;
                clock.Advance(100);
                j1939->Write(Sample{kph, Ms(stamp)});
            }
        };
        drive(40, 30);
        EXPECT_NEAR(perSecond(), 40.0, 4.0) << "at 40 km/h";
        for (int kph = 38; kph >= 6; kph -= 2)
            drive(kph, 1);
        drive(6, 2);
        // No more than the speed of now gives over the window's span, to the count.
        const SpeedWindow w = window->Read();
        EXPECT_LE(w.counts, std::ceil(std::max(6.0, jumpStart) * static_cast<double>(Ns(w.span)) / 1e9))
            << "0.2 s after braking to 6 km/h: " << perSecond() << " counts a second";
        EXPECT_GE(perSecond(), std::max(6.0, jumpStart)) << "0.2 s after braking to 6 km/h";
        controller.reset();
    }
}

// --- Overspeed ------------------------------------------------------------------------

// 3600 pulses per km and samples 10 s apart by their stamps: n pulses are n / 10
// km/h. The averages run 60.0, 60.1, 58.5, 57.9 and 62.4 / 60.0 after a reset.
TEST_F(SpeedoFixture, OverspeedTurnsOnAboveTheLimitAndOffTwoBelowIt)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Set("Config_Overspeed_kph", 60.0);
    Make();
    StepStamp(10000, 0);
    const std::vector<std::pair<int, bool>> steps = {{600, false}, {602, true}, {553, true}, {561, false}};
    for (const auto& [pulses, over] : steps) {
        StepStamp(10000, pulses);
        EXPECT_EQ(Get<bool>("OverspeedCondition"), over) << "after " << pulses << " pulses";
    }
    EXPECT_EQ(factory.WriteCount("OverspeedCondition"), 2u);
}

TEST_F(SpeedoFixture, AChangedOverspeedLimitActsOnTheNextSample)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Set("Config_Overspeed_kph", 60.0);
    Make();
    StepStamp(10000, 0);
    StepStamp(10000, 500); // 50 km/h
    EXPECT_FALSE(Get<bool>("OverspeedCondition"));
    Set("Config_Overspeed_kph", 40.0);
    StepStamp(10000, 500);
    EXPECT_TRUE(Get<bool>("OverspeedCondition"));
}

// --- Distance ---------------------------------------------------------------------------

struct DistanceCase {
    const char* name;
    int unitSystem;
    double start;
    int belowWrap; // pulses that stay below the wrap
    double below;
};

void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class SpeedoDistance : public SpeedoFixture, public ::testing::WithParamInterface<DistanceCase> {};

// 1000 pulses per km: a pulse is a metre.
TEST_P(SpeedoDistance, WrapsAt99999OfTheDisplayUnit)
{
    const DistanceCase& c = GetParam();
    Set("Config_AxlePulses_pulses_km", 1000.0);
    Set("Config_UnitSystem", c.unitSystem);
    Make();
    Step(100, 0);
    Set("DistanceMeasured_m", c.start);
    Set("MeasureDistanceActive", true);
    Step(100, c.belowWrap);
    clock.Advance(400); // the distance timer's first period
    EXPECT_DOUBLE_EQ(Get<double>("DistanceMeasured_m"), c.below);
    Step(100, 10);
    clock.Advance(400);
    EXPECT_EQ(Get<double>("DistanceMeasured_m"), 0.0);
    Step(100, 7);
    clock.Advance(400);
    EXPECT_DOUBLE_EQ(Get<double>("DistanceMeasured_m"), 7.0);
}

INSTANTIATE_TEST_SUITE_P(Speedo, SpeedoDistance,
                         ::testing::Values(DistanceCase{"Metric", 0, 99980.0, 15, 99995.0},
                                           DistanceCase{"English", 1, 30460.0, 19, 30479.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedoFixture, DisablingDistanceMeasurementClearsItAndStopsTheTimer)
{
    Set("Config_AxlePulses_pulses_km", 1000.0);
    Make();
    Step(100, 0);
    Set("MeasureDistanceActive", true);
    Step(100, 20);
    clock.Advance(400);
    EXPECT_DOUBLE_EQ(Get<double>("DistanceMeasured_m"), 20.0);
    Set("Config_DistanceMeasureEnabled", false);
    EXPECT_EQ(Get<double>("DistanceMeasured_m"), 0.0);
    Step(100, 20);
    clock.Advance(1000);
    EXPECT_EQ(Get<double>("DistanceMeasured_m"), 0.0);
}

// --- Simulation -----------------------------------------------------------------------------

TEST_F(SpeedoFixture, ASimulationRequestStartsAt1KmH)
{
    Make();
    Set("SimSpeedValue_KPH", 40.0);
    EXPECT_EQ(Get<double>("SimSpeedValue_KPH"), 1.0);
}

// The first simulated sample covers the time since the last real one at 1 km/h,
// once: writing 1.0 back to the item accrues nothing of its own.
TEST_F(SpeedoFixture, TheFirstSimulatedSampleCountsItsIntervalOnce)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    Step(100, 0);
    Step(100, 0);
    clock.Advance(10000);
    cookedWrites.clear();
    Set("SimSpeedValue_KPH", 40.0);
    ASSERT_EQ(cookedWrites.size(), 1u);
    EXPECT_EQ(CookedValue(), 10); // 1 km/h for 10 s at 3600 pulses per km
}

TEST_F(SpeedoFixture, AClearedSimulationEndsAtTheNextRawSampleWithALastPublication)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    Step(100, 0);
    Set("SimSpeedValue_KPH", 40.0);
    Set("SimSpeedValue_KPH", 36.0); // 3.6 pulses per 100 ms
    cookedWrites.clear();
    clock.Advance(1000);
    EXPECT_EQ(cookedWrites.size(), 10u);
    EXPECT_NEAR(CookedValue(), 36, 1);
    Set("SimSpeedValue_KPH", 0.0);
    clock.Advance(300); // the sample timer goes on until a raw sample comes
    EXPECT_EQ(cookedWrites.size(), 13u);
    const std::size_t writesBefore = factory.WriteCount("SimSpeedValue_KPH");
    Step(50, 0);
    EXPECT_EQ(cookedWrites.size(), 14u);
    EXPECT_EQ(factory.WriteCount("SimSpeedValue_KPH"), writesBefore + 1);
    EXPECT_FALSE(Get<bool>("SimSpeedError"));
    clock.Advance(1000);
    EXPECT_EQ(cookedWrites.size(), 14u);
}

TEST_F(SpeedoFixture, RealMotionStopsASimulation)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    Step(100, 0);
    Set("SimSpeedValue_KPH", 40.0);
    clock.Advance(300);
    Step(100, 10); // 100 km/h of real pulses
    EXPECT_TRUE(Get<bool>("SimSpeedError"));
    EXPECT_EQ(Get<double>("SimSpeedValue_KPH"), 0.0);
    const std::size_t writes = cookedWrites.size();
    clock.Advance(90); // no more simulated samples
    EXPECT_EQ(cookedWrites.size(), writes);
    Step(100, 10); // real counts again
    EXPECT_EQ(cookedWrites.size(), writes + 1);
}

struct SimSpeedCase {
    const char* name;
    double value;
};

void PrintTo(const SimSpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedoSimulatedSpeedOutOfRange : public SpeedoFixture, public ::testing::WithParamInterface<SimSpeedCase> {};

TEST_P(SpeedoSimulatedSpeedOutOfRange, CountsAsZero)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    Step(100, 0);
    Set("SimSpeedValue_KPH", 40.0);
    Set("SimSpeedValue_KPH", GetParam().value);
    clock.Advance(100);
    const int before = CookedValue();
    clock.Advance(1000);
    EXPECT_EQ(CookedValue(), before);
    EXPECT_FALSE(moving->Read());
}

INSTANTIATE_TEST_SUITE_P(Speedo, SpeedoSimulatedSpeedOutOfRange,
                         ::testing::Values(SimSpeedCase{"Kph300", 300.0}, SimSpeedCase{"Minus1", -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedoFixture, ASimulationInJ1939ModeEndsOnTheNextWheelSpeed)
{
    factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    SpeedSource truck(clock, SpeedSource::Kind::J1939, 0.0, 100, 3600.0);
    clock.Advance(300);
    Set("SimSpeedValue_KPH", 40.0);
    Set("SimSpeedValue_KPH", 36.0);
    clock.Advance(1000);
    EXPECT_GT(CookedValue(), 30);
    Set("SimSpeedValue_KPH", 0.0);
    clock.Advance(100);
    const int after = CookedValue();
    clock.Advance(1000);
    EXPECT_EQ(CookedValue(), after);
    EXPECT_FALSE(Get<bool>("SimSpeedError"));
}

// --- Uncalibrated -----------------------------------------------------------------------------

struct GuardCase {
    const char* name;
    double pulsesPerKm;
    double published; // "SpeedoPulsePerDist": 0 in place of a value that is not finite
    double another;   // another uncalibrated value
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class SpeedoUncalibrated : public SpeedoFixture, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(SpeedoUncalibrated, GivesSpeedZeroAndNothingUndefined)
{
    Set("Config_AxlePulses_pulses_km", GetParam().pulsesPerKm);
    Set("Config_JumpStartSpeed_kph", 20.0);
    Make();
    Set("MeasureDistanceActive", true);
    Step(100, 0);
    for (int i = 0; i < 20; ++i)
        Step(100, 7);
    clock.Advance(1000);
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);
    EXPECT_EQ(CookedValue(), 140); // the counts themselves still go on
    EXPECT_EQ(JumpStartValue(), 140); // no jump start on top
    EXPECT_EQ(Get<double>("DistanceMeasured_m"), 0.0);
    EXPECT_EQ(Get<double>("SpeedoPulsePerDist"), GetParam().published);
    EXPECT_FALSE(Get<bool>("OverspeedCondition"));
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 1u);

    // Once per change of the setting.
    Set("Config_AxlePulses_pulses_km", GetParam().pulsesPerKm);
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 1u);
    Set("Config_AxlePulses_pulses_km", GetParam().another);
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 2u);
    Set("Config_AxlePulses_pulses_km", 3600.0);
    EXPECT_EQ(Get<double>("SpeedoPulsePerDist"), 3600.0);
}

INSTANTIATE_TEST_SUITE_P(Speedo, SpeedoUncalibrated,
                         ::testing::Values(GuardCase{"Zero", 0.0, 0.0, -1.0}, GuardCase{"Minus5", -5.0, -5.0, -6.0},
                                           GuardCase{"NaN", std::nan(""), 0.0, 0.0},
                                           GuardCase{"Infinite", HUGE_VAL, 0.0, -1.0},
                                           GuardCase{"MinusInfinite", -HUGE_VAL, 0.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedoFixture, UncalibratedJ1939GivesNoCounts)
{
    factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
    Set("Config_AxlePulses_pulses_km", 0.0);
    Make();
    SpeedSource truck(clock, SpeedSource::Kind::J1939, 50.0, 100, 3600.0);
    clock.Advance(2000);
    EXPECT_EQ(CookedValue(), 0);
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);
}

// --- Lost speed ----------------------------------------------------------------------------

struct SilenceCase {
    const char* name;
    SpeedSource::Kind kind;
    double pulsesPerKm;
    int unitSystem;
    long long noPulseMs; // the time between two pulses at 1 km/h (1 mph) + 200 ms
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SpeedoSilence : public SpeedoFixture, public ::testing::WithParamInterface<SilenceCase> {
protected:
    // The source at 36 km/h until it falls silent at `silentAt`; the times of its
    // last sample and of the changes of "VehicleMoving" and "Speed_KPH" are noted.
    void DriveUntilSilent(long long silentAt)
    {
        const SilenceCase& c = GetParam();
        if (c.kind == SpeedSource::Kind::J1939)
            factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
        Set("Config_AxlePulses_pulses_km", c.pulsesPerKm);
        Set("Config_UnitSystem", c.unitSystem);
        Make();
        for (const auto& source : {raw, j1939})
            source->changed = [this](CoreData::Datum<Sample>&, const Sample&) { lastSample = clock.NowMilliseconds(); };
        moving->changed = [this](CoreData::Datum<bool>&, const bool& m) {
            movingChanges.emplace_back(clock.NowMilliseconds(), m);
        };
        speedItem = factory.Get<double>("Speed_KPH"); // declared by the controller
        speedItem->changed = [this](CoreData::Datum<double>&, const double& kph) {
            speeds.emplace_back(clock.NowMilliseconds(), kph);
        };
        source = std::make_unique<SpeedSource>(clock, c.kind, 36.0, 100, c.pulsesPerKm);
        clock.Advance(silentAt);
        source.reset();
    }

    std::unique_ptr<SpeedSource> source;
    std::shared_ptr<CoreData::Datum<double>> speedItem;
    long long lastSample = -1;
    std::vector<std::pair<long long, bool>> movingChanges;
    std::vector<std::pair<long long, double>> speeds;
};

// The 100 ms check notices the silence within one period of the no-pulse time;
// the speed goes out at once, not with the next publication.
TEST_P(SpeedoSilence, LosesTheSpeedOnceTheNoPulseTimeHasPassed)
{
    const SilenceCase& c = GetParam();
    DriveUntilSilent(2050);
    ASSERT_TRUE(moving->Read());
    ASSERT_NEAR(Get<double>("Speed_KPH"), 36.0, 0.5);
    const std::size_t cooked = cookedWrites.size();
    clock.Advance(5000);

    ASSERT_EQ(movingChanges.size(), 2u);
    const long long lostAfter = movingChanges.back().first - lastSample;
    EXPECT_FALSE(movingChanges.back().second);
    EXPECT_GT(lostAfter, c.noPulseMs);
    EXPECT_LE(lostAfter, c.noPulseMs + SpeedoController::SampleIntervalMs);
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.back(), std::make_pair(movingChanges.back().first, 0.0));
    EXPECT_EQ(cookedWrites.size(), cooked) << "no counts while the source is away";
    EXPECT_EQ(log.Texts(LOG_WARNING).size(), 1u);
    EXPECT_EQ(clock.EnabledTimers(), 1) << "only the publication runs on a standing truck";
}

// Back again. The engine's first wheel speed counts the gap as standing (its frames say
// nothing of it); the hub's counter ran on while its frames were lost, and its first step,
// within the hub's reach and over no start-up of the hub, is the distance driven
// meanwhile: booked, but measuring no speed. The counts go on with the next sample.
TEST_P(SpeedoSilence, TheGapIsTheHubsStepOrStandingWhenTheSourceReturns)
{
    const SilenceCase& c = GetParam();
    DriveUntilSilent(2050);
    clock.Advance(30000);
    const int before = CookedValue();
    const Sample jumpStartBefore = jumpStart->Read();
    const std::size_t writes = jumpStartWrites.size();
    const long long gapFrom = lastSample;
    const bool hub = c.kind == SpeedSource::Kind::Pulses;
    // The pulses of the gap until now at 36 km/h: the hub's counter ran on by them.
    const auto pulsesSince = [&](long long from) {
        return static_cast<double>(clock.NowMilliseconds() - from) * 36.0 * c.pulsesPerKm / 3600000.0;
    };
    const auto ranOn = static_cast<std::uint16_t>(raw->Read().value + std::lround(pulsesSince(gapFrom)));
    source = std::make_unique<SpeedSource>(clock, c.kind, 36.0, 100, c.pulsesPerKm, hub ? ranOn : 4321);
    clock.Advance(100);
    ASSERT_EQ(jumpStartWrites.size(), writes + 1);
    if (hub) {
        EXPECT_NEAR((CookedValue() - before) & 0xFFFF, pulsesSince(gapFrom), 2.0) << "the gap's distance";
    } else {
        EXPECT_EQ(CookedValue(), before);
        EXPECT_FALSE(moving->Read());
        // Standing over the gap, so that the controllers measure the next interval from here.
        EXPECT_EQ(jumpStartWrites.back().value, jumpStartBefore.value);
    }
    const int afterGap = CookedValue();
    clock.Advance(1000);
    EXPECT_TRUE(moving->Read());
    const double second = c.pulsesPerKm / 100.0; // the pulses of a second at 36 km/h
    EXPECT_NEAR((CookedValue() - afterGap) & 0xFFFF, second, 0.15 * second);
    clock.Advance(2000);
    EXPECT_NEAR(Get<double>("Speed_KPH"), 36.0, 0.5);
    for (const auto& [at, kph] : speeds)
        EXPECT_LE(kph, 36.5) << "a speed above the truck's at " << at;
    EXPECT_TRUE(log.Contains("Speedometer: speed signal back"));
}

// The hub restarted while its frames were lost (its start-up counted): its first step is
// no distance, whatever its counter stands at, and measures no speed.
TEST_P(SpeedoSilence, AHubThatRestartedInTheGapCountsItAsStanding)
{
    const SilenceCase& c = GetParam();
    if (c.kind != SpeedSource::Kind::Pulses)
        GTEST_SKIP() << "the hub's case";
    DriveUntilSilent(2050);
    clock.Advance(30000);
    auto startUps = CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName("SpeedoFeedbackCnts"), false);
    startUps->Write(startUps->Read() + 1);
    const int before = CookedValue();
    source = std::make_unique<SpeedSource>(clock, c.kind, 36.0, 100, c.pulsesPerKm, 40);
    clock.Advance(100);
    EXPECT_EQ(CookedValue(), before);
    const int afterGap = CookedValue();
    clock.Advance(1000);
    const double second = c.pulsesPerKm / 100.0;
    EXPECT_NEAR((CookedValue() - afterGap) & 0xFFFF, second, 0.15 * second);
    for (const auto& [at, kph] : speeds)
        EXPECT_LE(kph, 36.5) << "a speed above the truck's at " << at;
}

INSTANTIATE_TEST_SUITE_P(
    Speedo, SpeedoSilence,
    ::testing::Values(SilenceCase{"Pulses", SpeedSource::Kind::Pulses, 3600.0, 0, 1200},
                      SilenceCase{"PulsesEnglish", SpeedSource::Kind::Pulses, 3600.0, 1, 821},
                      SilenceCase{"PulsesCountedAbove12428PerKm", SpeedSource::Kind::Pulses, 20000.0, 0, 380},
                      SilenceCase{"J1939WithoutTheReader", SpeedSource::Kind::J1939, 3600.0, 0, 1200}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReaderZeroCase {
    const char* name;
    int kph;   // the wheel speed until the frames stop
    int last;  // counts of the last frame's 100 ms, 3.6 at 36 km/h
};

void PrintTo(const ReaderZeroCase& c, std::ostream* os) { *os << c.name; }

class SpeedoReaderZero : public SpeedoFixture, public ::testing::WithParamInterface<ReaderZeroCase> {};

// The reader's zero carries the old frame's stamp: the last frame is still counted,
// then the speed is lost at once. When the frames come back after a minute, the
// first one's speed does not stand for the minute: the third frame counts the
// second one's 100 ms.
TEST_P(SpeedoReaderZero, CountsTheLastFrameLosesTheSpeedAndCountsNothingOfTheGap)
{
    const ReaderZeroCase& c = GetParam();
    factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    long long stamp = 0;
    for (int i = 0; i < 20; ++i) {
        clock.Advance(100);
        j1939->Write(Sample{c.kph, Ms(stamp += 100)});
    }
    ASSERT_EQ(moving->Read(), c.kph > 0);
    const int before = CookedValue();
    clock.Advance(600);
    ASSERT_EQ(moving->Read(), c.kph > 0) << "within the no-pulse time";
    j1939->Write(Sample{0, Ms(stamp)});
    const int last = (CookedValue() - before) & 0xFFFF;
    EXPECT_TRUE(last == c.last || last == c.last + 1) << last;
    EXPECT_FALSE(moving->Read());
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);

    clock.Advance(60000);
    const int lost = CookedValue();
    for (int i = 0; i < 3; ++i) {
        clock.Advance(100);
        j1939->Write(Sample{36, Ms(stamp += (i == 0 ? 60600 : 100))});
    }
    const int resumed = (CookedValue() - lost) & 0xFFFF;
    EXPECT_TRUE(resumed == 3 || resumed == 4) << resumed;
    EXPECT_TRUE(moving->Read());
}

INSTANTIATE_TEST_SUITE_P(Speedo, SpeedoReaderZero,
                         ::testing::Values(ReaderZeroCase{"Moving", 36, 3}, ReaderZeroCase{"Standing", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hub that goes on sending its last count for 8 s while the wheel turns at 36 km/h,
// then the running count, 288 pulses on: the truck stands for the controllers once
// the no-pulse time has passed, and the jump counts as standing, as the first sample
// after a silent hub does. The counts go on from the next sample, and the speed
// never shows the jump.
TEST_F(SpeedoFixture, AHubCounterThatFreezesThenJumpsCountsTheFreezeAsStanding)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    double fastest = 0.0;
    auto speed = factory.Get<double>("Speed_KPH");
    speed->changed = [&](CoreData::Datum<double>&, const double& kph) { fastest = std::max(fastest, kph); };
    double pulses = 0.0;
    const auto drive = [&](int samples) {
        for (int i = 0; i < samples; ++i) {
            const int before = static_cast<int>(pulses);
            pulses += 3.6;
            Step(100, static_cast<int>(pulses) - before);
        }
    };
    Step(100, 0);
    drive(30);
    ASSERT_TRUE(moving->Read());
    for (int i = 0; i < 80; ++i)
        Step(100, 0);
    EXPECT_FALSE(moving->Read());
    const int cooked = CookedValue();
    const Sample jumpStartBefore = jumpStart->Read();

    Step(100, 288);
    EXPECT_EQ(CookedValue(), cooked);
    EXPECT_EQ(jumpStart->Read().value, jumpStartBefore.value);
    EXPECT_EQ(Ns(jumpStart->Read().stamp) - Ns(jumpStartBefore.stamp), Ns(Ms(100))) << "standing for the step";
    EXPECT_FALSE(moving->Read());
    drive(30);
    EXPECT_TRUE(moving->Read());
    EXPECT_NEAR((CookedValue() - cooked) & 0xFFFF, 108, 1); // 3 s at 36 km/h
    EXPECT_NEAR(speed->Read(), 36.0, 0.5);
    EXPECT_LE(fastest, 38.0); // a pulse more or less in the averaging ring
    speed->changed = nullptr;
}

// A step after a pause shorter than the no-pulse time counts. The first step after a
// longer one counts when it is no more than a truck setting off from rest drives in
// the step's time: what 5 km/h gives over it, and at least a pulse. A larger one is
// a counter that froze while the wheel turned: it re-takes the reference, and the step
// after it counts.
TEST_F(SpeedoFixture, TheFirstStepAfterTheNoPulseTimeCountsWhenItIsASetOff)
{
    Set("Config_AxlePulses_pulses_km", 3600.0); // 1.2 s
    Make();
    const auto stand = [this] {
        for (int i = 0; i < 13; ++i)
            Step(100, 0); // 1.3 s
    };
    Step(100, 0);
    Step(100, 4);
    for (int i = 0; i < 11; ++i)
        Step(100, 0); // 1.1 s without a step
    Step(100, 4);
    EXPECT_EQ(CookedValue(), 8);

    stand();
    Step(100, 1); // 0.5 pulses at 5 km/h: a pulse
    EXPECT_EQ(CookedValue(), 9);
    Step(100, 2);
    EXPECT_EQ(CookedValue(), 11);

    stand();
    Step(100, 2); // 20 km/h from rest in 100 ms
    EXPECT_EQ(CookedValue(), 11);
    Step(100, 2);
    EXPECT_EQ(CookedValue(), 13);

    stand();
    Step(1000, 5); // 5 km/h over a second
    EXPECT_EQ(CookedValue(), 18);
    stand();
    Step(1000, 6);
    EXPECT_EQ(CookedValue(), 18);
    Step(100, 1);
    EXPECT_EQ(CookedValue(), 19);
}

// A blast running when the speed is lost spreads on as on a standing truck; when
// it ends the truck stands, without a sample to tell.
TEST_F(SpeedoFixture, ABlastThatEndsWhileTheSpeedIsLostLeavesTheTruckStanding)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Set("Config_JumpStartSpeed_kph", 20.0);
    Make();
    HubFor(36.0, 2000, [this] { Set("BlastActiveState", true); });
    clock.Advance(2000);
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);
    EXPECT_TRUE(moving->Read());
    Set("BlastActiveState", false);
    EXPECT_FALSE(moving->Read());
}

// A standing truck's hub goes on sending; a silent hub on a standing truck is
// nothing to report either.
TEST_F(SpeedoFixture, AStandingTruckNeitherWatchesNorLosesItsSpeed)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    HubFor(0.0, 3000, [this] { EXPECT_EQ(clock.EnabledTimers(), 2) << "the publication and the hub"; });
    clock.Advance(3000);
    EXPECT_TRUE(log.Texts(LOG_WARNING).empty());
    EXPECT_FALSE(moving->Read());
}

// --- Speed publication --------------------------------------------------------------------

TEST_F(SpeedoFixture, ResetCountsWritesZeroAndTheSameSpeedIsNotPublishedAgain)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    SpeedSource truck(clock, SpeedSource::Kind::Pulses, 20.0, 100, 3600.0);
    clock.Advance(2000);
    EXPECT_DOUBLE_EQ(Get<double>("Speed_KPH"), 20.0);
    controller->ResetCounts();
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);
    clock.Advance(2000);
    EXPECT_EQ(Get<double>("Speed_KPH"), 0.0);
    truck.SetSpeed(30.0);
    clock.Advance(2000);
    EXPECT_DOUBLE_EQ(Get<double>("Speed_KPH"), 30.0);
}

TEST_F(SpeedoFixture, TheSpeedSourceCounterWraps)
{
    Set("Config_AxlePulses_pulses_km", 3600.0);
    Make();
    SpeedSource truck(clock, SpeedSource::Kind::Pulses, 36.0, 100, 3600.0, 65530);
    clock.Advance(1100);
    EXPECT_EQ(truck.Counter(), (65530 + 36 + 3) % 65536);
    EXPECT_EQ(CookedValue(), 36);
}

// --- Diagnostics --------------------------------------------------------------------------

TEST_F(SpeedoFixture, DiagnosticsFileHasTheHeaderAndOneRowPerSample)
{
    TempDir root;
    ASSERT_EQ(std::system(("mkdir -p " + root.Path() + "/8350/Logs").c_str()), 0);
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);
    Set("Config_AxlePulses_pulses_km", 10000.0);
    Make();
    Set("SpdDebugFlag", true);
    Raw(0, 1000);
    Raw(28, 1100);
    Set("SpdDebugFlag", false);
    Raw(56, 1200); // the file is closed
    unsetenv("COREDATA_ROOT");
    EXPECT_EQ(ReadFile(root.Path() + "/8350/Logs/SpdDiag"),
              "Speedo: Raw Spd Counts , Raw Time (nsec) , Actual Spd Counts , Actual Spd Time (nsec) , JS Spd Counts , "
              "JS Spd Time (nsec) , Instantaneous Spd , Avg Spd\n"
              "Speedo:    28  1100     28  1100     28  1100  100.80  100.80\n");
}

TEST_F(SpeedoFixture, AnUnopenableDiagnosticsFileIsSilent)
{
    TempDir root; // without 8350/Logs
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);
    Make();
    log.Clear();
    Set("SpdDebugFlag", true);
    Raw(0, 1000);
    Raw(28, 1100);
    unsetenv("COREDATA_ROOT");
    EXPECT_EQ(cookedWrites.size(), 1u);
    EXPECT_TRUE(log.Texts(LOG_ERR).empty());
    EXPECT_FALSE(FileExists(root.Path() + "/8350/Logs/SpdDiag"));
}

TEST_F(SpeedoFixture, AMissingItemFailsTheConstruction)
{
    LocalTestFactory bare;
    EXPECT_THROW(Make(), CoreData::Factory::InvalidName);
}

} // namespace
