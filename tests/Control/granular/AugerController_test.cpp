#include "support/AugerFixture.h"
#include "Control/granular/AuxiliaryPower.h"
#include "support/TempDir.h"

#include "CoreData/DataLoggingSystemState.h"

#include <cstdlib>
#include <string>
#include <syslog.h>
#include <vector>

// The auger controller on the test truck of AugerFixture: 3600 pulses per km,
// 0.5 kg/rev, 50 pulses per revolution, 500 RPM, 200 kg/km. 36 speed counts in
// 1000 ms are 0.01 km at 36 km/h: 2 kg, 4 revolutions, a target of 200 counts,
// 48 % of the 25000 counts per minute at full output.
namespace {

using coredata::test::AugerFixture;
using coredata::test::SpeedSource;
using Sample = CoreData::Timestamped<int>;

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

class Auger : public AugerFixture {
protected:
    // One second of driving: the clock moves on, then 36 speed counts arrive.
    void Second(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            clock.Advance(1000);
            SpeedCounts(36);
        }
    }

    // Manual mode at `percent`, the truck moving.
    void Manual(int percent)
    {
        moving->Write(true);
        Set("Config_AugerLoopMode", 2);
        Set("GranularSet_percent", percent);
    }

    std::size_t Lines(const std::string& text)
    {
        std::size_t n = 0;
        for (const std::string& line : log.Texts(LOG_ERR))
            n += line == text;
        return n;
    }
};

// --- Target, open loop, measurements -------------------------------------------------------

TEST_F(Auger, TargetOpenLoopAndMeasuredRate)
{
    moving->Write(true);
    Set("Config_AugerLoopMode", 1);
    Make();
    EXPECT_DOUBLE_EQ(auger->ComputeTargetFeedback(36, 200.0), 200.0);
    EXPECT_EQ(Get<int>("AugerMode"), 1);

    AttachFixedPlant(200.0);
    State(1);
    plant->Sample(); // the feedback counter's reference, now
    Second();
    EXPECT_DOUBLE_EQ(Percent(), 48.0);
    EXPECT_EQ(Forward(), 48);
    EXPECT_EQ(Reverse(), 0);
    EXPECT_EQ(Get<int>("AugerForwardDisplayDC"), 0); // published at the next second tick
    EXPECT_TRUE(Get<bool>("AugerOnState"));
    Second();
    EXPECT_EQ(Get<int>("AugerForwardDisplayDC"), 48);
    Second(3);
    EXPECT_DOUBLE_EQ(Get<double>("AugerSpeed_rpm"), 240.0);
    EXPECT_NEAR(Get<double>("GranularActual_kg_km"), 200.0, 1e-9);
    EXPECT_NEAR(auger->SpeedFromCounts(36, timespec{1, 0}), 36.0, 1e-12);
}

TEST_F(Auger, WithoutADisplacementTheOutputGoesToZero)
{
    moving->Write(true);
    displacement->Write(0.0); // the material supervisor has not loaded yet
    Set("Config_AugerLoopMode", 1);
    Make();
    State(1);
    Second(2);
    EXPECT_DOUBLE_EQ(auger->ComputeTargetFeedback(36, 200.0), 0.0);
    EXPECT_EQ(Forward(), 0);
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
}

TEST_F(Auger, KilogramsFromCounts)
{
    Make();
    EXPECT_DOUBLE_EQ(auger->KilogramsFromCounts(200), 2.0);
    Set("Config_AugerPulsesPerRevolution", 0);
    EXPECT_DOUBLE_EQ(auger->KilogramsFromCounts(200), 0.0);
}

// --- Closed loop ---------------------------------------------------------------------------

// The controller model's sequence through the auger: a restart at 48 %, then
// feedback a little under, then at, the target (gain item 10). The module's frames come
// about a second apart: the loop's rate goes over two of its frame periods, at 4000 ms the
// three samples since the restart.
TEST_F(Auger, ClosedLoopRestartsOnlyOnARiseOfTheSetRateAndOnEnteringSpreading)
{
    moving->Write(true);
    Make();
    State(1);
    struct Step {
        long feedbackAt;
        int feedback;
        long speedAt;
        double percent;
        double level;
    };
    const std::vector<Step> law = {
        {1000, 0, 1000, 48.00, 12000.0},
        {2000, 190, 2000, 48.08, 12020.0},
        {2900, 180, 3000, 48.084, 12021.05},
        {3900, 200, 4000, 48.0828, 12020.69},
    };
    for (const Step& step : law) {
        SCOPED_TRACE(step.speedAt);
        clock.Advance(UptimeMs + step.feedbackAt - clock.NowMilliseconds());
        Feedback(step.feedback);
        clock.Advance(UptimeMs + step.speedAt - clock.NowMilliseconds());
        SpeedCounts(36);
        EXPECT_NEAR(Percent(), step.percent, 0.0005);
        EXPECT_NEAR(auger->OutputLevel(), step.level, 0.005);
    }
    EXPECT_EQ(Forward(), 48);

    // A fall of the set rate is corrected step by step: no restart at 24 %.
    Set("GranularSet_kg_km", 100.0);
    Feedback(100);
    Second();
    EXPECT_GT(Percent(), 40.0);
    // A rise restarts at the new target.
    Set("GranularSet_kg_km", 250.0);
    Second();
    EXPECT_DOUBLE_EQ(Percent(), 60.0);
    // So does a new entry into spreading.
    Set("GranularSet_kg_km", 200.0);
    State(0);
    EXPECT_EQ(Forward(), 0);
    State(1);
    Second();
    EXPECT_DOUBLE_EQ(Percent(), 48.0);
}

// From the speedometer's J1939 counts (3 or 4 every 100 ms) against a plant that
// turns out 0.8 of the duty: the loop settles where the plant meets the target,
// 48 % / 0.8 = 60 %.
TEST_F(Auger, SettlesOnThePlantThroughTheSpeedometer)
{
    Set("Config_AugerClosedLoopGain", 150);
    Make();
    State(1);
    AttachPlant(0.8);
    plant->Sample();
    StartSpeedo(SpeedSource::Kind::J1939, 36.0, 100);
    std::vector<Sample> speeds;
    auto watch = CoreData::LocalFactory::GetDatum<Sample>("JumpStartSpeedoCnts", false);
    watch->changed = [&](CoreData::Datum<Sample>&, const Sample& s) { speeds.push_back(s); };
    // The first wheel speed is the reference; the next frame publishes the
    // standing sample at its stamp, the one after it the first counts.
    while (speeds.empty() || speeds.back().value == 0)
        clock.Advance(100);
    ASSERT_EQ(speeds.size(), 2u);
    ASSERT_EQ(speeds.back().value, 3);
    EXPECT_NEAR(Percent(), 40.0, 1e-9);
    clock.Advance(UptimeMs + 10000 - clock.NowMilliseconds());
    EXPECT_NEAR(Percent(), 60.0, 1.2) << "at 10 s";
    double low = 100.0, high = 0.0;
    for (int tick = 0; tick < 200; ++tick) {
        clock.Advance(100);
        low = std::min(low, Percent());
        high = std::max(high, Percent());
    }
    EXPECT_NEAR(low, 60.0, 1.0);
    EXPECT_NEAR(high, 60.0, 1.0);
    EXPECT_FALSE(Get<bool>("AugFBErr"));
    EXPECT_FALSE(Get<bool>("AugRangeErr"));
}

// --- Errors --------------------------------------------------------------------------------

TEST_F(Auger, WithoutFeedbackTheLoopFallsBackToOpenLoop)
{
    moving->Write(true);
    Set("Config_AugerForwardMaxRPM", 100); // 5000 counts per minute: saturated
    Make();
    State(1);
    Second(); // t = 1 s: saturated without feedback from here
    EXPECT_DOUBLE_EQ(Percent(), 100.0);
    Second(4);
    EXPECT_FALSE(Get<bool>("AugFBErr"));
    Second();
    EXPECT_TRUE(Get<bool>("AugFBErr")) << "+5000 ms";
    Second(9);
    EXPECT_FALSE(Get<bool>("AugDefaultOpen"));
    EXPECT_EQ(Get<int>("AugerMode"), 0);
    Second();
    EXPECT_TRUE(Get<bool>("AugDefaultOpen")) << "+15000 ms";
    EXPECT_EQ(Get<int>("AugerMode"), 1);
    EXPECT_FALSE(Get<bool>("AugFBErr"));
    Second(30);
    EXPECT_TRUE(Get<bool>("AugDefaultOpen"));
    EXPECT_EQ(Get<int>("AugerMode"), 1);
    Set("Config_AugerLoopMode", 1);
    EXPECT_FALSE(Get<bool>("AugDefaultOpen"));
}

TEST_F(Auger, SaturatedWithFeedbackRaisesTheRangeError)
{
    moving->Write(true);
    Set("Config_AugerForwardMaxRPM", 100);
    Make();
    Feedback(0);
    State(1);
    Second(); // restart
    // Saturated with feedback from the next second on.
    for (int second = 1; second <= 6; ++second) {
        clock.Advance(1000);
        Feedback(50);
        SpeedCounts(36);
        EXPECT_DOUBLE_EQ(Percent(), 100.0);
        EXPECT_EQ(Get<bool>("AugRangeErr"), second == 6) << "+" << second - 1 << " s";
    }
    EXPECT_FALSE(Get<bool>("AugFBErr"));
}

// --- Direction, states, modes ----------------------------------------------------------------

TEST_F(Auger, ReverseWaitsOutTheDirectionPause)
{
    Manual(40);
    Make();
    State(1);
    EXPECT_EQ(Forward(), 40);
    Set("AugerReverse", true);
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Reverse(), 0);
    clock.Advance(999);
    EXPECT_EQ(Reverse(), 0);
    clock.Advance(1);
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Reverse(), 40);
    EXPECT_FALSE(directionTimer->IsEnabled());
    // Clear jam while reversing runs the auger forward, at full output.
    Set("AugerClearJamRequest", true);
    clock.Advance(1000);
    EXPECT_EQ(Forward(), 100);
    EXPECT_EQ(Reverse(), 0);
}

TEST_F(Auger, ASelectorValveSwitchesTheFlowAndTheProportionalValveCarriesTheDuty)
{
    Manual(40);
    Set("Config_AugerReverseValve", 1);
    Set("AugerReverse", true);
    Make();
    State(1);
    clock.Advance(1000);
    EXPECT_EQ(Reverse(), 100);
    EXPECT_EQ(Forward(), 40);
    EXPECT_TRUE(Get<bool>("AugerOnState"));
}

TEST_F(Auger, FixedDutiesAndUnknownStatesAndModes)
{
    struct Row {
        int state;
        int forward;
        int reverse;
    };
    Make();
    for (const Row& row : {Row{2, 1, 0}, Row{3, 100, 0}, Row{4, 0, 1}, Row{5, 0, 100}}) {
        SCOPED_TRACE(row.state);
        State(row.state);
        EXPECT_EQ(Forward(), row.forward);
        EXPECT_EQ(Reverse(), row.reverse);
    }
    // A state it does not know stops the auger and is said when it comes, not at every
    // step (ten samples a second): again a minute on while it lasts, and when it comes anew.
    log.Clear();
    State(7);
    EXPECT_EQ(Forward(), 0);
    Set("GranularSet_percent", 10); // one more step
    for (int i = 0; i < 100; ++i) {
        clock.Advance(100);
        SpeedCounts(10);
    }
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Lines("Unknown control state in AugerController"), 1u);
    clock.Advance(60000);
    SpeedCounts(10);
    EXPECT_EQ(Lines("Unknown control state in AugerController"), 2u);
    State(0);
    State(9);
    SpeedCounts(10);
    EXPECT_EQ(Lines("Unknown control state in AugerController"), 3u);

    moving->Write(true);
    State(0);
    Set("Config_AugerLoopMode", 3);
    EXPECT_EQ(Get<int>("AugerMode"), 3);
    log.Clear();
    State(1);
    Second(3);
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Lines("Unknown mode in Auger Controller"), 4u); // the entry and three samples
}

TEST_F(Auger, UnloadEndsAtTheSpeedLimitAndStillBooksItsTime)
{
    Set("Operation_GranularUnloadPercent", 70);
    Make();
    State(10);
    EXPECT_EQ(Forward(), 70);
    EXPECT_TRUE(Get<bool>("GranularUnloadState"));
    clock.Advance(3000);
    Set("FunctionSpeedLimit", true);
    EXPECT_EQ(Get<int>("AugerControlState"), 0);
    EXPECT_EQ(Forward(), 0);
    EXPECT_FALSE(Get<bool>("GranularUnloadState"));
    CoreData::DataLoggingSystemState record;
    auger->FillRecord(record);
    EXPECT_DOUBLE_EQ(Seconds(record.delta_granular_unload_time_ts), 3.0);

    // Unloading in reverse.
    Set("FunctionSpeedLimit", false);
    Set("Config_CalibUnloadAuger", 1);
    State(10);
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Reverse(), 70);
}

TEST_F(Auger, CalibrationCountsTurnsAndPublishesTheKilograms)
{
    Set("AugerDisplacementPercent", 80);
    Make();
    Feedback(0);
    State(11);
    EXPECT_EQ(Forward(), 80);
    for (int i = 0; i < 4; ++i) {
        clock.Advance(250);
        Feedback(25); // half a turn
    }
    clock.Advance(500);
    EXPECT_DOUBLE_EQ(Get<double>("AugerDisplacementTurns"), 2.0); // published every 500 ms
    Feedback(50);
    State(0);
    EXPECT_DOUBLE_EQ(Get<double>("AugerDisplacementTurns"), 3.0);
    EXPECT_DOUBLE_EQ(Get<double>("GranularAutoVerifyDisplacement"), 1.5);
    // Writing 0 restarts the count; another value is ignored.
    Set("AugerDisplacementTurns", 5.0);
    State(11);
    clock.Advance(500);
    EXPECT_DOUBLE_EQ(Get<double>("AugerDisplacementTurns"), 3.0);
    Set("AugerDisplacementTurns", 0.0);
    clock.Advance(500);
    EXPECT_DOUBLE_EQ(Get<double>("AugerDisplacementTurns"), 0.0);
}

TEST_F(Auger, DisabledOutputsPassTheirChainsThrough)
{
    Set("XMLConfig_GranularEnabled", false);
    Set("XMLConfig_AugerReverseEnabled", false);
    Make();
    auto forwardIn = CoreData::LocalFactory::GetDatum<int>("AugerForwardChainIn", false);
    auto reverseIn = CoreData::LocalFactory::GetDatum<int>("AugerReverseChainIn", false);
    auto chainOut = CoreData::LocalFactory::GetDatum<Sample>("GranularFeedbackChainOut", false);
    forwardIn->Write(35);
    reverseIn->Write(15);
    EXPECT_EQ(Forward(), 35);
    EXPECT_EQ(Reverse(), 15);
    EXPECT_FALSE(Get<bool>("AugerOnState"));
    Feedback(65530);
    Feedback(10); // across the counter's wrap
    EXPECT_EQ(chainOut->Read().value, 10);

    // Auxiliary power takes the outputs over.
    Set("Config_AuxiliaryPowerEnabled", true);
    Set("AuxiliaryPowerActive", true);
    State(3);
    EXPECT_EQ(Forward(), 100);
    EXPECT_EQ(Reverse(), 0);
}

// Auxiliary power drives the forward output in state 12, granular spreading or not.
TEST_F(Auger, AuxiliaryPowerRampsTheAugerInStateTwelve)
{
    Set("XMLConfig_GranularEnabled", false);
    Set("Config_AuxiliaryPowerEnabled", true);
    Set("AuxiliaryPowerActive", true);
    Set("AuxiliaryPowerSet_percent", 60);
    Set("Config_AuxiliaryPowerRampTime_s", 1);
    Make();
    AuxiliaryPower aux(CoreData::TimerFactory::Make(1000, true));
    State(12);
    clock.Advance(300);
    EXPECT_EQ(Forward(), 30);
    clock.Advance(300);
    EXPECT_EQ(Forward(), 60);
    EXPECT_TRUE(Get<bool>("AuxPowerOutputActive"));
    clock.Advance(400);
    EXPECT_EQ(Get<int>("AugerForwardDisplayDC"), 60);
    State(0);
    EXPECT_EQ(Forward(), 0);
    EXPECT_FALSE(Get<bool>("AuxPowerOutputActive"));
}

TEST_F(Auger, ALockedSpreaderAndOutputsOffStopEverything)
{
    Manual(40);
    Make();
    State(1);
    EXPECT_EQ(Forward(), 40);
    Set("SpreaderLocked", true);
    EXPECT_EQ(Forward(), 0);
    EXPECT_FALSE(Get<bool>("AugerOnState"));
    Set("SpreaderLocked", false);
    clock.Advance(1000);
    EXPECT_EQ(Get<int>("AugerForwardDisplayDC"), 40);
    auger->OutputsOff();
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Get<int>("AugerForwardDisplayDC"), 0);
    EXPECT_DOUBLE_EQ(Get<double>("AugerSpeed_rpm"), 0.0);
}

TEST_F(Auger, TheTowPloughInstanceRunsOnItsOwnItemsAndNeverReverses)
{
    moving->Write(true);
    Set("Config_TP_AugerPulsesPerRevolution", 50);
    Set("Config_TP_AugerFwdMaximumRPM", 500);
    Set("XMLConfig_TP_GranularEnabled", true);
    Set("Config_AugerLoopMode", 1);
    auto tpDisplacement = CoreData::LocalFactory::GetDatum<double>("TP_AugerDisplacement_kg_rev", false);
    tpDisplacement->Write(0.5);
    auto tpForward = CoreData::LocalFactory::GetDatum<int>("TP_AugerForwardOutputDC", false);
    Make(AugerController::TowPlowIndex);
    Set("AugerReverse", true); // the main auger's: no effect
    Set("TP_AugerControlState", 1);
    Second();
    EXPECT_EQ(tpForward->Read(), 48);
    EXPECT_EQ(Forward(), 0);
    EXPECT_EQ(Get<int>("TP_AugerMode"), 1);
    EXPECT_FALSE(directionTimer->IsEnabled());
}

// --- Totals ----------------------------------------------------------------------------------

class AugerTotals : public Auger {
protected:
    // Closed loop at 36 km/h (3 or 4 counts every 100 ms) with the plant at 200
    // counts per second; `atFiveSeconds` runs at 5 s.
    CoreData::DataLoggingSystemState Run(const std::function<void()>& atFiveSeconds)
    {
        moving->Write(true);
        Make();
        AttachFixedPlant(200.0);
        plant->Sample();
        State(1);
        const int pattern[] = {3, 4, 4, 3, 4};
        for (int tick = 0; tick < 100; ++tick) {
            clock.Advance(100);
            SpeedCounts(pattern[tick % 5]);
            if (tick == 49 && atFiveSeconds)
                atFiveSeconds();
        }
        CoreData::DataLoggingSystemState record;
        auger->FillRecord(record);
        return record;
    }
};

struct Usage {
    double km;
    double kg;
    double closedSeconds;
};

void ExpectBlocks(const CoreData::DataLoggingFeedbackTotals& distance, const CoreData::DataLoggingModeTotals& usage,
                  const Usage& expected)
{
    EXPECT_NEAR(distance.feedback_quantity, expected.km, 1e-9);
    EXPECT_NEAR(usage.speed_quantity, expected.kg, 1e-9);
    EXPECT_NEAR(Seconds(usage.closed_loop_time_ts), expected.closedSeconds, 1e-9);
    EXPECT_DOUBLE_EQ(Seconds(usage.open_loop_time_ts), 0.0);
    EXPECT_DOUBLE_EQ(Seconds(usage.manual_time_ts), 0.0);
}

TEST_F(AugerTotals, TenSecondsOfClosedLoop)
{
    const auto record = Run(nullptr);
    ExpectBlocks(record.delta_granular_feedback, record.delta_granular_modes, {0.1, 20.0, 10.0});
    ExpectBlocks(record.delta_granular_direct_feedback, record.delta_granular_direct_modes, {0, 0, 0});
    // Nothing since: all zero.
    CoreData::DataLoggingSystemState second;
    auger->FillRecord(second);
    EXPECT_EQ(second, CoreData::DataLoggingSystemState{});
}

TEST_F(AugerTotals, DirectLiquidFromFiveSecondsGoesToItsOwnBlocks)
{
    const auto record = Run([this] { Set("DirectOn", true); });
    ExpectBlocks(record.delta_granular_feedback, record.delta_granular_modes, {0.05, 10.0, 5.0});
    ExpectBlocks(record.delta_granular_direct_feedback, record.delta_granular_direct_modes, {0.05, 10.0, 5.0});
}

TEST_F(AugerTotals, BlockByPrewetDirectAndSprayBar)
{
    struct Row {
        bool prewet, direct, sprayBar;
        int block; // 0 granular, 1 prewetted, 2 with direct, 3 both
    };
    for (const Row& row : {Row{false, false, false, 0}, Row{true, false, true, 0}, Row{true, false, false, 1},
                           Row{false, true, false, 2}, Row{true, true, true, 3}}) {
        SCOPED_TRACE(row.block);
        auger.reset();
        Set("PrewetSwitchOn", row.prewet);
        Set("DirectOn", row.direct);
        Set("SprayBarActive", row.sprayBar);
        const auto record = Run(nullptr);
        const CoreData::DataLoggingModeTotals* usage[] = {&record.delta_granular_modes, &record.delta_granular_prewet_modes,
                                                          &record.delta_granular_direct_modes,
                                                          &record.delta_granular_prewet_direct_modes};
        for (int block = 0; block < 4; ++block)
            EXPECT_NEAR(usage[block]->speed_quantity, block == row.block ? 20.0 : 0.0, 1e-9) << block;
    }
}

// In open loop nothing is counted: the distance times the set rate is booked, and
// only while its data logging is on and the loop is not open because the feedback
// failed (10 s at 36 km/h and 200 kg/km: 20 kg).
TEST_F(AugerTotals, OpenLoopBooksTheRateOverTheDistanceOnlyWhileLogged)
{
    struct Row {
        const char* name;
        int loopMode;
        bool logging;
        bool feedbackLostAtFiveSeconds;
        double kg;
        double openSeconds;
    };
    for (const Row& row : {Row{"open, logged", 1, true, false, 20.0, 10.0}, Row{"open, not logged", 1, false, false, 0.0, 10.0},
                           // The first 5 s in closed loop book the plant's 10 kg.
                           Row{"opened by a lost feedback", 0, true, true, 10.0, 5.0}}) {
        SCOPED_TRACE(row.name);
        auger.reset();
        Set("Config_AugerLoopMode", row.loopMode);
        Set("Config_GranularOpenLoopDataLogging", row.logging);
        const auto record = Run([&] {
            if (row.feedbackLostAtFiveSeconds)
                Set("AugDefaultOpen", true);
        });
        EXPECT_NEAR(record.delta_granular_modes.speed_quantity, row.kg, 1e-9);
        EXPECT_NEAR(Seconds(record.delta_granular_modes.open_loop_time_ts), row.openSeconds, 1e-9);
    }
}

TEST_F(AugerTotals, AWarningUnderWarnWithoutTotalsBooksNothing)
{
    Set("LowMaterialAction", 2);
    Set("LowMaterialWarning", true);
    const auto record = Run(nullptr);
    EXPECT_EQ(record, CoreData::DataLoggingSystemState{});
}

TEST_F(AugerTotals, TheLowMaterialWatchRunsWhileTheAugerSpreads)
{
    lowMaterialSensor->Write(true);
    Run(nullptr);
    EXPECT_TRUE(Get<bool>("LowMaterialWarning")); // set 5 s after the auger started
    State(0);
    EXPECT_FALSE(Get<bool>("LowMaterialWarning"));
}

// --- Diagnostic log -------------------------------------------------------------------------

TEST_F(Auger, DiagnosticRowsFollowTheLogFormat)
{
    coredata::test::TempDir root;
    ASSERT_EQ(std::system(("mkdir -p " + root.Path() + "/8350/Logs").c_str()), 0);
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);
    clock.Advance(1234567);
    Make();
    State(2); // a fixed duty: the percentage is left alone
    feedback->Write(Sample{497, timespec{11, 905000000}});
    cooked->Write(Sample{36, timespec{12, 5000000}});
    jumpStart->Write(Sample{36, timespec{12, 5000000}});
    percentage->Write(48.08);
    Set("AugDebugFlag", true);
    feedback->Write(Sample{517, timespec{12, 5000000}}); // 20 counts in 100 ms: 240 RPM
    Set("GranularSet_percent", 1); // one more step
    Set("AugDebugFlag", false);
    Set("GranularSet_percent", 2); // closed: no row
    unsetenv("COREDATA_ROOT");
    EXPECT_EQ(coredata::test::ReadFile(root.Path() + "/8350/Logs/AugDiag"),
              "Auger,Current Time (sec),CurrentTime (msec),Set Rate,Feedback Counts,Fdbk Time (sec),Fdbk Time (msec),"
              "iRPM,Avg RPM,JS Counts,JS Time (sec),JS Time (msec),Actual Counts,Actual Spd Time (sec),"
              "Actual Spd Time (msec),Duty Cycle %,Spd Q Size\r\n"
              "Auger:,4834,567,200,  517,12,   5,240.00,240.00,   36,12,   5,   36,12,   5,48.08\r\n"
              "Auger:,4834,567,200.00,  517,12,   5,-1.00,240.00,   36,12,   5,   36,12,   5,48.08\r\n");
}

} // namespace
