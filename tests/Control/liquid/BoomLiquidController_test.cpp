/*
 * Tests for the boom liquid controller. Each BoomTest runs once for the dust kind and once for the
 * herbicide kind through the instantiation at the end, and reaches the kind's items through
 * kind.Item and its other members. The TEST_F cases instead build both booms together, and in two
 * cases add the direct controller or the liquid manager. A test first writes settings, then calls
 * Make or MakeBoom, sets a control state, and then alternates clock.Advance with feedback and
 * speed samples. Its checks read the published items, the output duty, the lane valves and the
 * Report record. Timed outputs, such as the once-a-second values, appear only after the fake clock
 * has been advanced past their interval.
 */
#include "BoomFixture.h"
#include "Control/liquid/LiquidManager.h"
#include "support/PlantModel.h"

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The dust-control and herbicide controllers: one boom of three sections, a rate
// per area of road, the service states, the output and feedback chains, the
// totals and the diagnostic log they share with the direct controller.
namespace {

using coredata::test::BoomFixture;
using coredata::test::BoomKind;
using coredata::test::BoomTest;
using coredata::test::DustKind;
using coredata::test::HerbicideKind;
using coredata::test::PlantModel;
using coredata::test::ReadFile;

// Splits the diagnostic file at every "\r\n" and drops the separators, so the lines can be
// compared exactly.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass cuts out the piece up to the next separator, then moves start two bytes past it;
    // the loop ends when no separator is left.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // start reaches the end of the text only if the last line also ends in "\r\n"; a trailing
    // unterminated line fails here. An empty text yields no lines and passes. EXPECT rather than
    // ASSERT so the lines are still returned.
    EXPECT_EQ(text.size(), start) << "a line without its \\r\\n";
    return lines;
}

// Builds the expected first line of a diagnostic log, column names separated by two spaces, behind
// the prefix that tells one writer's lines from another's in the shared file.
std::string Header(const std::string& prefix)
{
    return prefix + "Current Time (sec)  CurrentTime (msec)  Set Rate  Feedback Counts  Fdbk Time (sec)  "
                    "Fdbk Time (msec)  iRPM  Avg RPM  Actual Counts  Actual Spd Time (sec)  Actual Spd Time (msec)  "
                    "Duty Cycle %  Fdbk Size  Spd Q Size";
}

// --- The arithmetic of both --------------------------------------------------------

TEST_F(BoomFixture, TargetsLitresAndRatesOfTheExampleBoom)
{
    // Both kinds are configured before either boom is made, so the two controllers live side by
    // side in one fixture.
    Configure(DustKind);
    Configure(HerbicideKind);
    BoomLiquidController& dustControl = MakeBoom(DustKind);
    BoomLiquidController& herbicides = MakeBoom(HerbicideKind);
    // Width is in centimetres: three sections of the default width give 300.
    EXPECT_DOUBLE_EQ(300.0, dustControl.ActiveWidth());

    // 50 pulses are 50 m, times 3 m: 150 m². At 1 L/m² 150 L, 150 turns.
    EXPECT_DOUBLE_EQ(15000.0, dustControl.ComputeTargetFeedback(50, 1.0));
    // 100 counts are one turn of 1 L, so 15000 counts convert back to the 150 L.
    EXPECT_DOUBLE_EQ(150.0, dustControl.Flow().LitresFromCounts(15000));
    // At 100 L/ha 1.5 L, 1.5 turns.
    EXPECT_DOUBLE_EQ(150.0, herbicides.ComputeTargetFeedback(50, 100.0));
    EXPECT_DOUBLE_EQ(1.5, herbicides.Flow().LitresFromCounts(150));

    // 600 turns of 1 L a minute over 10 km/h times 3 m (500 m² a minute).
    EXPECT_DOUBLE_EQ(1.2, dustControl.ActualRate(600.0, 10.0));
    // The same 1.2 L/m² read in the herbicide unit: 1.2 × 10000 m² a hectare is 12000 L/ha.
    EXPECT_DOUBLE_EQ(12000.0, herbicides.ActualRate(600.0, 10.0));
}

// Each row breaks a single input of the rate arithmetic and expects zero, not a division by zero
// or a negative value.
TEST_P(BoomTest, NoWidthDisplacementOrSpeedSettingGivesZeroTargetAndRate)
{
    struct Row {
        const char* name;
        const char* setting;
        double value;
    };
    for (const Row& row : {Row{"no width", "LaneActive", 0.0}, Row{"no displacement", "Displacement_0_ml_rev", 0.0},
                           Row{"negative displacement", "Displacement_0_ml_rev", -1000.0},
                           Row{"no speed pulses", "SpeedoPulsePerDist", 0.0}}) {
        SCOPED_TRACE(row.name);
        Configure(kind);
        // Width is zeroed by switching off all three lane items rather than by one setting.
        if (std::string(row.setting) == "LaneActive") {
            for (const char* lane : {"Left", "Center", "Right"})
                Set<bool>(kind.Item(std::string(lane) + "LaneActive"), false);
        } else if (std::string(row.setting) == "SpeedoPulsePerDist") {
            // The speed-pulse setting is global and carries no kind prefix.
            Set<double>(row.setting, row.value);
        } else {
            Set<double>(kind.Item(row.setting, "Config_"), row.value);
        }
        BoomLiquidController& controller = Make();
        EXPECT_EQ(0.0, controller.ComputeTargetFeedback(50, 1.0));
        // ActualRate takes the speed in km/h directly and never uses the pulse setting, so this
        // row checks only the target.
        if (std::string(row.setting) != "SpeedoPulsePerDist") {
            EXPECT_EQ(0.0, controller.ActualRate(600.0, 10.0));
        }
    }
}

// With S 3600, 10 pulses a second are 36000 pulses an hour, which is 10 km/h. 1000 counts a second
// at 100 counts a turn are 10 turns a second, which is 600 RPM.
TEST_P(BoomTest, MeasuresPumpSpeedAndRateAndPublishesThemEachSecond)
{
    // S 3600: one pulse each 100 ms is 10 km/h; 100 counts each 100 ms are 600 RPM.
    Set<double>("SpeedoPulsePerDist", 3600.0);
    Set<int>(kind.Item("GenericPercent"), 60);
    Make();
    State(ControlState_GenericPercent);
    EXPECT_EQ(60, outputDC->Read());
    for (int i = 0; i < 5; ++i) {
        clock.Advance(100);
        Feedback(100);
        Speed(1);
    }
    // After 500 ms nothing has been published yet; the speed items change only once a second.
    EXPECT_EQ(0.0, Read<double>(kind.Item("Speed_Hz")));
    for (int i = 0; i < 5; ++i) {
        clock.Advance(100);
        Feedback(100);
        Speed(1);
    }
    EXPECT_DOUBLE_EQ(1000.0, Read<double>(kind.Item("Speed_Hz")));
    EXPECT_DOUBLE_EQ(600.0, Read<double>(kind.Item("Speed_rpm")));
    // 600 L a minute over 500 m² a minute is 1.2 L/m², compared in the kind's own unit.
    EXPECT_NEAR(1.2 * kind.unitsPerLitreM2, Read<double>(kind.Item("Actual_" + std::string(kind.unit))),
                1e-9 * kind.unitsPerLitreM2);
    EXPECT_EQ(60, Read<int>(kind.Item("DisplayDC")));
}

TEST_P(BoomTest, FullScaleCountsFollowMaximumSpeedAndPulses)
{
    BoomLiquidController& controller = Make();
    // Full scale is the maximum RPM times the pulses per turn in counts a minute: 600 × 100 =
    // 60000, then 300 × 100, then 300 × 20.
    EXPECT_EQ(60000u, controller.MaxCounts());
    Set<int>(kind.Item("MaxRPM", "Config_"), 300);
    EXPECT_EQ(30000u, controller.MaxCounts());
    Set<int>(kind.Item("PulsesPerRevolution", "Config_"), 20);
    EXPECT_EQ(6000u, controller.MaxCounts());
    // Settings out of all reason neither overflow nor turn negative.
    Set<int>(kind.Item("MaxRPM", "Config_"), 2000000000);
    Set<int>(kind.Item("PulsesPerRevolution", "Config_"), 2000000000);
    // The product of two huge settings saturates at the largest 32-bit unsigned value instead of
    // wrapping.
    EXPECT_EQ(4294967295u, controller.MaxCounts());
    Set<int>(kind.Item("MaxRPM", "Config_"), -5);
    // A negative maximum RPM clamps to zero.
    EXPECT_EQ(0u, controller.MaxCounts());
}

// --- Width and lanes -----------------------------------------------------------------

TEST_P(BoomTest, WidthAndLanesFollowTheSelectedSections)
{
    // Left 50 cm and right 150 cm with the centre at its default of 100 cm make every sum in the
    // table distinct.
    Set<double>(kind.Item("LeftBoomWidth_cm", "Config_"), 50.0);
    Set<double>(kind.Item("RightBoomWidth_cm", "Config_"), 150.0);
    BoomLiquidController& controller = Make();
    // A fixed state drives the lane outputs, so Lanes() shows the selection.
    State(ControlState_FixedHigh);

    struct Row {
        bool multiLane;
        std::vector<bool> selected; // left, centre, right
        double width;
        std::vector<bool> lanes;
    };
    // Without multi-lane the centre section alone is used, whatever the selection says. With
    // multi-lane the width is the sum of the selected sections: 50 + 150 = 200, and 100 + 150 =
    // 250.
    const std::vector<Row> rows{
        {false, {true, false, true}, 100.0, {false, true, false}},
        {false, {false, false, false}, 100.0, {false, true, false}},
        {true, {true, false, true}, 200.0, {true, false, true}},
        {true, {false, true, true}, 250.0, {false, true, true}},
        {true, {true, true, true}, 300.0, {true, true, true}},
        {true, {false, false, false}, 0.0, {false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.multiLane << row.selected[0] << row.selected[1] << row.selected[2]);
        Set<bool>(kind.Item("MultiLaneEnabled", "XMLConfig_"), row.multiLane);
        const char* const lanes[] = {"LeftLaneActive", "CenterLaneActive", "RightLaneActive"};
        for (int i = 0; i < 3; ++i)
            Set<bool>(kind.Item(lanes[i]), row.selected[static_cast<std::size_t>(i)]);
        EXPECT_EQ(row.width, controller.ActiveWidth());
        EXPECT_EQ(row.lanes, Lanes());
    }

    // A locked spreader stops the pump and closes every lane.
    Set<bool>(kind.Item("MultiLaneEnabled", "XMLConfig_"), false);
    // The lock applies whatever the state: duty, active flag and lanes all drop.
    Set<bool>("SpreaderLocked", true);
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_FALSE(Read<bool>(kind.Item("OutputActive")));
    EXPECT_EQ(std::vector<bool>(3, false), Lanes());
}

TEST_P(BoomTest, NoSectionSelectedStopsThePumpAndMeasuresNothing)
{
    for (const char* lane : {"LeftLaneActive", "CenterLaneActive", "RightLaneActive"})
        Set<bool>(kind.Item(lane), false);
    // Sets a rate of 1 L/m² in the kind's unit, so a nonzero target would be asked for if any
    // width were left.
    Set<double>(kind.Item("Set_" + std::string(kind.unit)), kind.unitsPerLitreM2);
    Make();
    State(ControlState_Spreading);
    // The pump still turns (600 RPM) while the truck drives at 36 km/h.
    for (int i = 0; i < 20; ++i) {
        clock.Advance(100);
        Feedback(100);
        Speed(1);
    }
    EXPECT_EQ(0.0, percent->Read());
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_EQ(std::vector<bool>(3, false), Lanes());
    // The pump speed is still measured and published even though nothing is spread.
    EXPECT_DOUBLE_EQ(600.0, Read<double>(kind.Item("Speed_rpm")));
    const double actual = Read<double>(kind.Item("Actual_" + std::string(kind.unit)));
    EXPECT_TRUE(std::isfinite(actual));
    // Zero width gives an actual rate of exactly 0, not a division result such as infinity or NaN.
    EXPECT_EQ(0.0, actual);
    const CoreData::DataLoggingSystemState record = Report();
    // The pointer-to-member picks the dust or herbicide block of the record, so one check serves
    // both kinds.
    EXPECT_EQ(0.0, (record.*kind.distance).feedback_quantity);
    EXPECT_EQ(0.0, (record.*kind.usage).speed_quantity);
}

// --- Counters, chains and totals -----------------------------------------------------

TEST_P(BoomTest, CountersWrapAtSixteenBits)
{
    // Both counters start at the top of their 16-bit range, so the first deltas cross the wrap.
    SpeedCounterAt(65535);
    feedbackCounter = 65535;
    Make();
    State(ControlState_Spreading);
    clock.Advance(1000);
    Feedback(10); // 65535 to 9
    Speed(10);    // the same
    // 10 counts of 1000 ml at 100 a turn; 10 speed pulses are 0.01 km.
    const CoreData::DataLoggingSystemState record = Report();
    // 10 counts at 100 a turn of 1000 ml are 0.1 L, booked as the usage block's quantity.
    EXPECT_DOUBLE_EQ(0.1, (record.*kind.usage).speed_quantity);
    // At the default pulse setting 10 speed pulses are 0.01 km, booked in the distance block.
    EXPECT_DOUBLE_EQ(0.01, (record.*kind.distance).feedback_quantity);
}

TEST_P(BoomTest, NotEnabledPassesTheChainedDutyAndForwardsTheFeedback)
{
    // A disabled boom only relays: the duty written on the chain goes to the output, and feedback
    // deltas go out on the chain.
    Set<bool>(kind.Item("Enabled", "XMLConfig_"), false);
    feedbackCounter = 65530;
    BoomLiquidController& controller = Make();
    // chainOut is the datum the controller forwards feedback to when it is disabled.
    const auto chainOut = Local<Sample>(kind.chainOut);

    chainIn->Write(35);
    EXPECT_EQ(35, outputDC->Read());
    // Whatever the state asks for, the chain has the output.
    for (int state : {ControlState_FixedHigh, ControlState_Spreading, ControlState_Off}) {
        State(state);
        EXPECT_EQ(35, outputDC->Read());
        EXPECT_EQ(35, controller.AppliedDuty());
        // Relayed duty never marks the boom's own output as active.
        EXPECT_FALSE(Read<bool>(kind.Item("OutputActive")));
    }
    clock.Advance(1000);
    // The once-a-second display shows 0 because the boom drives nothing of its own.
    EXPECT_EQ(0, Read<int>(kind.Item("DisplayDC")));

    // Feedback deltas add up on the chain, across the wrap of the counter.
    Feedback(16); // 65530 to 10
    Feedback(4);
    EXPECT_EQ(20, chainOut->Read().value);
    // The forwarded sample carries the clock's time after the one-second advance.
    EXPECT_EQ(3601, chainOut->Read().stamp.tv_sec);
}

TEST_P(BoomTest, EnabledForwardsNoFeedbackAndTheTimerRestoresAChainedOverwrite)
{
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Manual);
    Set<int>(kind.Item("Set_percent"), 40);
    Make();
    int forwarded = 0;
    const auto chainOut = Local<Sample>(kind.chainOut);
    // Counts every write to the chain, including writes that do not change the value.
    chainOut->changed = [&forwarded](CoreData::Datum<Sample>&, const Sample&) { ++forwarded; };
    Feedback(25);
    // Enabled, the controller writes the chain exactly once, with a value of 0, instead of passing
    // the feedback on.
    EXPECT_EQ(1, forwarded);
    EXPECT_EQ(0, chainOut->Read().value);

    State(ControlState_Spreading);
    EXPECT_EQ(40, outputDC->Read());
    EXPECT_TRUE(Read<bool>(kind.Item("OutputActive")));
    chainIn->Write(5);
    // A chained write while enabled overwrites the output with 0 and clears OutputActive.
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_FALSE(Read<bool>(kind.Item("OutputActive")));
    clock.Advance(LiquidFlow::OutputIntervalMs);
    // The output timer fires after one interval and writes the manual 40 % back.
    EXPECT_EQ(40, outputDC->Read());
    EXPECT_TRUE(Read<bool>(kind.Item("OutputActive")));
    // The callback captures a local counter, so it is removed before the test ends.
    chainOut->changed = nullptr;
}

TEST_P(BoomTest, ReportsTheClosedLoopTotalsInItsOwnBlocksOnce)
{
    // Half a litre per m² in the kind's unit keeps the loop closed while one second of samples is
    // taken.
    Set<double>(kind.Item("Set_" + std::string(kind.unit)), 0.5 * kind.unitsPerLitreM2);
    Make();
    State(ControlState_Spreading);
    clock.Advance(1000);
    Feedback(1000);
    Speed(10);
    State(ControlState_Off);

    CoreData::DataLoggingSystemState expected;
    (expected.*kind.distance).feedback_quantity = 10 / 1000.0;
    (expected.*kind.usage).speed_quantity = 10.0;
    (expected.*kind.usage).closed_loop_time_ts = timespec{1, 0};
    // 1000 counts are 10 L, 10 pulses are 0.01 km, and one second is booked as closed-loop time;
    // every other field stays zero.
    EXPECT_EQ(expected, Report());
    // A second later, with nothing spread: zeros.
    clock.Advance(1000);
    // Report hands out deltas: once read, the totals start again from zero.
    EXPECT_EQ(CoreData::DataLoggingSystemState{}, Report());
}

TEST_P(BoomTest, TimeInEachModeIsBookedWhileSpreading)
{
    Set<int>(kind.Item("Set_percent"), 30);
    Make();
    State(ControlState_Spreading);
    clock.Advance(2000);
    // Time is booked when a sample arrives or the state changes, under the loop mode in force
    // until then.
    Speed(20); // closed loop, 2 s
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Open);
    clock.Advance(3000);
    Speed(30); // open loop, 3 s
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Manual);
    // Switching to manual applies the manual percentage to the output at once.
    EXPECT_EQ(30, outputDC->Read());
    clock.Advance(4000);
    State(ControlState_Off); // manual, 4 s
    const CoreData::DataLoggingModeTotals modes = Report().*kind.usage;
    EXPECT_EQ(2, modes.closed_loop_time_ts.tv_sec);
    EXPECT_EQ(3, modes.open_loop_time_ts.tv_sec);
    EXPECT_EQ(4, modes.manual_time_ts.tv_sec);
    // Open and manual loop book no material.
    EXPECT_EQ(0.0, modes.speed_quantity);
}

// --- Control states --------------------------------------------------------------------

TEST_P(BoomTest, FixedDutiesKeepTheCurrentPercentage)
{
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Manual);
    Set<int>(kind.Item("Set_percent"), 40);
    Set<int>(kind.Item("GenericPercent"), 40);
    BoomLiquidController& controller = Make();
    State(ControlState_Spreading);
    EXPECT_EQ(40, outputDC->Read());

    struct Row {
        int state;
        int duty;
    };
    // FixedLow drives duty 1 and FixedHigh drives duty 100 with all lanes open, while the stored
    // percentage and the applied duty stay at 40.
    for (const Row& row : {Row{ControlState_FixedLow, 1}, Row{ControlState_FixedHigh, 100}}) {
        SCOPED_TRACE(row.state);
        State(row.state);
        EXPECT_EQ(row.duty, outputDC->Read());
        EXPECT_EQ(std::vector<bool>(3, true), Lanes());
        EXPECT_EQ(40.0, percent->Read());
        EXPECT_EQ(40, controller.AppliedDuty());
    }
    // A free percentage equal to the current one still reaches the output.
    State(ControlState_GenericPercent);
    // The generic state writes its 40 % to the output even though it equals the current value.
    EXPECT_EQ(40, outputDC->Read());
}

TEST_P(BoomTest, UnloadEndsByItselfAtTheSpeedLimit)
{
    Set<int>(kind.Item("UnloadPercent", "Operation_"), 70);
    Make();
    State(ControlState_Unload);
    EXPECT_EQ(70, outputDC->Read());
    // Unloading runs the pump with every lane closed.
    EXPECT_EQ(std::vector<bool>(3, false), Lanes());
    EXPECT_TRUE(Read<bool>(kind.unloadState));
    clock.Advance(2000);
    State(ControlState_Off);
    EXPECT_FALSE(Read<bool>(kind.unloadState));
    // The 2 s between entering and leaving unload are booked as unload time.
    EXPECT_EQ(2, (Report().*kind.unloadTime).tv_sec);

    State(ControlState_Unload);
    clock.Advance(3000);
    Set<bool>("FunctionSpeedLimit", true);
    // The speed limit itself sets the state item back to Off, stops the pump and books the 3 s.
    EXPECT_EQ(ControlState_Off, Read<int>(kind.Item("ControlState")));
    EXPECT_FALSE(Read<bool>(kind.unloadState));
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_EQ(3, (Report().*kind.unloadTime).tv_sec);
}

TEST_P(BoomTest, DisplacementVerificationCountsTurnsAndLitres)
{
    Set<int>(kind.Item("DisplacementPercent"), 40);
    BoomLiquidController& controller = Make();
    State(ControlState_Calibration);
    EXPECT_EQ(40, outputDC->Read());
    // Calibration opens all three lanes at the displacement percentage.
    EXPECT_EQ(std::vector<bool>(3, true), Lanes());
    for (int i = 0; i < 5; ++i) {
        clock.Advance(100);
        Feedback(100);
    }
    // Published every 500 ms in this state.
    EXPECT_DOUBLE_EQ(4.0, Read<double>(kind.Item("DisplacementTurns")));
    for (int i = 0; i < 5; ++i) {
        clock.Advance(100);
        Feedback(100);
    }
    State(ControlState_Off);
    EXPECT_DOUBLE_EQ(10.0, Read<double>(kind.Item("DisplacementTurns")));
    // Ten turns of 1000 ml give 10 L as the verified displacement when the state leaves
    // calibration.
    EXPECT_DOUBLE_EQ(10.0, Read<double>(kind.Item("AutoVerifyDisplacement")));
    EXPECT_EQ(0, outputDC->Read());
    Set<double>(kind.Item("DisplacementTurns"), 0.0);
    // Writing 0 to the turns item resets the controller's own count.
    EXPECT_EQ(0.0, controller.Turns());

    // The speed limit ends it as it ends an unload.
    State(ControlState_Calibration);
    Set<bool>("FunctionSpeedLimit", true);
    EXPECT_EQ(ControlState_Off, Read<int>(kind.Item("ControlState")));
}

TEST_P(BoomTest, InvalidStatesAndModesStopThePumpAndSaySo)
{
    Make();
    struct Row {
        int state;
        std::string message;
    };
    // These state numbers are not valid here: 4 and 9 give one message and 13 and -1 another. Each
    // row expects the pump stopped and its message logged.
    const std::vector<Row> rows{{4, std::string("Invalid control state in ") + kind.className},
                                {9, std::string("Invalid control state in ") + kind.className},
                                {13, std::string("Unknown control state in ") + kind.className},
                                {-1, std::string("Unknown control state in ") + kind.className}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        // Starting each row from FixedHigh makes the drop to duty 0 visible, and clearing the log
        // keeps an earlier row's message from matching.
        State(ControlState_FixedHigh);
        log.Clear();
        State(row.state);
        EXPECT_EQ(0, outputDC->Read());
        EXPECT_EQ(std::vector<bool>(3, false), Lanes());
        EXPECT_TRUE(log.Contains(row.message));
    }

    // On/off is no mode of a rate controller.
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_OnOff);
    log.Clear();
    State(ControlState_Spreading);
    EXPECT_EQ(0, outputDC->Read());
    // The on/off loop mode is refused when spreading starts: the pump stays off and the mode
    // message names the kind.
    EXPECT_TRUE(log.Contains(std::string("Unknown mode in ") + kind.modeName + " Controller"));
}

TEST_P(BoomTest, OpenLoopClearsTheSecondStageErrorBeforeTheModeIsEvaluated)
{
    Make();
    std::vector<std::string> events;
    const auto secondStage = factory.Get<bool>(kind.Item("ExtendedFBErr"));
    const auto mode = factory.Get<int>(kind.Item("Mode"));
    secondStage->Write(true);
    secondStage->changed = [&events](CoreData::Datum<bool>&, const bool& on) {
        events.push_back(on ? "error on" : "error off");
    };
    mode->changed = [&events](CoreData::Datum<int>&, const int& value) {
        events.push_back("mode " + std::to_string(value));
    };
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Open);
    // Switching to open loop clears the second-stage error before the new mode value is written,
    // as the order of the two events shows.
    EXPECT_EQ((std::vector<std::string>{"error off", "mode 1"}), events);

    // Other loop modes leave it.
    secondStage->Write(true);
    events.clear();
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Manual);
    // A switch to manual leaves the error set, and only the mode item changes.
    EXPECT_EQ((std::vector<std::string>{"mode 2"}), events);
    EXPECT_TRUE(secondStage->Read());
    // Both callbacks capture the local list, so they are removed before it goes out of scope.
    secondStage->changed = nullptr;
    mode->changed = nullptr;
}

TEST_P(BoomTest, OutputsOffStopsEverythingButKeepsTheState)
{
    Set<int>(kind.Item("LoopMode", "Config_"), ExtendedLoopMode_Manual);
    Set<int>(kind.Item("Set_percent"), 40);
    BoomLiquidController& controller = Make();
    State(ControlState_Spreading);
    for (int i = 0; i < 10; ++i) {
        clock.Advance(100);
        Feedback(100);
        Speed(1);
    }
    // A second of manual spreading gives nonzero display values, so the zeros below show the
    // effect of OutputsOff.
    EXPECT_EQ(40, Read<int>(kind.Item("DisplayDC")));
    EXPECT_NE(0.0, Read<double>(kind.Item("Speed_rpm")));

    controller.OutputsOff();
    EXPECT_EQ(0, outputDC->Read());
    EXPECT_FALSE(Read<bool>(kind.Item("OutputActive")));
    EXPECT_EQ(std::vector<bool>(3, false), Lanes());
    EXPECT_EQ(0, Read<int>(kind.Item("DisplayDC")));
    for (const char* item : {"Speed_Hz", "Speed_rpm"})
        EXPECT_EQ(0.0, Read<double>(kind.Item(item)));
    EXPECT_EQ(0.0, Read<double>(kind.Item("Actual_" + std::string(kind.unit))));
    // OutputsOff zeroes the outputs and measurements but leaves the control state as it was.
    EXPECT_EQ(ControlState_Spreading, Read<int>(kind.Item("ControlState")));
}

TEST_P(BoomTest, ClosedLoopSettlesOnTheSetRate)
{
    // 36 km/h: one speed pulse each 100 ms; at 0.2 L/m² over 3 m it asks for 60
    // counts, 36000 a minute, 60 % of the 60000 at full duty. The plant turns out
    // 0.8 of that: 75 %.
    Set<int>(kind.Item("ClosedLoopGain", "Config_"), 150);
    Make();
    // The plant model turns the current percentage into feedback counts at 60000 a minute at full
    // duty, scaled by 0.8.
    PlantModel plant(clock, percent, feedback, 60000.0, 0.8);
    Set<double>(kind.Item("Set_" + std::string(kind.unit)), 0.2 * kind.unitsPerLitreM2);
    State(ControlState_Spreading);
    // 600 steps of 100 ms give the loop 60 s to settle before anything is measured.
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
    // 60 counts every 100 ms for 100 steps give 6000 counts; the tolerance allows 2 %.
    EXPECT_NEAR(6000.0, plant.Total() - before, 120.0);
    EXPECT_NEAR(75.0, percent->Read(), 2.0);
    EXPECT_NEAR(0.2 * kind.unitsPerLitreM2, Read<double>(kind.Item("Actual_" + std::string(kind.unit))),
                0.01 * kind.unitsPerLitreM2);
}

// --- Diagnostic log --------------------------------------------------------------------

TEST_P(BoomTest, DiagnosticLogOpensOnlyWhenTheFlagIsSetAndHasOneHeader)
{
    // All three controller kinds write this one file.
    const std::string path = root.Path() + "/root/DirDiag";
    // The flag is already set when the controller is made, yet no file opens: only a later change
    // of the flag opens it.
    Set<bool>(kind.debugFlag, true);
    Set<double>(kind.Item("Set_" + std::string(kind.unit)), 2.5);
    Make();
    clock.Advance(100);
    Feedback(40);
    EXPECT_FALSE(coredata::test::FileExists(path));

    // Off, then on twice: the second true must not write a second header.
    Set<bool>(kind.debugFlag, false);
    Set<bool>(kind.debugFlag, true);
    Set<bool>(kind.debugFlag, true);
    clock.Advance(1000);
    Feedback(40);
    Set<bool>(kind.debugFlag, false);
    // After the flag is cleared, samples no longer reach the file.
    Feedback(40);

    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(Header(kind.rowPrefix), lines[0]);
    // 40 counts in 1 s at 100 a turn: 24 RPM, and so on average over the last second.
    // The rows dropped while no file was open already fixed the set rate's format.
    const std::regex row(std::string(kind.rowPrefix) +
                         R"(\d+  [ \d]{2}\d  2\.50     80  3601   100  24\.00  24\.00      0  0     0  0\.00)");
    // The feedback column shows the counter's value, 80, after both samples of 40, not the 40 of
    // the last step.
    EXPECT_TRUE(std::regex_match(lines[1], row)) << lines[1];
}

TEST_F(BoomFixture, DustHerbicideAndDirectRowsAreToldApartInTheOneFile)
{
    Configure(DustKind);
    Configure(HerbicideKind);
    MakeBoom(DustKind);
    MakeBoom(HerbicideKind);
    MakeDirect();
    for (const char* flag : {"DustDebugFlag", "HerbDebugFlag", "DirDebugFlag"})
        Set<bool>(flag, true);
    for (int i = 1; i <= 3; ++i) {
        clock.Advance(100);
        // Each writer's counter rises by its own step, so all three controllers produce rows in
        // the same steps.
        Local<Sample>("DustControlFeedbackCounts")->Write(Stamped(10 * i));
        Local<Sample>("HerbicideFeedbackCounts")->Write(Stamped(20 * i));
        Local<Sample>("AntiIceFeedbackCounts")->Write(Stamped(30 * i));
    }
    for (const char* flag : {"DustDebugFlag", "HerbDebugFlag", "DirDebugFlag"})
        Set<bool>(flag, false);

    int dustRows = 0;
    int herbicideRows = 0;
    int directRows = 0;
    int headers = 0;
    for (const std::string& line : Lines(ReadFile(root.Path() + "/root/DirDiag"))) {
        const bool header = line.find("Current Time (sec)") != std::string::npos;
        headers += header ? 1 : 0;
        // rfind from position 0 is a prefix test; headers match by their column name and rows by
        // the writer's prefix.
        if (line.rfind("Dust Control: ", 0) == 0)
            dustRows += header ? 0 : 1;
        else if (line.rfind("Herbicide: ", 0) == 0)
            herbicideRows += header ? 0 : 1;
        else if (line.rfind("Direct: ", 0) == 0)
            directRows += header ? 0 : 1;
        else
            ADD_FAILURE() << "a row of nobody: " << line;
    }
    // Each writer adds one header and one row for each of the three samples.
    EXPECT_EQ(3, headers);
    EXPECT_EQ(3, dustRows);
    EXPECT_EQ(3, herbicideRows);
    EXPECT_EQ(3, directRows);
}

// --- With the liquid manager -------------------------------------------------------------

TEST_F(BoomFixture, TheLiquidManagerGivesThePumpToDustControlBeforeHerbicide)
{
    Configure(DustKind);
    Configure(HerbicideKind);
    // With direct liquid disabled, the shared pump is left to the booms.
    Set<bool>("XMLConfig_DirectEnabled", false);
    Set<int>("DustControlDisplacementPercent", 30);
    BoomLiquidController& dustControl = MakeBoom(DustKind);
    BoomLiquidController& herbicides = MakeBoom(HerbicideKind);
    LiquidManager manager;
    const auto pump = Local<int>("DirectOutputDC");
    const auto pumpCounts = Local<Sample>("DirectFeedbackCounts");

    Set<int>("HerbicideControlState", ControlState_FixedHigh);
    Set<int>("DustControlControlState", ControlState_Calibration);
    // Herbicide asks for full duty first, yet the pump follows dust control's calibration at 30 %,
    // and the direct left-low valve opens.
    EXPECT_EQ(30, pump->Read());
    EXPECT_TRUE(Local<bool>("DirectLeftLow")->Read());

    // The pump's counter starts anywhere; 50 counts later the dust-control pump
    // has turned half a turn.
    pumpCounts->Write(Stamped(1234));
    clock.Advance(100);
    pumpCounts->Write(Stamped(1284));
    EXPECT_DOUBLE_EQ(0.5, dustControl.Turns());
    EXPECT_EQ(0.0, herbicides.Turns());

    // The direct liquid takes the pump at once; dust control's writes no longer
    // reach it, nor do the pump's counts reach dust control.
    Local<int>("AntiIceOutputDC")->Write(45);
    // Enabling direct hands the pump at once to the direct duty already written, 45.
    Set<bool>("XMLConfig_DirectEnabled", true);
    EXPECT_EQ(45, pump->Read());
    Set<int>("DustControlDisplacementPercent", 35);
    // Dust control still writes its own output item, but the pump stays at 45.
    EXPECT_EQ(35, Local<int>("DustControlOutputDC")->Read());
    EXPECT_EQ(45, pump->Read());
    clock.Advance(100);
    pumpCounts->Write(Stamped(1334));
    // The 50 counts written after the handover do not reach dust control, whose turns stay at 0.5.
    EXPECT_DOUBLE_EQ(0.5, dustControl.Turns());
}

// The generated test names use the kind's name, so each instance can be told apart in the test
// output.
INSTANTIATE_TEST_SUITE_P(BoomLiquids, BoomTest, ::testing::Values(DustKind, HerbicideKind),
                         [](const ::testing::TestParamInfo<BoomKind>& info) { return std::string(info.param.name); });

} // namespace
