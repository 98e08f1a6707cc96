#include "Control/supervision/BlastSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <syslog.h>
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

class BlastOfAnEarlierRun : public Blast, public ::testing::WithParamInterface<UnendedBlast> {
protected:
    CoreData::MaterialMap Saved() { return Get<CoreData::MaterialMap>("BlastSavedSettings"); }
    coredata::test::LogCapture m_Log;
};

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
