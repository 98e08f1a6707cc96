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
#include <sstream>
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

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();

// Values the controllers run otherwise than their items read (the items take them: a
// rate of -1 from the client, not a number or infinite over the bus, a control state
// the controller does not know): the blast saves what the controllers run for each, all
// of them stored (the store's text reads them back) and said once, so that its end and
// the next start after a run that ended during it give back the same, and never the
// blast's own rate or state. A state the controller knows (the cross augers' test
// duty 9) is saved as it is.
enum class BlastEnd { TheBlastsEnd, ColdStart, DataStoreOutlivedTheRun };
void PrintTo(BlastEnd end, std::ostream* os)
{
    *os << (end == BlastEnd::TheBlastsEnd ? "TheBlastsEnd" : end == BlastEnd::ColdStart ? "ColdStart" : "DataStoreOutlivedTheRun");
}

class BlastSavesAsTheControllersRun : public BlastSaved, public ::testing::WithParamInterface<BlastEnd> {};

TEST_P(BlastSavesAsTheControllersRun, AndGivesThatBack)
{
    Set("XMLConfig_DirectEnabled", true);
    Set("GranularSet_kg_km", -1.0);
    Set("GranularSet_percent", 150);
    Set("SprayBarSet_L_km", NaN);
    Set("DirectSet_L_km", Infinity);
    Set("AugerControlState", 6);      // the auger's reverse ends at 5
    Set("SpinnerControlState", 12);   // the auger's free percentage, no spinner state
    Set("DirectControlState", 4);     // the direct is off: the blast does not switch it on
    Set("CrossAugerControlState", 9); // a test duty of the cross augers
    Build();
    Set("BlastRequest", true);
    ASSERT_TRUE(Active());
    ASSERT_EQ(Get<double>("GranularSet_kg_km"), 300.0);
    ASSERT_EQ(Get<int>("AugerControlState"), 1);
    ASSERT_EQ(Get<int>("SpinnerControlState"), 1);
    ASSERT_EQ(Get<int>("DirectControlState"), 4);

    const CoreData::MaterialMap run = {{"GranularSet_kg_km", 0.0},  {"GranularSet_percent", 100.0},
                                       {"SprayBarSet_L_km", 0.0},   {"DirectSet_L_km", 0.0},
                                       {"AugerControlState", 0.0},  {"SpinnerControlState", 0.0},
                                       {"DirectControlState", 0.0}, {"CrossAugerControlState", 9.0}};
    const CoreData::MaterialMap saved = Saved();
    EXPECT_EQ(saved.size(), 15u) << "nine control states, three percentages and three rates";
    for (const auto& [name, value] : run)
        EXPECT_EQ(saved.at(name), value) << name;
    const CoreData::Persistence::ValueConverter<CoreData::MaterialMap> store;
    CoreData::MaterialMap readBack;
    ASSERT_NO_THROW(readBack = store.FromText(store.ToText(saved))) << "the store takes it";
    EXPECT_EQ(readBack, saved);
    auto warnings = m_Log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    for (const char* said : {"AugerControlState 6 as 0", "SpinnerControlState 12 as 0", "DirectControlState 4 as 0",
                             "GranularSet_percent 150 as 100", "GranularSet_kg_km -1 as 0", "SprayBarSet_L_km nan as 0",
                             "DirectSet_L_km inf as 0"})
        EXPECT_NE(warnings[0].find(said), std::string::npos) << said << " in " << warnings[0];
    EXPECT_EQ(warnings[0].find("CrossAugerControlState"), std::string::npos) << warnings[0];
    m_Log.Clear();

    const BlastEnd end = GetParam();
    if (end == BlastEnd::TheBlastsEnd) {
        Set("BlastRequest", false);
        m_Clock.Advance(10000);
    } else {
        // The run ends here; the operator lets go. After a cold start the store has
        // started afresh from its rows: the control states' (which a blast never
        // writes) as they were, the set points' as the blast left them.
        m_Blast.reset();
        Set("BlastRequest", false);
        if (end == BlastEnd::ColdStart)
            Set("BlastActiveState", false);
        Build();
        ASSERT_EQ(m_Log.Texts(LOG_WARNING).size(), 1u);
    }
    EXPECT_FALSE(Active());
    EXPECT_TRUE(Saved().empty());
    for (const auto& [name, value] : run) {
        if (end != BlastEnd::ColdStart || name.find("ControlState") == std::string::npos) {
            EXPECT_EQ(name.find("_percent") != std::string::npos || name.find("ControlState") != std::string::npos
                          ? Get<int>(name)
                          : Get<double>(name),
                      value)
                << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blast, BlastSavesAsTheControllersRun,
                         ::testing::Values(BlastEnd::TheBlastsEnd, BlastEnd::ColdStart, BlastEnd::DataStoreOutlivedTheRun),
                         [](const ::testing::TestParamInfo<BlastEnd>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// Saved values the controllers run otherwise (the row written by another hand or an
// earlier release): each item gets what they run for it, said with what the row held,
// and one the row does not hold gets nothing (0, off), said too. No item keeps the
// blast's value; every other value is given back. The store outlived the run, so the
// control states come back too.
struct ForeignRow {
    const char* name;
    const char* item;
    double value; // NaN with `absent`: not in the row
    const char* said;
    double run;
    const char* runSaid;
    bool absent = false;
};
void PrintTo(const ForeignRow& c, std::ostream* os) { *os << c.name; }

class BlastGivesBack : public BlastSaved, public ::testing::WithParamInterface<ForeignRow> {
protected:
    static bool WholeNumber(const std::string& name)
    {
        return name.find("_percent") != std::string::npos || name.find("ControlState") != std::string::npos;
    }
    double Value(const std::string& name) { return WholeNumber(name) ? Get<int>(name) : Get<double>(name); }
    void SetValue(const std::string& name, double value)
    {
        if (WholeNumber(name))
            Set(name, static_cast<int>(value));
        else
            Set(name, value);
    }
};

TEST_P(BlastGivesBack, WhatTheControllersRunForEachSavedValue)
{
    const ForeignRow& c = GetParam();
    const char* const states[] = {"AugerControlState",    "CrossAugerControlState", "SpinnerControlState",
                                  "PrewetControlState",   "TP_AugerControlState",   "TP_SpinnerControlState",
                                  "TP_PrewetControlState", "DirectControlState",    "TP_DirectControlState"};
    CoreData::MaterialMap saved = {{"GranularSet_percent", 40}, {"GranularSet_kg_km", 150}, {"SprayBarSet_percent", 20},
                                   {"SprayBarSet_L_km", 60},    {"DirectSet_percent", 30},  {"DirectSet_L_km", 80}};
    // What the blast left in the items: its set points, every function on but the direct.
    CoreData::MaterialMap blasts = {{"GranularSet_percent", 100}, {"GranularSet_kg_km", 300}, {"SprayBarSet_percent", 100},
                                    {"SprayBarSet_L_km", 90},     {"DirectSet_percent", 100}, {"DirectSet_L_km", 120}};
    for (const char* state : states) {
        const bool direct = std::string(state) == "DirectControlState";
        saved[state] = direct ? 1 : 0;
        blasts[state] = direct ? 0 : 1;
    }
    for (const auto& [name, value] : blasts)
        SetValue(name, value);
    if (c.absent)
        saved.erase(c.item);
    else
        saved[c.item] = c.value;
    Set("BlastSavedSettings", saved);
    Set("BlastActiveState", true);
    Build();

    for (const auto& [name, value] : blasts)
        EXPECT_EQ(Value(name), name == c.item ? c.run : saved.at(name)) << name;
    EXPECT_TRUE(Saved().empty());
    EXPECT_FALSE(Active());
    const auto warnings = m_Log.Texts(LOG_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& warning = warnings[0];
    const std::string lead = "before anything meters: ";
    ASSERT_NE(warning.find(lead), std::string::npos) << warning;
    const std::string givenBack = warning.substr(0, warning.find("; ", warning.find(lead)));
    // An entry of a list: "<name> <value>" after ": " or ", ".
    const auto lists = [](const std::string& text, const std::string& entry) {
        return text.find(": " + entry) != std::string::npos || text.find(", " + entry) != std::string::npos;
    };
    if (c.absent) {
        EXPECT_NE(warning.find(std::string("; not saved, set to nothing (0, off): ") + c.item), std::string::npos) << warning;
    } else if (c.runSaid == nullptr) {
        EXPECT_TRUE(lists(givenBack, std::string(c.item) + " " + c.said)) << warning;
        return;
    } else {
        EXPECT_NE(warning.find(std::string("; as the controllers run them: ") + c.item + " " + c.said + " as " + c.runSaid),
                  std::string::npos)
            << warning;
    }
    EXPECT_FALSE(lists(givenBack, std::string(c.item) + " ")) << "said as given back: " << warning;
}

INSTANTIATE_TEST_SUITE_P(
    Blast, BlastGivesBack,
    ::testing::Values(ForeignRow{"PercentFarAbove", "GranularSet_percent", 1e12, "1e+12", 100, "100"},
                      ForeignRow{"PercentAbove", "DirectSet_percent", 101, "101", 100, "100"},
                      ForeignRow{"PercentBelow", "GranularSet_percent", -1, "-1", 0, "0"},
                      ForeignRow{"PercentNotWhole", "SprayBarSet_percent", 40.5, "40.5", 40, "40"},
                      ForeignRow{"PercentNotSaved", "SprayBarSet_percent", NaN, "", 0, "", true},
                      ForeignRow{"RateFarAbove", "GranularSet_kg_km", 1e9, "1e+09", 1e6, "1e+06"},
                      ForeignRow{"RateBelow", "DirectSet_L_km", -5, "-5", 0, "0"},
                      ForeignRow{"RateNotANumber", "GranularSet_kg_km", NaN, "nan", 0, "0"},
                      ForeignRow{"RateInfinite", "SprayBarSet_L_km", Infinity, "inf", 0.0, "0"},
                      ForeignRow{"RateNotSaved", "GranularSet_kg_km", NaN, "", 0, "", true},
                      ForeignRow{"StateFarAbove", "AugerControlState", 1e12, "1e+12", 0, "0"},
                      ForeignRow{"StateUnknownToAll", "AugerControlState", 13, "13", 0, "0"},
                      ForeignRow{"StateUnknownToTheAuger", "TP_AugerControlState", 7, "7", 0, "0"},
                      ForeignRow{"StateUnknownToTheDirect", "DirectControlState", 4, "4", 0, "0"},
                      ForeignRow{"StateUnknownToTheSpinner", "SpinnerControlState", 12, "12", 0, "0"},
                      ForeignRow{"StateUnknownToThePrewet", "TP_PrewetControlState", 9, "9", 0, "0"},
                      ForeignRow{"StateBelow", "DirectControlState", -1, "-1", 0, "0"},
                      ForeignRow{"StateNotWhole", "AugerControlState", 0.5, "0.5", 0, "0"},
                      ForeignRow{"StateNotSaved", "AugerControlState", NaN, "", 0, "", true},
                      ForeignRow{"StateKnownToTheCrossAuger", "CrossAugerControlState", 9, "9", 9, nullptr},
                      ForeignRow{"StateKnownToTheAuger", "AugerControlState", 5, "5", 5, nullptr}),
    [](const ::testing::TestParamInfo<ForeignRow>& info) { return std::string(info.param.name); });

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
