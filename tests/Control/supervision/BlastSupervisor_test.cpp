#include "Control/supervision/BlastSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"
#include "persistence/ValueConverter.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// The granular function switched on with its set points at 40 % and 150 kg/km, a
// blast rate of 300 kg/km, on the items of the catalogue and the virtual clock.
class Blast : public ::testing::Test {
protected:
    Blast()
    {
        m_Factory.SeedExternalItems();
        Set("XMLConfig_GranularEnabled", true);
        Set("GranularOn", true);
        Set("GranularSet_percent", 40);
        Set("GranularSet_kg_km", 150.0);
        Set("SpeedoPulsePerDist", 5000.0);
        Set("Config_AugerBlastTime_s", 10);
        Set("Config_AugerBlastDistance_m", 100.0);
        m_GranularBlast->Write(300.0);
    }

    void Build()
    {
        m_Blast = std::make_shared<BlastSupervisor>(CoreData::TimerFactory::Make(0, false),
                                                    std::shared_ptr<ITimeProvider>(&m_Clock, [](ITimeProvider*) {}));
    }
    template <typename T>
    void Set(const std::string& name, T value)
    {
        m_Factory.Get<T>(name)->Write(value);
    }
    template <typename T>
    T Get(const std::string& name)
    {
        return m_Factory.Get<T>(name)->Read();
    }
    void JumpStart(int count) { m_JumpStart->Write({count, {}}); }
    bool Active() { return Get<bool>("BlastActiveState"); }

    coredata::test::VirtualClock m_Clock;
    coredata::test::LocalTestFactory m_Factory;
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_JumpStart =
        CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("JumpStartSpeedoCnts", false);
    // The material supervisor's handle, which keeps the rate alive.
    std::shared_ptr<CoreData::LocalDatum<double>> m_GranularBlast = CoreData::LocalFactory::GetDatum<double>("GranularBlast_kg_km", false);
    std::shared_ptr<BlastSupervisor> m_Blast;
};

TEST_F(Blast, TimeModeRunsTheConfiguredTimeAfterTheReleaseThenRestores)
{
    Build();
    Set("BlastRequest", true);
    EXPECT_TRUE(Active());
    EXPECT_EQ(Get<int>("AugerControlState"), 1);
    EXPECT_EQ(Get<int>("GranularSet_percent"), 100);
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 300.0);
    m_Clock.Advance(60000);
    EXPECT_TRUE(Active()) << "a held request has no limit";

    Set("BlastRequest", false);
    m_Clock.Advance(9999);
    EXPECT_TRUE(Active());
    m_Clock.Advance(1);
    EXPECT_FALSE(Active());
    EXPECT_EQ(Get<int>("AugerControlState"), 0);
    EXPECT_EQ(Get<int>("GranularSet_percent"), 40);
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
}

TEST_F(Blast, DistanceModeCountsJumpStartPulsesAcrossTheWrap)
{
    Set("Config_AugerBlastMode", 1);
    JumpStart(65000);
    Build();
    Set("BlastRequest", true);
    Set("BlastRequest", false);
    EXPECT_EQ(m_Blast->RemainingCounts(), 500);
    JumpStart(65530);
    EXPECT_EQ(m_Blast->RemainingCounts(), 0) << "530 pulses";
    EXPECT_FALSE(Active());

    Set("BlastRequest", true);
    Set("BlastRequest", false);
    JumpStart(4);
    EXPECT_EQ(m_Blast->RemainingCounts(), 490) << "65530 -> 4 is 10 pulses";
    JumpStart(494);
    EXPECT_FALSE(Active());
}

struct ImmediateEnd {
    const char* name;
    int blastMode;
    int blastTime;
    int loopMode;
    bool granularOn;
};

void PrintTo(const ImmediateEnd& c, std::ostream* os) { *os << c.name; }

class BlastEndsAtTheRelease : public Blast, public ::testing::WithParamInterface<ImmediateEnd> {};

TEST_P(BlastEndsAtTheRelease, WithNothingToWaitFor)
{
    const ImmediateEnd& c = GetParam();
    Set("Config_AugerBlastMode", c.blastMode);
    Set("Config_AugerBlastTime_s", c.blastTime);
    Set("AugerMode", c.loopMode);
    Set("GranularOn", c.granularOn);
    Build();
    Set("BlastRequest", true);
    ASSERT_TRUE(Active());
    Set("BlastRequest", false);
    EXPECT_FALSE(Active());
}

INSTANTIATE_TEST_SUITE_P(Blast, BlastEndsAtTheRelease,
                         ::testing::Values(ImmediateEnd{"TimeZero", 0, 0, 0, true}, ImmediateEnd{"NegativeTime", 0, -5, 0, true},
                                           ImmediateEnd{"DistanceInManual", 1, 10, 2, true},
                                           ImmediateEnd{"NoGroupTakesPart", 0, 10, 0, false}),
                         [](const ::testing::TestParamInfo<ImmediateEnd>& info) { return std::string(info.param.name); });

TEST_F(Blast, CancelEndsAHeldBlastAndTheNextEvaluationStartsANewOne)
{
    Build();
    Set("BlastRequest", true);
    Set("BlastCancel", true);
    EXPECT_FALSE(Active());
    EXPECT_EQ(Get<int>("GranularSet_percent"), 40);
    JumpStart(10);
    EXPECT_TRUE(Active());
}

// The program stops or the board powers down while the operator holds the request:
// the blast ends as a cancel ends it, every set point back, and no speed sample starts
// it again, so the store keeps the operator's values.
TEST_F(Blast, TheEndOfTheRunEndsAHeldBlastForGood)
{
    Set("XMLConfig_DirectEnabled", true);
    Set("DirectOn", true);
    Set("DirectSet_percent", 30);
    Set("DirectSet_L_km", 80.0);
    Set("AugerControlState", 1);
    Build();
    Set("BlastRequest", true);
    ASSERT_TRUE(Active());
    ASSERT_EQ(Get<double>("GranularSet_kg_km"), 300.0);

    m_Blast->EndOfRun();
    EXPECT_FALSE(Active());
    EXPECT_EQ(Get<int>("AugerControlState"), 1);
    EXPECT_EQ(Get<int>("GranularSet_percent"), 40);
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
    EXPECT_EQ(Get<int>("DirectControlState"), 0);
    EXPECT_EQ(Get<int>("DirectSet_percent"), 30);
    EXPECT_EQ(Get<double>("DirectSet_L_km"), 80.0);

    JumpStart(10);
    Set("BlastRequest", true);
    m_Clock.Advance(10000);
    EXPECT_FALSE(Active()) << "no blast after the end of the run";
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
    m_Blast->EndOfRun();
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0) << "a second call changes nothing";
}

// A run that ends during a blast without the blast's end (killed, crashed, forced to
// stop, the power cut): what the blast saved is in the store from its start on, and the
// next start gives it back before anything meters; no blast of the earlier run is
// taken for a running one. The data store may have outlived the run (it still holds
// the blast's control states and "BlastActiveState" true) or have started afresh from
// the rows (a blast writes no control state's row: they hold what they held, here 1,
// while the set points' rows hold the blast's).
struct UnendedBlast {
    const char* name;
    bool storeOutlivedTheRun;
};
void PrintTo(const UnendedBlast& c, std::ostream* os) { *os << c.name; }

// The values a blast saved, in the store, and the log.
class BlastSaved : public Blast {
protected:
    CoreData::MaterialMap Saved() { return Get<CoreData::MaterialMap>("BlastSavedSettings"); }
    coredata::test::LogCapture m_Log;
};

class BlastOfAnEarlierRun : public BlastSaved, public ::testing::WithParamInterface<UnendedBlast> {};

TEST_P(BlastOfAnEarlierRun, IsGivenBackBeforeAnythingMeters)
{
    Set("XMLConfig_DirectEnabled", true);
    Set("DirectSet_percent", 30);
    Set("DirectSet_L_km", 80.0);
    Build();
    EXPECT_TRUE(Saved().empty());
    Set("BlastRequest", true);
    ASSERT_TRUE(Active());
    ASSERT_EQ(Get<double>("GranularSet_kg_km"), 300.0);
    ASSERT_EQ(Get<int>("AugerControlState"), 1);
    const CoreData::MaterialMap saved = Saved();
    EXPECT_EQ(saved.at("GranularSet_kg_km"), 150.0);
    EXPECT_EQ(saved.at("GranularSet_percent"), 40.0);
    EXPECT_EQ(saved.at("AugerControlState"), 0.0);
    EXPECT_EQ(saved.at("DirectSet_L_km"), 80.0);
    EXPECT_EQ(saved.size(), 15u) << "nine control states, three percentages and three rates";
    // Switched on during the blast: kept on after it, and so in the store at once.
    Set("DirectOn", true);
    EXPECT_EQ(Saved().at("DirectControlState"), 1.0);

    // The run ends here, the blast's values in the store; the operator lets go.
    m_Blast.reset();
    Set("BlastRequest", false);
    if (!GetParam().storeOutlivedTheRun) {
        Set("BlastActiveState", false);
        Set("AugerControlState", 1);
        Set("DirectControlState", 0);
    }
    Build();

    EXPECT_FALSE(Active());
    EXPECT_FALSE(m_Blast->Active());
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
    EXPECT_EQ(Get<int>("GranularSet_percent"), 40);
    EXPECT_EQ(Get<double>("DirectSet_L_km"), 80.0);
    EXPECT_EQ(Get<int>("DirectSet_percent"), 30);
    EXPECT_EQ(Get<int>("AugerControlState"), GetParam().storeOutlivedTheRun ? 0 : 1);
    EXPECT_EQ(Get<int>("DirectControlState"), GetParam().storeOutlivedTheRun ? 1 : 0);
    EXPECT_TRUE(Saved().empty());
    const auto warnings = m_Log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("the last run ended during a blast without its end"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("GranularSet_kg_km 150"), std::string::npos) << warnings[0];

    // Nothing of the earlier blast comes back later: no end restores its values.
    JumpStart(100);
    m_Clock.Advance(20000);
    Set("BlastCancel", true);
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
    // A blast of this run saves and gives back as ever, and leaves nothing behind.
    Set("BlastRequest", true);
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 300.0);
    m_Blast->EndOfRun();
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
    EXPECT_TRUE(Saved().empty());
}

INSTANTIATE_TEST_SUITE_P(Blast, BlastOfAnEarlierRun,
                         ::testing::Values(UnendedBlast{"DataStoreOutlivedTheRun", true},
                                           UnendedBlast{"ColdStart", false}),
                         [](const ::testing::TestParamInfo<UnendedBlast>& info) { return std::string(info.param.name); });

// A set rate that is not a number or infinite (written so over the bus; its item and
// row take it) is left out of the saved values, which are stored all the same: the
// store's text of them reads back. After a power cut during the blast the next start
// gives back every value saved and says which were not.
TEST_F(BlastSaved, ARateThatIsNoNumberIsLeftOutAndTheRestIsStoredAndGivenBack)
{
    Set("SprayBarSet_L_km", std::numeric_limits<double>::quiet_NaN());
    Set("DirectSet_L_km", std::numeric_limits<double>::infinity());
    Set("DirectSet_percent", 30);
    Build();
    Set("BlastRequest", true);
    ASSERT_TRUE(Active());
    const CoreData::MaterialMap saved = Saved();
    EXPECT_EQ(saved.size(), 13u) << "nine control states, three percentages and the granular rate";
    for (const auto& [name, value] : saved)
        EXPECT_TRUE(std::isfinite(value)) << name;
    EXPECT_EQ(saved.count("SprayBarSet_L_km"), 0u);
    EXPECT_EQ(saved.count("DirectSet_L_km"), 0u);
    EXPECT_EQ(saved.at("GranularSet_kg_km"), 150.0);
    const CoreData::Persistence::ValueConverter<CoreData::MaterialMap> store;
    CoreData::MaterialMap readBack;
    ASSERT_NO_THROW(readBack = store.FromText(store.ToText(saved))) << "the store takes it";
    EXPECT_EQ(readBack, saved);

    // The power cut: the store starts afresh from its rows, the blast's rates in them;
    // the operator has let go.
    m_Blast.reset();
    Set("BlastRequest", false);
    Set("BlastActiveState", false);
    Set("SprayBarSet_L_km", 20.0);
    Build();
    EXPECT_EQ(Get<double>("GranularSet_kg_km"), 150.0);
    EXPECT_EQ(Get<int>("GranularSet_percent"), 40);
    EXPECT_EQ(Get<int>("DirectSet_percent"), 30);
    EXPECT_EQ(Get<double>("SprayBarSet_L_km"), 20.0) << "not saved: left as it is";
    const auto warnings = m_Log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("GranularSet_kg_km 150"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("; not saved, left as they are: SprayBarSet_L_km, DirectSet_L_km"), std::string::npos)
        << warnings[0];
}

// Saved values that their items cannot hold (the row written by another hand): each is
// refused and named in the warning, its item keeps what it holds, and every other
// value is given back. The store outlived the run, so the control states come back too.
struct HostileRow {
    const char* name;
    const char* item;
    double value;
    const char* said;
};
void PrintTo(const HostileRow& c, std::ostream* os) { *os << c.name; }

class BlastGivesBack : public BlastSaved, public ::testing::WithParamInterface<HostileRow> {
protected:
    double Value(const std::string& name)
    {
        return name.find("_percent") != std::string::npos || name.find("ControlState") != std::string::npos
                   ? Get<int>(name)
                   : Get<double>(name);
    }
    void SetValue(const std::string& name, double value)
    {
        if (name.find("_percent") != std::string::npos || name.find("ControlState") != std::string::npos)
            Set(name, static_cast<int>(value));
        else
            Set(name, value);
    }
};

TEST_P(BlastGivesBack, OnlyWhatTheItemCanHold)
{
    const HostileRow& c = GetParam();
    CoreData::MaterialMap saved = {{"GranularSet_percent", 40},   {"GranularSet_kg_km", 150},
                                   {"SprayBarSet_percent", 20},   {"SprayBarSet_L_km", 60},
                                   {"DirectSet_percent", 30},     {"DirectSet_L_km", 80},
                                   {"AugerControlState", 0},      {"DirectControlState", 1}};
    // What the blast left in the items.
    const CoreData::MaterialMap blasts = {{"GranularSet_percent", 100}, {"GranularSet_kg_km", 300},
                                          {"SprayBarSet_percent", 100}, {"SprayBarSet_L_km", 90},
                                          {"DirectSet_percent", 100},   {"DirectSet_L_km", 120},
                                          {"AugerControlState", 1},     {"DirectControlState", 0}};
    for (const auto& [name, value] : blasts)
        SetValue(name, value);
    saved[c.item] = c.value;
    Set("BlastSavedSettings", saved);
    Set("BlastActiveState", true);
    Build();

    for (const auto& [name, value] : saved)
        EXPECT_EQ(Value(name), name == c.item ? blasts.at(name) : value) << name;
    EXPECT_TRUE(Saved().empty());
    EXPECT_FALSE(Active());
    const auto warnings = m_Log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(std::string("; refused, not a value the item can hold: ") + c.item + " " + c.said),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(warnings[0].substr(0, warnings[0].find("; refused")).find(c.item), std::string::npos)
        << "said as given back: " << warnings[0];
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Blast, BlastGivesBack,
                         ::testing::Values(HostileRow{"PercentFarAbove", "GranularSet_percent", 1e12, "1e+12"},
                                           HostileRow{"PercentAbove", "DirectSet_percent", 101, "101"},
                                           HostileRow{"PercentBelow", "GranularSet_percent", -1, "-1"},
                                           HostileRow{"PercentNotWhole", "SprayBarSet_percent", 40.5, "40.5"},
                                           HostileRow{"RateFarAbove", "GranularSet_kg_km", 1e9, "1e+09"},
                                           HostileRow{"RateBelow", "DirectSet_L_km", -5, "-5"},
                                           HostileRow{"RateNotANumber", "GranularSet_kg_km", NaN, "nan"},
                                           HostileRow{"RateInfinite", "SprayBarSet_L_km", Infinity, "inf"},
                                           HostileRow{"StateFarAbove", "AugerControlState", 1e12, "1e+12"},
                                           HostileRow{"StateUnknown", "AugerControlState", 13, "13"},
                                           HostileRow{"StateBelow", "DirectControlState", -1, "-1"},
                                           HostileRow{"StateNotWhole", "AugerControlState", 0.5, "0.5"}),
                         [](const ::testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.name); });

TEST_F(Blast, FunctionsSwitchedDuringABlastStaySoAfterIt)
{
    Set("XMLConfig_DirectEnabled", true);
    Build();
    Set("BlastRequest", true);
    Set("DirectOn", true);
    EXPECT_EQ(Get<int>("DirectControlState"), 1);
    Set("GranularOn", false);
    EXPECT_EQ(Get<int>("AugerControlState"), 0);
    Set("BlastRequest", false);
    m_Clock.Advance(10000);
    EXPECT_FALSE(Active());
    EXPECT_EQ(Get<int>("DirectControlState"), 1) << "switched on in the blast";
    EXPECT_EQ(Get<int>("AugerControlState"), 0) << "switched off in the blast";
}

// A condition's item written again with the value it had during a blast (the store's
// echo of a write at the start, a setting written again) is no change of the function:
// the prewet, spreading by its control state with its switch off, keeps spreading, in
// the blast and after it. A real change acts as ever.
TEST_F(Blast, AConditionsItemWrittenAgainWithItsValueChangesNothing)
{
    Set("XMLConfig_PrewetEnabled", true);
    Set("AugerControlState", 1);
    Set("PrewetControlState", 1);
    Build();
    Set("BlastRequest", true);
    ASSERT_TRUE(Active());
    Set("XMLConfig_PrewetEnabled", true);
    Set("PrewetSwitchOn", false);
    Set("SprayBarActive", false);
    Set("GranularOn", true);
    Set("DirectOn", false);
    EXPECT_EQ(Get<int>("PrewetControlState"), 1);
    EXPECT_EQ(Get<int>("AugerControlState"), 1);
    Set("BlastRequest", false);
    m_Clock.Advance(10000);
    ASSERT_FALSE(Active());
    EXPECT_EQ(Get<int>("PrewetControlState"), 1) << "after the blast";

    // Switched off during a blast (the switch on, then off): off after it.
    Set("BlastRequest", true);
    Set("PrewetSwitchOn", true);
    EXPECT_EQ(Get<int>("PrewetControlState"), 1);
    Set("PrewetSwitchOn", false);
    EXPECT_EQ(Get<int>("PrewetControlState"), 0);
    Set("BlastCancel", true);
    EXPECT_EQ(Get<int>("PrewetControlState"), 0);
}

TEST_F(Blast, StandbyAtTheEndLeavesEveryFunctionOffWithItsSetPointsBack)
{
    Set("AugerControlState", 1);
    Build();
    Set("BlastRequest", true);
    Set("SpreaderInStandby", true);
    Set("BlastRequest", false);
    m_Clock.Advance(10000);
    EXPECT_FALSE(Active());
    EXPECT_EQ(Get<int>("AugerControlState"), 0);
    EXPECT_EQ(Get<int>("GranularSet_percent"), 40);
}

TEST_F(Blast, BlastTimeIsBookedByTheFunctionsOnAndCountedPerSelection)
{
    Set("XMLConfig_TP_GranularEnabled", true);
    Set("TP_GranularOn", true);
    Build();
    Set("BlastRequest", true);
    m_Clock.Advance(3000);
    CoreData::DataLoggingSystemState record;
    m_Blast->FillRecord(record);
    EXPECT_EQ(record.delta_granular_feedback.blast_time_ts.tv_sec, 6) << "main and tow plough both granular only";
    CoreData::DataLoggingSystemState next;
    m_Blast->FillRecord(next);
    EXPECT_EQ(next.delta_granular_feedback.blast_time_ts.tv_sec, 0);

    Set("XMLConfig_DirectEnabled", true);
    Set("DirectOn", true);
    Set("TP_GranularOn", false);
    m_Clock.Advance(2000);
    CoreData::DataLoggingSystemState third;
    m_Blast->FillRecord(third);
    EXPECT_EQ(third.delta_granular_direct_feedback.blast_time_ts.tv_sec, 2);
    EXPECT_EQ(third.delta_granular_feedback.blast_time_ts.tv_sec, 0);
}

} // namespace
