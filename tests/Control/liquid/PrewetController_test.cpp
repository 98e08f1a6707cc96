/*
 * Tests a PrewetController made by the fixture's MakePrewet, fed and read only through named data
 * items, a cumulative feedback counter, speed counts and a virtual clock. Settings are written
 * with Set either before the controller is made, so its start-up reads them, or afterwards, when
 * the test expects the controller to react to the change at once. Results come back both from item
 * reads and from the controller's own rate, window, countdown and record methods. The comments
 * trace the example truck's numbers through each expectation.
 */
#include "LiquidFixture.h"
#include "support/PlantModel.h"

#include <cmath>
#include <syslog.h>
#include <vector>

// The prewet controller: litres per tonne of the granular set rate, the spray bar's
// litres per kilometre, the mode that follows the auger, the output paths, the
// tank countdown and the totals it reports.
namespace {

using coredata::test::LiquidFixture;
using coredata::test::PlantModel;
using coredata::test::ReadFile;

// S 1000 pulses per km, 200 kg/km of granular, 50 L/t, 100 ml per revolution,
// 20 pulses per revolution, 300 RPM at full duty.
class Prewet : public LiquidFixture {
protected:
    // With these settings, 200 kg/km at 50 L/t is 10 L/km. 100 ml a revolution makes 100
    // revolutions, or 2000 feedback counts at 20 a revolution, per km. So each of the 1000 speed
    // counts per km asks for 2 feedback counts.
    Prewet()
    {
        Set<double>("SpeedoPulsePerDist", 1000.0);
        Set<double>("GranularSet_kg_km", 200.0);
        Set<double>("PrewetSet_L_Tonne", 50.0);
        Set<int>("Config_PrewetPulsesPerRevolution", 20);
        Set<int>("Config_PrewetMaxRPM", 300);
        Set<bool>("XMLConfig_PrewetEnabled", true);
        displacement->Write(100.0);
    }

    // The counter is cumulative, so each call writes the running total stamped at the clock's
    // time, and the controller works from the step between frames. The chain test below reads
    // these totals modulo 65536.
    void Feedback(int counts)
    {
        feedbackCounter += counts;
        feedback->Write(Stamped(feedbackCounter));
    }

    std::shared_ptr<CoreData::LocalDatum<double>> displacement = Local<double>("PrewetDisplacement_ml_rev");
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback = Local<Sample>("PrewetFeedbackCounts");
    std::shared_ptr<CoreData::LocalDatum<int>> outputDC = Local<int>("PrewetOutputDC");
    std::shared_ptr<CoreData::LocalDatum<double>> percent = Local<double>("PrewetCurrentPercentage");
    // Starts at 0 in every test, since each test gets a fresh fixture.
    int feedbackCounter = 0;
};

TEST_F(Prewet, RatesTargetsAndWindowsOfTheExampleTruck)
{
    PrewetController& controller = MakePrewet();

    // 100 speed counts are 0.1 km: 20 kg of granular at 50 L/t is 1 L, 10 turns, 200 counts.
    EXPECT_DOUBLE_EQ(200.0, controller.ComputeTargetFeedback(100, 50.0));
    // 36 km/h is 10 counts a second: 20 feedback counts a second, one turn, 60 RPM.
    EXPECT_DOUBLE_EQ(20.0, controller.ComputeTargetFeedback(10, 50.0));
    // 60 RPM of 100 ml is 6 L a minute, and 36 km/h is 0.6 km a minute, so 10 L/km. Over 200
    // kg/km, or 0.2 t/km, that gives 50 L/t.
    EXPECT_DOUBLE_EQ(50.0, controller.ActualRate(60.0, 200.0, 36.0, false));
    // 200 counts over 20 pulses a revolution are 10 revolutions of 100 ml.
    EXPECT_DOUBLE_EQ(1.0, controller.Flow().LitresFromCounts(200));

    // 100 ml over 20 pulses is far below 30 fluid ounces a pulse: the large windows.
    EXPECT_EQ(10, controller.WindowSize());
    // The spray bar's average holds twice the window of the other two.
    EXPECT_EQ(10, controller.PrewetRateAverage().Capacity());
    EXPECT_EQ(20, controller.SprayBarRateAverage().Capacity());
    EXPECT_EQ(10, controller.FrequencyAverage().Capacity());

    // The spray bar meters litres per kilometre: 30 L/km over 0.1 km is 3 L, 600 counts.
    Set<double>("SprayBarSet_L_km", 30.0);
    // While the spray bar is active, its L/km set rate decides the target and the 50 L/t passed in
    // no longer does: 30 L/km x 0.1 km x 200 counts a litre is 600.
    Set<bool>("SprayBarActive", true);
    EXPECT_DOUBLE_EQ(600.0, controller.ComputeTargetFeedback(100, 50.0));
    // 180 RPM of 100 ml is 18 L a minute; at 0.6 km a minute that is 30 L/km.
    EXPECT_DOUBLE_EQ(30.0, controller.SprayBarActualRate(180.0, 36.0, 30.0, 10, false));
}

TEST_F(Prewet, MeasuresLitresPerTonneFromThePumpAndTheTruck)
{
    PrewetController& controller = MakePrewet();
    Set<int>("PrewetControlState", ControlState_Spreading);
    // 36 km/h and 60 RPM, a sample every 200 ms.
    for (int i = 0; i < 10; ++i) {
        // Each 200 ms step brings 4 feedback and 2 speed counts, that is 20 and 10 a second. That
        // is one revolution a second, so 60 RPM, 20 Hz and, as above, 50 L/t.
        clock.Advance(200);
        Feedback(4);
        Speed(2);
    }
    EXPECT_NEAR(50.0, Read<double>("PrewetActual_L_Tonne"), 1e-9);
    EXPECT_NEAR(60.0, Read<double>("PrewetSpeed_rpm"), 1e-9);
    EXPECT_NEAR(20.0, Read<double>("PrewetSpeed_Hz"), 1e-9);
    EXPECT_EQ(0.0, controller.PendingLitres());
}

TEST_F(Prewet, GuardsAgainstSettingsNotYetLoaded)
{
    struct Row {
        const char* name;
        double displacement;
        double pulsesPerKm;
    };
    // Each row makes a new controller after writing one setting as zero or negative, and every
    // target, rate and open-loop percentage must then come out 0.
    for (const Row& row : std::vector<Row>{{"displacement 0", 0.0, 1000.0},
                                           {"negative displacement", -5.0, 1000.0},
                                           {"pulses per km 0", 100.0, 0.0}}) {
        SCOPED_TRACE(row.name);
        displacement->Write(row.displacement);
        Set<double>("SpeedoPulsePerDist", row.pulsesPerKm);
        PrewetController& controller = MakePrewet();
        EXPECT_EQ(0.0, controller.ComputeTargetFeedback(100, 50.0));
        EXPECT_EQ(0.0, controller.ActualRate(60.0, 200.0, 36.0, false));
        Set<bool>("SprayBarActive", true);
        EXPECT_EQ(0.0, controller.ComputeTargetFeedback(100, 50.0));
        EXPECT_EQ(0.0, controller.SprayBarActualRate(180.0, 36.0, 30.0, 10, false));
        Set<bool>("SprayBarActive", false);

        // Open loop at speed: 0 % and nothing booked.
        Set<int>("Config_PrewetLoopMode", ExtendedLoopMode_Open);
        Set<bool>("Config_PrewetOpenLoopDataLogging", true);
        Set<bool>("Config_PrewetCountdownEnabled", true);
        Set<bool>("AugerOnState", true);
        Set<int>("PrewetControlState", ControlState_Spreading);
        // Three seconds at 10 speed counts a second, 36 km/h, so the open loop has a speed to work
        // from.
        for (int i = 0; i < 3; ++i) {
            clock.Advance(1000);
            Speed(10);
        }
        EXPECT_EQ(0.0, percent->Read());
        EXPECT_EQ(0.0, controller.PendingLitres());
        // The state, loop mode and auger are put back so the next row's controller starts from off
        // and closed loop.
        Set<int>("PrewetControlState", ControlState_Off);
        Set<int>("Config_PrewetLoopMode", ExtendedLoopMode_Closed);
        Set<bool>("AugerOnState", false);
    }
}

TEST_F(Prewet, ModeFollowsTheAugerUnlessTheSprayBarRuns)
{
    struct Row {
        const char* name;
        ExtendedLoopMode loopMode;
        ExtendedLoopMode augerMode;
        bool sprayBar;
        bool manualActive;
        ExtendedLoopMode expected;
    };
    // Spray bar rows give closed loop whatever the auger's mode. The controller's own manual flag,
    // and its own loop modes other than closed, take precedence over the auger's mode.
    const std::vector<Row> rows = {
        {"auger manual", ExtendedLoopMode_Closed, ExtendedLoopMode_Manual, false, false, ExtendedLoopMode_Manual},
        {"auger open", ExtendedLoopMode_Closed, ExtendedLoopMode_Open, false, false, ExtendedLoopMode_Open},
        {"auger manual, spray bar", ExtendedLoopMode_Closed, ExtendedLoopMode_Manual, true, false,
         ExtendedLoopMode_Closed},
        {"auger open, spray bar", ExtendedLoopMode_Closed, ExtendedLoopMode_Open, true, false,
         ExtendedLoopMode_Closed},
        {"own manual before the auger's open", ExtendedLoopMode_Closed, ExtendedLoopMode_Open, false, true,
         ExtendedLoopMode_Manual},
        {"own on/off", ExtendedLoopMode_OnOff, ExtendedLoopMode_Manual, false, false, ExtendedLoopMode_OnOff},
        {"own open, auger closed", ExtendedLoopMode_Open, ExtendedLoopMode_Closed, false, false,
         ExtendedLoopMode_Open},
    };
    Set<bool>("Config_PrewetManualModeEnabled", true);
    MakePrewet();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Set<bool>("SprayBarActive", row.sprayBar);
        Set<bool>("PrewetManualActive", row.manualActive);
        Set<int>("Config_PrewetLoopMode", row.loopMode);
        Set<int>("AugerMode", row.augerMode);
        EXPECT_EQ(row.expected, Read<int>("PrewetMode"));
        // Both modes go back to closed so each row starts from the same modes.
        Set<int>("AugerMode", ExtendedLoopMode_Closed);
        Set<int>("Config_PrewetLoopMode", ExtendedLoopMode_Closed);
    }
}

TEST_F(Prewet, OnOffModeDrivesFullDutyAtTheNextOutputTick)
{
    MakePrewet();
    Set<bool>("AugerOnState", true);
    Set<int>("Config_PrewetLoopMode", ExtendedLoopMode_OnOff);
    Set<int>("PrewetControlState", ControlState_Spreading);
    // The percentage is set at once on entering spreading, but the duty cycle item holds 0 until
    // the output interval has elapsed.
    EXPECT_EQ(100.0, percent->Read());
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_TRUE(Read<bool>("PrewetOutputActive"));
    clock.Advance(LiquidFlow::OutputIntervalMs);
    EXPECT_EQ(100, outputDC->Read());
}

TEST_F(Prewet, FixedAndInvalidStatesAndTheOutputChain)
{
    MakePrewet();
    percent->Write(37.0);
    Set<int>("PrewetControlState", ControlState_FixedLow);
    // Fixed low drives duty 1 and leaves the stored percentage as it was.
    EXPECT_EQ(1, outputDC->Read());
    EXPECT_TRUE(Read<bool>("PrewetOutputActive"));
    EXPECT_EQ(37.0, percent->Read());

    // 7 and 13 land in different branches: one is logged as invalid, the other as unknown. The
    // invalid state drops the duty to 0.
    Set<int>("PrewetControlState", 7);
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_TRUE(log.Contains("Invalid control state in PrewetController"));
    Set<int>("PrewetControlState", 13);
    EXPECT_TRUE(log.Contains("Unknown control state in PrewetController"));

    Set<int>("PrewetControlState", ControlState_FixedHigh);
    EXPECT_EQ(100, outputDC->Read());
    // The lock forces 0 over the fixed duty, and releasing it restores 100 without another state
    // change.
    Set<bool>("SpreaderLocked", true);
    EXPECT_EQ(0, outputDC->Read());
    Set<bool>("SpreaderLocked", false);
    EXPECT_EQ(100, outputDC->Read());
    // From a fixed duty into a percentage equal to the current one: it is applied.
    Set<int>("PrewetGenericPercent", 37);
    // The duty moves from 100 to 37 even though the percentage already reads 37.
    Set<int>("PrewetControlState", ControlState_GenericPercent);
    EXPECT_EQ(37, outputDC->Read());

    // Not configured: the duty and the feedback pass down the chains.
    Set<bool>("XMLConfig_PrewetEnabled", false);
    // With prewet not configured, the chain input goes straight to the duty, and feedback steps go
    // down the feedback chain.
    Set<int>("PrewetControlState", ControlState_Off);
    Local<int>("PrewetChainIn")->Write(42);
    EXPECT_EQ(42, outputDC->Read());
    // The first frame is the counter's reference: nothing before it goes on.
    Feedback(65535);
    EXPECT_EQ(0, Local<Sample>("PrewetFeedbackChainOut")->Read().value);
    clock.Advance(100);
    // The totals are 65535, then 65546 read as 10: a forward step of 11 across the wrap.
    Feedback(11); // 65535 to 10: a delta of 11
    EXPECT_EQ(11, Local<Sample>("PrewetFeedbackChainOut")->Read().value);
    clock.Advance(100);
    // 65546 + 65530 is 131076, read as 4, so 6 back, and the chain output stays at 11.
    Feedback(65530); // 10 to 4: a stale frame (a step back within what the pump turns), no step
    EXPECT_EQ(11, Local<Sample>("PrewetFeedbackChainOut")->Read().value);
    clock.Advance(100);
    // A forward step of 40000 adds to 11, giving 40011.
    Feedback(40006); // 10 to 40010: passed on, whatever its size
    EXPECT_EQ(40011, Local<Sample>("PrewetFeedbackChainOut")->Read().value);
    clock.Advance(100);
    // Forward from 40010 to 4 is 65536 - 40010 + 4 = 25530, and 40011 + 25530 = 65541 wraps to 5.
    Feedback(25530); // 40010 to 4, across the wrap: the chain wraps with it
    EXPECT_EQ(5, Local<Sample>("PrewetFeedbackChainOut")->Read().value);
}

TEST_F(Prewet, DivertFollowsReverseOrCrossRightWithTheSwitch)
{
    MakePrewet();
    // Divert needs the prewet switch on together with either auger reverse or the right cross
    // auger; reverse alone gives nothing.
    Set<bool>("AugerReverse", true);
    EXPECT_FALSE(Read<bool>("PrewetDivertState"));
    Set<bool>("PrewetSwitchOn", true);
    EXPECT_TRUE(Read<bool>("PrewetDivertState"));
    Set<bool>("AugerReverse", false);
    EXPECT_FALSE(Read<bool>("PrewetDivertState"));
    Set<bool>("CrossAugerRight", true);
    EXPECT_TRUE(Read<bool>("PrewetDivertState"));
}

TEST_F(Prewet, UnloadEmptiesTheTankInUse)
{
    Set<double>("PrewetLiquidRemaining_L", 120.0);
    Set<double>("DualLiquidRemaining_L", 80.0);
    Set<int>("Operation_PrewetUnloadPercent", 60);
    MakePrewet();
    // Entering unload empties only the prewet tank, the dual tank keeps its 80, and the duty is
    // the configured unload percent.
    Set<int>("PrewetControlState", ControlState_Unload);
    EXPECT_EQ(0.0, Read<double>("PrewetLiquidRemaining_L"));
    EXPECT_EQ(80.0, Read<double>("DualLiquidRemaining_L"));
    EXPECT_EQ(60, outputDC->Read());
    EXPECT_TRUE(Read<bool>("PrewetUnloadState"));

    // Unload ends at the function speed limit.
    Set<bool>("FunctionSpeedLimit", true);
    // The speed limit flag moves the state item itself back to off, which also clears the unload
    // state.
    EXPECT_EQ(ControlState_Off, Read<int>("PrewetControlState"));
    EXPECT_FALSE(Read<bool>("PrewetUnloadState"));
}

TEST_F(Prewet, CountsDownItsOwnOrTheSharedTank)
{
    struct Row {
        const char* name;
        bool dual;
        const char* tank;
        const char* notice;
    };
    // Each row makes a fresh controller over the tank it counts down. The shared tank logs the
    // mutex being taken and freed; the own tank logs only its own notice.
    for (const Row& row : {Row{"own tank", false, "PrewetLiquidRemaining_L", "Regulard liquid countdown prewet"},
                           Row{"shared tank", true, "DualLiquidRemaining_L", "Mutex obtained prewet"}}) {
        SCOPED_TRACE(row.name);
        log.Clear();
        Set<bool>("Config_PrewetCountdownEnabled", true);
        Set<bool>("Config_DualCountdownEnabled", row.dual);
        Set<double>(row.tank, 2.0);
        Set<bool>("AugerOnState", true);
        PrewetController& controller = MakePrewet();
        Set<int>("PrewetControlState", ControlState_Spreading);
        // The pump's first frame, then 700 counts in closed loop: 3.5 litres, over 5 s
        // (the pump turns up to 100 counts a second).
        Feedback(0);
        clock.Advance(5000);
        // 700 counts over 20 a revolution are 35 revolutions of 100 ml, so 3.5 L are held pending
        // until the next second tick.
        Feedback(700);
        EXPECT_DOUBLE_EQ(3.5, controller.PendingLitres());
        // At the tick, 2.0 - 3.5 would fall below 0, so the tank is written 0 and the pending
        // litres are cleared.
        clock.Advance(LiquidFlow::SecondIntervalMs);
        EXPECT_EQ(0.0, Read<double>(row.tank));
        EXPECT_EQ(0.0, controller.PendingLitres());
        EXPECT_TRUE(log.Contains(row.notice));
        EXPECT_EQ(row.dual, log.Contains("Mutex freed prewet"));
        Set<int>("PrewetControlState", ControlState_Off);
    }
}

TEST_F(Prewet, ReportsTheSprayBarAsDirectLiquid)
{
    Set<bool>("AugerOnState", true);
    Set<bool>("Config_PrewetManualModeEnabled", true);
    Set<bool>("PrewetManualActive", true);
    Set<int>("PrewetSet_percent", 40);
    PrewetController& controller = MakePrewet();
    Set<int>("PrewetControlState", ControlState_Spreading);
    clock.Advance(2000);
    Speed(10);

    CoreData::DataLoggingSystemState record;
    controller.FillRecord(record);
    // 2 s of manual spreading with the spray bar off are booked to the prewet modes, none to the
    // direct ones.
    EXPECT_EQ(2, record.delta_prewet_modes.manual_time_ts.tv_sec);
    EXPECT_EQ(0, record.delta_direct_modes.manual_time_ts.tv_sec);

    Set<bool>("SprayBarActive", true);
    // With the spray bar on, the next 3 s go to the direct modes instead, and the prewet-direct
    // record stays at its default.
    clock.Advance(3000);
    Speed(100);
    CoreData::DataLoggingSystemState sprayBar;
    controller.FillRecord(sprayBar);
    EXPECT_EQ(3, sprayBar.delta_direct_modes.manual_time_ts.tv_sec);
    EXPECT_DOUBLE_EQ(0.1, sprayBar.delta_direct_feedback.feedback_quantity);
    EXPECT_EQ(0, sprayBar.delta_prewet_modes.manual_time_ts.tv_sec);
    EXPECT_EQ(CoreData::DataLoggingSystemState{}.delta_prewet_direct_modes, sprayBar.delta_prewet_direct_modes);
}

TEST_F(Prewet, TowPlowInstanceRunsOnItsOwnItems)
{
    Set<bool>("XMLConfig_TP_PrewetEnabled", true);
    Set<int>("Operation_TP_PrewetUnloadPercent", 30);
    // Instance 1 works on the TP_ prefixed items: its unload puts its own 30 % on the TP duty item
    // and leaves the main one at 0.
    MakePrewet(1);
    Set<int>("TP_PrewetControlState", ControlState_Unload);
    EXPECT_EQ(30, Local<int>("TP_PrewetOutputDC")->Read());
    EXPECT_EQ(0, outputDC->Read());
    // The unload state is one item for both instances.
    EXPECT_TRUE(Read<bool>("PrewetUnloadState"));
    // No divert of its own.
    Set<bool>("AugerReverse", true);
    Set<bool>("PrewetSwitchOn", true);
    // Instance 1 leaves the divert unset even with the switch on and the auger reversed.
    EXPECT_FALSE(Read<bool>("PrewetDivertState"));
}

TEST_F(Prewet, WritesItsDiagnosticLogUnderTheRoot)
{
    MakePrewet();
    Set<bool>("PreDebugFlag", true);
    clock.Advance(1000);
    // With the debug flag set, each feedback frame becomes a line in PreDiag under the test root.
    // The clock stood at 3600 s before the 1000 ms advance, hence 3601 s and 3601000 ms.
    Feedback(517);
    Set<bool>("PreDebugFlag", false);
    const std::string text = ReadFile(root.Path() + "//root/PreDiag");
    EXPECT_NE(std::string::npos, text.find("Prewet: Value: 517 tv_sec: 3601 tv_nsec: 0   3601000  "));
}

TEST_F(Prewet, ClosedLoopSettlesAndRestartsFromTheTarget)
{
    // 36 km/h: 1 speed count every 100 ms asks for 2 feedback counts, 1200 a minute,
    // 20 % of the 6000 at full duty; the plant turns out 0.8 of that: 25 %.
    Set<int>("Config_PrewetClosedLoopGain", 150);
    Set<bool>("AugerOnState", true);
    MakePrewet();
    // The plant turns the percentage into feedback at 6000 counts a minute at full output, scaled
    // by 0.8, so the loop must settle near 20 / 0.8 = 25 %.
    PlantModel plant(clock, percent, feedback, 6000.0, 0.8);
    Set<int>("PrewetControlState", ControlState_Spreading);
    for (int i = 0; i < 600; ++i) {
        clock.Advance(100);
        plant.Sample();
        Speed(1);
    }
    // After 60 s to settle, 10 s at 2 target counts per 100 ms should deliver about 200 counts.
    const double before = plant.Total();
    for (int i = 0; i < 100; ++i) {
        clock.Advance(100);
        plant.Sample();
        Speed(1);
    }
    EXPECT_NEAR(200.0, plant.Total() - before, 6.0);
    EXPECT_NEAR(25.0, percent->Read(), 1.5);

    // Back into spreading the loop restarts from the target alone: 20 %.
    Set<int>("PrewetControlState", ControlState_Off);
    Set<int>("PrewetControlState", ControlState_Spreading);
    clock.Advance(100);
    Speed(1);
    EXPECT_NEAR(20.0, percent->Read(), 1e-9);
}

} // namespace
