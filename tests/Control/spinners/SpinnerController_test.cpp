/*
 * Tests the spinner controller as the main instance (MakeSpinner(0), four outputs) and as the
 * tow-plough instance (MakeSpinner(1), the TP_ items). Tests set configuration and state items
 * through the shared spinner fixture and build the controller. They then drive it with speed
 * samples, feedback samples, vehicle-moving writes and clock advances, and check the current
 * percentage, the duty outputs, the display items and the error items. The tests cover normal
 * operation at the spread width, skipping, the run-on after stopping, the test, unload and
 * calibration control states, and the output chain with its lock. They also cover feedback
 * counting, the actuator error items and the two instances running side by side.
 */
#include "SpinnerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Duties = std::vector<int>;

// Spinners 1 and 2 follow the auger and run, spinner 3 follows cross auger 1 (off)
// and spinner 4 is not configured: normal operation at the spread width.
class Spinners : public SpinnerFixture {
protected:
    // Parents 3, 3, 4, 0 mean spinners 1 and 2 follow the auger, spinner 3 follows cross auger 1,
    // and spinner 4 is unconfigured. The state is written before construction so the controller
    // starts running.
    void MakeRunning(int width = 7)
    {
        Parents("Spinner", {3, 3, 4, 0});
        Set("SpreadWidth", width);
        Set("SpinnerControlState", 1);
        main = SpinnerRig::MakeSpinner(0);
    }
};

// --- Normal operation ------------------------------------------------------------

struct ManualCase {
    const char* name;
    bool custom;
    // Each listed item is set true before the spinner is built.
    std::vector<const char*> skipItems; // set true
    double percent;
};

void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }

class SpinnerManual : public Spinners, public ::testing::WithParamInterface<ManualCase> {};

TEST_P(SpinnerManual, PercentageAndOutputsOfTheRunningSpinners)
{
    const ManualCase& c = GetParam();
    Set("Config_CustomSpinner", c.custom);
    // The set percent is used only when Config_CustomSpinner is true; otherwise the spread width
    // gives 7 × 10 = 70 %.
    Set("SpinnerSet_percent", 45);
    for (const char* item : c.skipItems)
        Set(item, true);
    MakeRunning(7);
    SpeedSample();
    EXPECT_DOUBLE_EQ(Percent(), c.percent);
    // The duty is the percentage truncated. Spinner 3 stays at 0 because cross auger 1 is off, and
    // spinner 4 passes its chain-in of 0.
    const int duty = static_cast<int>(c.percent);
    EXPECT_EQ(SpinnerOutputs(), (Duties{duty, duty, 0, 0}));
    EXPECT_TRUE(Get<bool>("SpinnerActive"));
}

// Skipping stops the spinners only when all four items are true; the last case leaves out
// Config_SpinnerSkipEnabled and keeps 70 %.
const char* const AllSkipItems[] = {"Config_SkipModeEnabled", "Config_SpinnerSkipEnabled", "SkipModeActive", "Skipping"};

INSTANTIATE_TEST_SUITE_P(
    Spinner, SpinnerManual,
    ::testing::Values(ManualCase{"SpreadWidth7Gives70", false, {}, 70.0},
                      ManualCase{"CustomSpinnerTakesTheSetPercent", true, {}, 45.0},
                      ManualCase{"SkippingStopsTheSpinners",
                                 false,
                                 {AllSkipItems[0], AllSkipItems[1], AllSkipItems[2], AllSkipItems[3]},
                                 0.0},
                      ManualCase{"SkippingWithoutTheSpinnerSkipSettingDoesNot",
                                 false,
                                 {AllSkipItems[0], AllSkipItems[2], AllSkipItems[3]},
                                 70.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spinners, FollowsTheSpreadWidthAndTheSkipItemsAsTheyChange)
{
    MakeRunning(7);
    // A new spread width shows on the outputs at once, without waiting for a sample.
    Set("SpreadWidth", 3);
    EXPECT_EQ(SpinnerOutputs(), (Duties{30, 30, 0, 0}));
    for (const char* item : AllSkipItems)
        Set(item, true);
    // The skip items take effect only at the next speed sample. Clearing Skipping also needs a
    // sample before the spinners run again.
    SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    Set("Skipping", false);
    SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{30, 30, 0, 0}));
}

TEST_F(Spinners, SpinnerActiveFollowsTheRunningConditions)
{
    Parents("Spinner", {0, 0, 0, 0});
    main = SpinnerRig::MakeSpinner(0);
    EXPECT_FALSE(Get<bool>("SpinnerActive"));
    // With no parent configured the spinner is inactive. Configuring spinner 2 activates it
    // straight away, and GranularOn false deactivates it again.
    Set("XMLConfig_Spinner2Parent", 3);
    EXPECT_TRUE(Get<bool>("SpinnerActive"));
    Set("GranularOn", false);
    EXPECT_FALSE(Get<bool>("SpinnerActive"));
}

// --- Stopping -------------------------------------------------------------------

TEST_F(Spinners, RunOnKeepsTheSpinnersGoingFor5000MsAfterTheVehicleStops)
{
    Set("Config_Spn5SecRunOn", true);
    MakeRunning(7);
    moving->Write(false);
    clock.Advance(4999);
    // SpeedSample advances the clock by another 100 ms, past the 5000 ms run-on. The expiry is
    // handled before the sample, so both outputs and percentage reach 0.
    SpeedSample(); // the clock is at 5099 after this; the expiry at 5000 came first
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(Percent(), 0.0);

    // Moving again restores the width's 70 % at once.
    moving->Write(true);
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 0, 0}));
}

TEST_F(Spinners, RunOnIsExactlyFiveSeconds)
{
    Set("Config_Spn5SecRunOn", true);
    MakeRunning(7);
    moving->Write(false);
    clock.Advance(4999);
    // A sample written at 4999 ms, without advancing the clock, still runs at 70 %. Advancing by 1
    // ms alone fires the expiry.
    speed->Write(Sample{1, clock.Now()});
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 0, 0}));
    clock.Advance(1);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
}

TEST_F(Spinners, MovingAgainWithinTheRunOnStopsTheTimer)
{
    Set("Config_Spn5SecRunOn", true);
    MakeRunning(7);
    moving->Write(false);
    clock.Advance(3000);
    // Moving again 3000 ms in cancels the timer, so nothing stops at 5000 ms, even 6000 ms after
    // the first stop.
    moving->Write(true);
    clock.Advance(3000);
    SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 0, 0}));
}

TEST_F(Spinners, WithoutRunOnTheSpinnersStopAtOnceUnlessTheAugerIsManualOrTheDirectOutputActive)
{
    struct Case {
        const char* name;
        int augerMode;
        bool directActive;
        int duty;
    };
    for (const Case& c : {Case{"auger closed, direct off", 0, false, 0}, Case{"auger manual", 2, false, 70},
                          Case{"direct output active", 0, true, 70}}) {
        SCOPED_TRACE(c.name);
        // The vehicle must be moving before each build, because a vehicle standing at start is
        // stopped from the outset.
        moving->Write(true);
        Set("AugerMode", c.augerMode);
        Set("DirectOutputActive", c.directActive);
        MakeRunning(7);
        moving->Write(false);
        // Without run-on, only auger mode 2 or an active direct output keeps the spinners at 70 %
        // after stopping.
        EXPECT_EQ(SpinnerOutputs(), (Duties{c.duty, c.duty, 0, 0}));
        main.reset();
    }
}

TEST_F(Spinners, AStandingVehicleAtStartIsStopped)
{
    moving->Write(false);
    MakeRunning(7);
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    // Changing the auger mode restarts the spinner without a speed sample or any movement.
    Set("AugerMode", 2);
    EXPECT_DOUBLE_EQ(Percent(), 70.0);
}

// --- Control states -------------------------------------------------------------

TEST_F(Spinners, TestStatesDriveOneSpinnerAtOneOrHundredPercent)
{
    // All four spinners are configured so that each test state has an output to drive.
    Parents("Spinner", {3, 3, 3, 3});
    Set("SpreadWidth", 5);
    Set("SpinnerControlState", 1);
    main = SpinnerRig::MakeSpinner(0);
    const std::vector<Duties> expected = {{1, 0, 0, 0}, {100, 0, 0, 0}, {0, 1, 0, 0}, {0, 100, 0, 0},
                                          {0, 0, 1, 0}, {0, 0, 100, 0}, {0, 0, 0, 1}, {0, 0, 0, 100}};
    for (int state = 2; state <= 9; ++state) {
        SCOPED_TRACE("state " + std::to_string(state));
        Set("SpinnerControlState", state);
        // States 2 to 9 drive spinner (state − 2) / 2 + 1, at 1 % for even states and 100 % for
        // odd ones. For example, state 5 drives spinner 2 at 100 %. The percentage keeps state 1's
        // 5 × 10 = 50 %.
        EXPECT_EQ(SpinnerOutputs(), expected[static_cast<std::size_t>(state - 2)]);
        EXPECT_DOUBLE_EQ(Percent(), 50.0); // left as state 1 set it
    }
    Set("SpinnerControlState", 0);
    // Only state 0 also clears the percentage.
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
}

TEST_F(Spinners, UnloadWritesItsPercentOnceAndLeavesOnTheSpeedLimit)
{
    Parents("Spinner", {3, 3, 0, 0});
    Set("Operation_SpinnerUnloadPercent", 30);
    Set("Config_CalibUnloadSpinner", 1);
    main = SpinnerRig::MakeSpinner(0);
    auto percent = Local<double>("SpinnerCurrentPercentage");
    auto output1 = Local<int>("Spinner1OutputDC");
    std::vector<double> percents;
    int output1Writes = 0;
    percent->changed = [&](CoreData::Datum<double>&, const double& value) { percents.push_back(value); };
    output1->changed = [&](CoreData::Datum<int>&, const int&) { ++output1Writes; };

    // Unload writes its 30 % once and spinner 1's output once.
    Set("SpinnerControlState", 10);
    EXPECT_EQ(percents, (std::vector<double>{30.0}));
    EXPECT_EQ(output1Writes, 1);
    EXPECT_EQ(SpinnerOutputs(), (Duties{30, 0, 0, 0}));

    // Another calibration spinner alone rewrites nothing while the percentage stays.
    Set("Config_CalibUnloadSpinner", 2);
    SpeedSample();
    SpeedSample();
    EXPECT_EQ(percents.size(), 1u);
    EXPECT_EQ(output1Writes, 1);
    EXPECT_EQ(SpinnerOutputs(), (Duties{30, 0, 0, 0}));

    // The speed limit ends unload at the next sample. It resets the state item to 0 and stops
    // everything.
    Set("FunctionSpeedLimit", true);
    SpeedSample();
    EXPECT_EQ(Get<int>("SpinnerControlState"), 0);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
}

TEST_F(Spinners, CalibrationRunsAtTheDisplacementPercentWhateverTheSpeedLimit)
{
    Parents("Spinner", {3, 3, 0, 0});
    Set("SpinnerDisplacementPercent", 55);
    Set("Config_CalibUnloadSpinner", 2);
    Set("FunctionSpeedLimit", true);
    main = SpinnerRig::MakeSpinner(0);
    // State 11 drives the calibration spinner, spinner 2, at the displacement percent. The speed
    // limit set before construction neither stops it nor resets the state.
    Set("SpinnerControlState", 11);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 55, 0, 0}));
    EXPECT_EQ(Get<int>("SpinnerControlState"), 11);
}

TEST_F(Spinners, UnknownControlStateStopsTheSpinnersWithAnError)
{
    MakeRunning(7);
    // State 12 stops the outputs and logs the error once, and the state item keeps the unknown
    // value.
    Set("SpinnerControlState", 12);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_EQ(ErrorLines("Unknown control state in SpinnerController"), 1u);
    EXPECT_EQ(Get<int>("SpinnerControlState"), 12);
    // Said when it comes, not at every step.
    for (int i = 0; i < 50; ++i)
        SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_EQ(ErrorLines("Unknown control state in SpinnerController"), 1u);
}

TEST_F(Spinners, NormalOperationOutsideManualGivesZeroAndAnErrorAtEachStep)
{
    // Loop mode 0 is not manual, so the controller logs the mode error during construction. The
    // count taken here is the baseline for the two samples that follow.
    Set("Config_SpinnerLoopMode", 0);
    MakeRunning(7);
    EXPECT_EQ(Get<int>("SpinnerMode"), 0);
    const std::size_t before = ErrorLines("Unknown operation/loop mode in SpinnerController");
    EXPECT_GE(before, 1u);
    SpeedSample();
    SpeedSample();
    // Each speed sample adds exactly one more error line and leaves the outputs at 0.
    EXPECT_EQ(ErrorLines("Unknown operation/loop mode in SpinnerController"), before + 2);
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
}

// --- Output chain and lock ------------------------------------------------------

TEST_F(Spinners, AnUnconfiguredSpinnerPassesItsChainIn)
{
    Parents("Spinner", {3, 3, 0, 3});
    Set("SpreadWidth", 7);
    Set("SpinnerControlState", 1);
    main = SpinnerRig::MakeSpinner(0);
    // Spinner 3 has parent 0, so its output carries its chain-in. The other outputs read 0 until a
    // speed sample runs the configured spinners at 70 %.
    Local<int>("Spinner3ChainIn")->Write(40);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 40, 0}));
    SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 40, 70}));
    clock.Advance(SpinnerController::DisplayIntervalMs);
    EXPECT_EQ(Get<int>("Spinner1DisplayDC"), 70);
    // The display shows only a spinner's own duty, so the passed-through 40 shows as 0.
    EXPECT_EQ(Get<int>("Spinner3DisplayDC"), 0);
}

TEST_F(Spinners, ALockedSpreaderGivesZeroOnEveryOutput)
{
    Parents("Spinner", {3, 3, 0, 3});
    Set("SpreadWidth", 7);
    Set("SpinnerControlState", 1);
    main = SpinnerRig::MakeSpinner(0);
    Local<int>("Spinner3ChainIn")->Write(40);
    // The lock zeroes every output, including the chain-in. It holds across a sample, and
    // unlocking restores all four values.
    Set("SpreaderLocked", true);
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    Set("SpreaderLocked", false);
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 40, 70}));
}

TEST_F(Spinners, OutputsOffStopsOutputsDisplayAndSpeedOnly)
{
    MakeRunning(7);
    clock.Advance(SpinnerController::DisplayIntervalMs);
    EXPECT_EQ(Get<int>("Spinner1DisplayDC"), 70);
    // OutputsOff leaves the percentage and the control state untouched. Only the duty outputs, the
    // display and the measured speed go to 0.
    main->OutputsOff();
    EXPECT_EQ(SpinnerOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_EQ(Get<int>("Spinner1DisplayDC"), 0);
    EXPECT_DOUBLE_EQ(Get<double>("SpinnerSpeed_rpm"), 0.0);
    EXPECT_DOUBLE_EQ(Percent(), 70.0);
    EXPECT_EQ(Get<int>("SpinnerControlState"), 1);
}

// --- Feedback: RPM and chain-out ------------------------------------------------

TEST_F(Spinners, MeasuresAndPublishesTheRpm)
{
    Set("Config_Spinner1PulsesPerRevolution", 60);
    MakeRunning(7);
    Feedback(0, 0); // the first sample only synchronises
    for (int i = 0; i < 10; ++i)
        Feedback(10, 100); // 100 counts per second: 100 RPM
    clock.Advance(SpinnerController::DisplayIntervalMs);
    EXPECT_NEAR(Get<double>("SpinnerSpeed_rpm"), 100.0, 1e-9);
}

TEST_F(Spinners, FeedbackGoesDownTheChainWhenSpinnersOneAndTwoAreNotConfigured)
{
    struct Case {
        const char* name;
        std::vector<int> parents;
        int chainOut;
    };
    for (const Case& c : {Case{"neither configured: counts pass, across the wrap", {0, 0, 3, 3}, 10},
                          Case{"spinner 2 configured: the count stays", {0, 3, 3, 3}, 0}}) {
        SCOPED_TRACE(c.name);
        Parents("Spinner", c.parents);
        main = SpinnerRig::MakeSpinner(0);
        auto chainOut = Local<Sample>("SpinnerFeedbackChainOut");
        // The counter is seeded at 65535 so the next sample wraps: 65535 + 10 gives 9, which must
        // still count as 10.
        feedbackCounter = 65535;
        Feedback(0, 100);
        Feedback(10, 100); // 65535 -> 9
        // With spinners 1 and 2 both unconfigured, the measured count is passed down the chain
        // with the current stamp. With spinner 2 configured, the chain-out count is 0.
        EXPECT_EQ(chainOut->Read().value, c.chainOut);
        EXPECT_EQ(chainOut->Read().stamp, clock.Now());
        main.reset();
    }
}

// --- Errors of the directional spinner's actuator --------------------------------

TEST_F(Spinners, ActuatorErrorsSetManualPositionAndSystemActiveClearsThem)
{
    MakeRunning(7);
    auto manualPosition = Local<bool>("SpnManualPosition");
    EXPECT_FALSE(manualPosition->Read());
    // An overshoot error alone switches the spinner to manual position.
    Local<bool>("SpnOvershootErr")->Write(true);
    EXPECT_TRUE(manualPosition->Read());
    Local<bool>("SpnPosErr")->Write(true);
    Set("SpnDefaultManual", true);

    // Clearing SystemActive resets the position error, the overshoot error and the default-manual
    // item. With the fixture's default type, manual position stays set.
    Set("SystemActive", false);
    EXPECT_FALSE(Local<bool>("SpnPosErr")->Read());
    EXPECT_FALSE(Local<bool>("SpnOvershootErr")->Read());
    EXPECT_FALSE(Get<bool>("SpnDefaultManual"));
    EXPECT_TRUE(manualPosition->Read()); // a Normal spinner keeps it

    // Type 2 forces manual position, and type 1 clears it. With type 1, a position error followed
    // by SystemActive true does not set it again.
    Set("XMLConfig_SpinnerType", 2);
    EXPECT_TRUE(manualPosition->Read());
    Set("XMLConfig_SpinnerType", 1);
    EXPECT_FALSE(manualPosition->Read());
    Local<bool>("SpnPosErr")->Write(true);
    Set("SystemActive", true);
    EXPECT_FALSE(manualPosition->Read());
}

// --- Tow plough -----------------------------------------------------------------

TEST_F(Spinners, TowPloughFollowsTheSelectedSpreadWidthAndSetPercent)
{
    Set("XMLConfig_TP_GranularEnabled", true);
    Set("TP_SpinnerControlState", 1);
    Set("SpreadWidth", 4);
    Set("TP_SpreadWidth", 6);
    Set("SpinnerSet_percent", 25);
    Set("TP_SpinnerSet_percent", 35);
    // Instance 1 reads the TP_ items and writes TP_Spinner1OutputDC. Without a separate spread
    // width it uses the shared SpreadWidth, so 4 gives 40.
    tow = SpinnerRig::MakeSpinner(1);
    auto output = Local<int>("TP_Spinner1OutputDC");
    EXPECT_TRUE(Get<bool>("TP_SpinnerActive"));
    EXPECT_DOUBLE_EQ(Percent("TP_SpinnerCurrentPercentage"), 40.0);
    EXPECT_EQ(output->Read(), 40);

    // Separate spread width switches to TP_SpreadWidth (6 gives 60), and the shared SpreadWidth is
    // then ignored.
    Set("Config_TP_SeperateSpreadWidth", true);
    EXPECT_EQ(output->Read(), 60);
    Set("SpreadWidth", 2); // not the selected one
    EXPECT_EQ(output->Read(), 60);

    // A custom spinner takes the set percent that matches the choice: TP_SpinnerSet_percent (35)
    // when separate, otherwise SpinnerSet_percent (25).
    Set("Config_CustomSpinner", true);
    EXPECT_EQ(output->Read(), 35);
    Set("Config_TP_SeperateSpreadWidth", false);
    EXPECT_EQ(output->Read(), 25);
}

TEST_F(Spinners, TowPloughSpinnerIsConfiguredByTowPloughGranular)
{
    Set("TP_SpinnerControlState", 1);
    Set("SpreadWidth", 4);
    tow = SpinnerRig::MakeSpinner(1);
    auto output = Local<int>("TP_Spinner1OutputDC");
    // Until tow-plough granular is enabled the spinner counts as unconfigured and passes its
    // chain-in of 15. After enabling it, it needs a speed sample to run at 40.
    Local<int>("TP_SpinnerChainIn")->Write(15);
    EXPECT_EQ(output->Read(), 15);
    Set("XMLConfig_TP_GranularEnabled", true);
    SpeedSample();
    EXPECT_EQ(output->Read(), 40);
}

TEST_F(Spinners, BothInstancesLiveSideBySide)
{
    Set("XMLConfig_TP_GranularEnabled", true);
    Set("TP_SpinnerControlState", 1);
    MakeRunning(7);
    tow = SpinnerRig::MakeSpinner(1);
    SpeedSample();
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 0, 0}));
    EXPECT_EQ(Local<int>("TP_Spinner1OutputDC")->Read(), 70);
    // Stopping the tow-plough instance leaves the main instance's outputs at 70.
    Set("TP_SpinnerControlState", 0);
    EXPECT_EQ(Local<int>("TP_Spinner1OutputDC")->Read(), 0);
    EXPECT_EQ(SpinnerOutputs(), (Duties{70, 70, 0, 0}));
}

TEST_F(Spinners, AMissingItemFailsTheConstruction)
{
    // With a fresh LocalTestFactory alive that nothing has written to, building the spinner fails
    // with InvalidName.
    LocalTestFactory bare;
    EXPECT_THROW(SpinnerRig::MakeSpinner(0), CoreData::Factory::InvalidName);
}

} // namespace
