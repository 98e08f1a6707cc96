#include "LiquidFixture.h"
#include "support/PlantModel.h"

#include <cmath>
#include <string>
#include <vector>

// The direct controller: litres per lane-kilometre times the active lanes, the
// boom valves and their hysteresis, the output paths, the countdown and the totals.
namespace {

using coredata::test::LiquidFixture;
using coredata::test::PlantModel;
using coredata::test::ReadFile;

// S 1000 pulses per km, 100 L per lane-km, 20 pulses and 250 ml per revolution,
// 600 RPM at full duty, all three lanes switched one by one.
class Direct : public LiquidFixture {
protected:
    Direct()
    {
        Set<double>("SpeedoPulsePerDist", 1000.0);
        Set<double>("DirectSet_L_km", 100.0);
        Set<int>("Config_DirectPulsesPerRevolution", 20);
        Set<int>("Config_DirectMaxRPM", 600);
        Set<bool>("XMLConfig_DirectEnabled", true);
        Set<bool>("XMLConfig_DirectMultiLaneEnabled", true);
        for (const char* lane : {"DirectLeftLaneActive", "DirectCenterLaneActive", "DirectRightLaneActive"})
            Set<bool>(lane, true);
        displacement->Write(250.0);
    }

    // The controller takes its first feedback sample as the counter's reference:
    // one is written at once, so that every later sample counts.
    DirectController& Make(int index = 0)
    {
        DirectController& controller = MakeDirect(index);
        Feedback(0);
        return controller;
    }

    void Feedback(int counts)
    {
        feedbackCounter += counts;
        feedback->Write(Stamped(feedbackCounter));
    }

    // Left, center, right low, then left, center, right high.
    std::vector<bool> Valves()
    {
        std::vector<bool> valves;
        for (const char* valve : {"AntiIceLeftLow", "AntiIceCenterLow", "AntiIceRightLow", "DirectLeftHigh",
                                  "DirectCenterHigh", "DirectRightHigh"})
            valves.push_back(Local<bool>(valve)->Read());
        return valves;
    }

    std::shared_ptr<CoreData::LocalDatum<double>> displacement = Local<double>("DirectDisplacement_ml_rev");
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback = Local<Sample>("AntiIceFeedbackCounts");
    std::shared_ptr<CoreData::LocalDatum<int>> outputDC = Local<int>("AntiIceOutputDC");
    std::shared_ptr<CoreData::LocalDatum<double>> percent = Local<double>("DirectCurrentPercentage");
    int feedbackCounter = 0;
};

TEST_F(Direct, TargetsLitresAndRatesOfTheExampleTruck)
{
    DirectController& controller = Make();
    EXPECT_EQ(3u, controller.ActiveLaneCount());
    // 100 counts are 0.1 km: 10 L per lane, 30 L on three lanes, 120 turns, 2400 counts.
    EXPECT_DOUBLE_EQ(2400.0, controller.ComputeTargetFeedback(100, 100.0));
    EXPECT_DOUBLE_EQ(30.0, controller.Flow().LitresFromCounts(2400));
    // 120 RPM of 250 ml is 1800 L/h; at 30 km/h 60 L/km, 20 on each of three lanes.
    EXPECT_DOUBLE_EQ(20.0, controller.ActualRate(false, 120.0, 30.0));
}

TEST_F(Direct, BoomStagesRiseAtTheThresholdsAndFallWithHysteresis)
{
    // At 60 km/h with S 3600 the flow in litres per minute equals the set rate.
    Set<double>("SpeedoPulsePerDist", 3600.0);
    Set<double>("Config_Direct_HiBoomRate_LPM", 20.0);
    Set<double>("Config_Direct_HiLoBoomRate_LPM", 40.0);
    DirectController& controller = Make();
    clock.Advance(1000);
    Speed(60);

    struct Step {
        double flow;
        int stage;
    };
    for (const Step& step : std::vector<Step>{
             {19.9, 0}, {20.0, 1}, {40.0, 2}, {32.5, 2}, {32.3, 1}, {12.5, 1}, {12.3, 0}}) {
        SCOPED_TRACE(step.flow);
        EXPECT_EQ(step.stage, controller.SelectBoomStage(step.flow, Ms(1000)));
    }
    // No speed interval: the stage stays.
    EXPECT_EQ(0, controller.SelectBoomStage(50.0, Ms(0)));
}

TEST_F(Direct, LanesAndBooms)
{
    Set<bool>("XMLConfig_DirectDualBoomEnabled", true);
    Set<bool>("DirectCenterLaneActive", false);
    Make();
    percent->Write(37.0);

    // State 2 opens both booms of the active lanes at duty 1.
    Set<int>("DirectControlState", ControlState_FixedLow);
    EXPECT_EQ(1, outputDC->Read());
    EXPECT_EQ((std::vector<bool>{true, false, true, true, false, true}), Valves());
    EXPECT_EQ(37.0, percent->Read());

    // Multi-lane off: the center lane only, whatever the lane items say.
    Set<bool>("XMLConfig_DirectMultiLaneEnabled", false);
    Set<int>("DirectControlState", ControlState_FixedHigh);
    EXPECT_EQ(100, outputDC->Read());
    EXPECT_EQ((std::vector<bool>{false, true, false, false, true, false}), Valves());
    EXPECT_EQ(1u, direct->ActiveLaneCount());

    // Without dual boom only the low valves are used.
    Set<bool>("XMLConfig_DirectDualBoomEnabled", false);
    Set<int>("DirectControlState", ControlState_FixedLow);
    EXPECT_EQ((std::vector<bool>{false, true, false, false, false, false}), Valves());

    // A locked spreader stops the pump and closes every valve.
    Set<bool>("SpreaderLocked", true);
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_FALSE(Read<bool>("DirectOutputActive"));
    EXPECT_EQ(std::vector<bool>(6, false), Valves());
}

TEST_F(Direct, NoLaneActiveStopsThePumpAndBooksNothing)
{
    for (const char* lane : {"DirectLeftLaneActive", "DirectCenterLaneActive", "DirectRightLaneActive"})
        Set<bool>(lane, false);
    Set<bool>("Config_DirectCountdownEnabled", true);
    DirectController& controller = Make();
    Set<int>("DirectControlState", ControlState_Spreading);
    // The pump still turns (120 RPM) while the truck drives at 36 km/h.
    for (int i = 0; i < 5; ++i) {
        clock.Advance(1000);
        Feedback(40);
        Speed(10);
    }
    EXPECT_EQ(0.0, percent->Read());
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_EQ(std::vector<bool>(6, false), Valves());
    EXPECT_EQ(0.0, controller.PendingLitres());
    const double actual = Read<double>("DirectActual_L_km");
    EXPECT_TRUE(std::isfinite(actual));
    EXPECT_EQ(0.0, actual);

    CoreData::DataLoggingSystemState record;
    controller.FillRecord(record);
    EXPECT_EQ(0.0, record.delta_direct_modes.speed_quantity);
    EXPECT_EQ(0.0, record.delta_direct_feedback.feedback_quantity);
}

TEST_F(Direct, GuardsAgainstADisplacementNotYetLoaded)
{
    displacement->Write(0.0);
    Set<bool>("Config_DirectCountdownEnabled", true);
    Set<bool>("Config_DirectOpenLoopDataLogging", true);
    DirectController& controller = Make();
    EXPECT_EQ(0.0, controller.ComputeTargetFeedback(100, 100.0));
    EXPECT_EQ(0.0, controller.ActualRate(false, 120.0, 30.0));
    Set<int>("Config_DirectLoopMode", ExtendedLoopMode_Open);
    Set<int>("DirectControlState", ControlState_Spreading);
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1000);
        Feedback(40);
        Speed(10);
    }
    EXPECT_EQ(0.0, percent->Read());
    EXPECT_EQ(0.0, controller.PendingLitres());
    EXPECT_EQ(0.0, Read<double>("DirectActual_L_km"));
}

TEST_F(Direct, CountersWrapAtSixteenBits)
{
    Set<bool>("XMLConfig_DirectMultiLaneEnabled", false);
    Set<bool>("Config_DirectCountdownEnabled", true);
    SpeedCounterAt(65535);
    feedbackCounter = 65535;
    DirectController& controller = Make();
    Set<int>("DirectControlState", ControlState_Spreading);
    clock.Advance(1000);
    Feedback(10); // 65535 to 9
    Speed(10);
    // 10 counts of 250 ml at 20 pulses a turn; 10 speed counts are 0.01 km.
    EXPECT_DOUBLE_EQ(0.125, controller.PendingLitres());
    CoreData::DataLoggingSystemState record;
    controller.FillRecord(record);
    EXPECT_DOUBLE_EQ(0.125, record.delta_direct_modes.speed_quantity);
    EXPECT_DOUBLE_EQ(0.01, record.delta_direct_feedback.feedback_quantity);
}

TEST_F(Direct, BooksIntoTheBlockOfWhatElseIsSpread)
{
    Set<bool>("GranularOn", true);
    Set<bool>("PrewetSwitchOn", true);
    DirectController& controller = Make();
    Set<int>("DirectControlState", ControlState_Spreading);
    clock.Advance(1000);
    Feedback(80); // 1 L
    Speed(10);
    Set<bool>("PrewetSwitchOn", false);
    clock.Advance(2000);
    Feedback(160);
    Speed(20);

    CoreData::DataLoggingSystemState record;
    controller.FillRecord(record);
    EXPECT_DOUBLE_EQ(1.0, record.delta_direct_granular_prewet_modes.speed_quantity);
    EXPECT_EQ(1, record.delta_direct_granular_prewet_modes.closed_loop_time_ts.tv_sec);
    EXPECT_DOUBLE_EQ(2.0, record.delta_direct_granular_modes.speed_quantity);
    EXPECT_EQ(2, record.delta_direct_granular_modes.closed_loop_time_ts.tv_sec);
    EXPECT_EQ(0.0, record.delta_direct_modes.speed_quantity);

    // With the spray bar active and enabled the prewet reports; the totals are lost.
    Set<bool>("SprayBarActive", true);
    Set<bool>("Config_SprayBarEnabled", true);
    clock.Advance(1000);
    Feedback(80);
    Speed(10);
    CoreData::DataLoggingSystemState skipped;
    controller.FillRecord(skipped);
    EXPECT_EQ(CoreData::DataLoggingSystemState{}, skipped);
}

TEST_F(Direct, CalibrationCountsTurnsAndLitres)
{
    Set<int>("Config_DirectPulsesPerRevolution", 100);
    Set<int>("DirectDisplacementPercent", 40);
    Make();
    Set<int>("DirectControlState", ControlState_Calibration);
    EXPECT_EQ(40, outputDC->Read());
    for (int i = 0; i < 10; ++i) {
        clock.Advance(100);
        Feedback(100);
    }
    Set<int>("DirectControlState", ControlState_Off);
    EXPECT_DOUBLE_EQ(10.0, Read<double>("DirectDisplacementTurns"));
    EXPECT_DOUBLE_EQ(2.5, Read<double>("DirectAutoVerifyDisplacement"));
    Set<double>("DirectDisplacementTurns", 0.0);
    EXPECT_EQ(0.0, direct->Turns());
}

TEST_F(Direct, CountsDownItsOwnTankOrOnlyTheSharedOne)
{
    struct Row {
        const char* name;
        bool own;
        bool dual;
        double own_after;
        double dual_after;
    };
    for (const Row& row : {Row{"own tank", true, false, 0.0, 50.0}, Row{"both enabled", true, true, 5.0, 42.5}}) {
        SCOPED_TRACE(row.name);
        log.Clear();
        Set<bool>("XMLConfig_DirectMultiLaneEnabled", false);
        Set<bool>("Config_DirectCountdownEnabled", row.own);
        Set<bool>("Config_DualCountdownEnabled", row.dual);
        Set<double>("DirectLiquidRemaining_L", 5.0);
        Set<double>("DualLiquidRemaining_L", 50.0);
        DirectController& controller = Make();
        Set<int>("DirectControlState", ControlState_Spreading);
        // 7.5 L over 3 s: a pump of 200 counts a second can turn that out.
        clock.Advance(3000);
        Feedback(600);
        EXPECT_DOUBLE_EQ(7.5, controller.PendingLitres());
        clock.Advance(LiquidFlow::SecondIntervalMs);
        EXPECT_EQ(row.own_after, Read<double>("DirectLiquidRemaining_L"));
        EXPECT_EQ(row.dual_after, Read<double>("DualLiquidRemaining_L"));
        EXPECT_EQ(row.dual, log.Contains("Mutex obtained direct"));
        EXPECT_EQ(row.dual, log.Contains("Mutex freed direct"));
        Set<int>("DirectControlState", ControlState_Off);
    }
}

TEST_F(Direct, UnloadRunsThePumpWithTheValvesClosedAndEmptiesTheTank)
{
    Set<double>("DirectLiquidRemaining_L", 120.0);
    Set<int>("Operation_DirectUnloadPercent", 70);
    Make();
    Set<int>("DirectControlState", ControlState_Unload);
    EXPECT_EQ(70, outputDC->Read());
    EXPECT_EQ(std::vector<bool>(6, false), Valves());
    EXPECT_EQ(0.0, Read<double>("DirectLiquidRemaining_L"));
    EXPECT_TRUE(Read<bool>("DirectUnloadState"));
    clock.Advance(3000);
    Set<int>("DirectControlState", ControlState_Off);
    EXPECT_FALSE(Read<bool>("DirectUnloadState"));
    CoreData::DataLoggingSystemState record;
    direct->FillRecord(record);
    EXPECT_EQ(3, record.delta_direct_unload_time_ts.tv_sec);
}

TEST_F(Direct, TowPlowInstanceRunsOnItsOwnItems)
{
    Set<bool>("TP_DirectOn", true);
    Set<int>("DirectGenericPercent", 55);
    MakeDirect(1);
    Set<int>("TP_DirectControlState", ControlState_FixedHigh);
    EXPECT_EQ(100, Local<int>("TP_DirectOutputDC")->Read());
    EXPECT_EQ(0, outputDC->Read());
    // No generic percentage of its own: state 12 drives 0 %.
    Set<int>("TP_DirectControlState", ControlState_GenericPercent);
    EXPECT_EQ(0, Local<int>("TP_DirectOutputDC")->Read());
    // No debug flag of its own: nothing is logged.
    Set<bool>("DirDebugFlag", true);
    Set<int>("TP_DirectControlState", ControlState_Off);
    EXPECT_FALSE(coredata::test::FileExists(root.Path() + "/root/DirDiag"));
}

TEST_F(Direct, DiagnosticLogHasOneHeaderAndARowPerStep)
{
    Make();
    Set<bool>("DirDebugFlag", true);
    Set<bool>("DirDebugFlag", true);
    clock.Advance(1000);
    Feedback(40);
    Set<bool>("DirDebugFlag", false);
    const std::string text = ReadFile(root.Path() + "/root/DirDiag");
    const std::string header = "Direct: Current Time (sec)  CurrentTime (msec)  Set Rate";
    EXPECT_EQ(0u, text.find(header));
    EXPECT_EQ(text.find(header), text.rfind(header));
    EXPECT_NE(std::string::npos, text.find("Fdbk Size  Spd Q Size\r\nDirect: 3601    0  100     40  3601     0  "));
}

TEST_F(Direct, ClosedLoopSettlesAndResumesFromItsLastLevel)
{
    // One lane at 36 km/h: 1 speed count every 100 ms asks for 8 feedback counts,
    // 4800 a minute, 40 % of the 12000 at full duty; the plant turns out 0.8: 50 %.
    Set<bool>("XMLConfig_DirectMultiLaneEnabled", false);
    Set<int>("Config_DirectClosedLoopGain", 150);
    Make();
    PlantModel plant(clock, percent, feedback, 12000.0, 0.8);
    Set<int>("DirectControlState", ControlState_Spreading);
    for (int i = 0; i < 600; ++i) {
        clock.Advance(100);
        plant.Sample();
        Speed(1);
    }
    const double before = plant.Total();
    for (int i = 0; i < 100; ++i) {
        clock.Advance(100);
        plant.Sample();
        Speed(1);
    }
    EXPECT_NEAR(800.0, plant.Total() - before, 16.0);
    EXPECT_NEAR(50.0, percent->Read(), 2.0);
    EXPECT_NEAR(100.0, Read<double>("DirectActual_L_km"), 5.0);

    // Off and on again: no restart from the target (40 %), the loop goes on near 50 %.
    Set<int>("DirectControlState", ControlState_Off);
    Set<int>("DirectControlState", ControlState_Spreading);
    clock.Advance(100);
    plant.Sample();
    Speed(1);
    EXPECT_NEAR(50.0, percent->Read(), 5.0);
}

} // namespace
