/*
 * Tests the cross auger controller, which drives four cross auger duty outputs from the auger's
 * current percentage, the side selection, the control state and the spreader lock. Each test
 * configures the parents through the shared spinner fixture, builds the controller with
 * SpinnerRig, and then writes input items. It checks the outputs right away, or after advancing
 * the fake clock where timed behaviour is involved. Unconfigured outputs pass through their
 * chain-in value, and the display items are refreshed on DisplayIntervalMs.
 */
#include "SpinnerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace coredata::test;
using Duties = std::vector<int>;

// Cross augers 1 and 2 both follow the auger, so the side selection picks one of
// them (1 while "CrossAugerRight" is false); 3 follows the reverse auger and 4 is
// not configured.
class CrossAugers : public SpinnerFixture {
protected:
    // The state and the auger percentage are written before the controller is built, so it starts
    // up already running. The default state 1 is normal following of the auger.
    void MakeRunning(double augerPercent, int state = 1)
    {
        // Parents are 3, 3, 2 and 0 for cross augers 1 to 4, which matches the class comment
        // above.
        Parents("CrossAuger", {3, 3, 2, 0});
        Set("CrossAugerControlState", state);
        augerPercentage->Write(augerPercent);
        cross = SpinnerRig::MakeCrossAuger();
    }

    std::shared_ptr<CoreData::LocalDatum<double>> augerPercentage = Local<double>("AugerCurrentPercentage");
};

TEST_F(CrossAugers, RunAtTheAugersPercentageTruncated)
{
    MakeRunning(0.0);
    // The duty is the percentage truncated toward zero, so 62.7 gives 62 and 20.2 gives 20.
    augerPercentage->Write(62.7);
    EXPECT_EQ(CrossOutputs(), (Duties{62, 0, 0, 0}));
    augerPercentage->Write(20.2);
    EXPECT_EQ(CrossOutputs(), (Duties{20, 0, 0, 0}));
    // The display item is updated only on the display interval, so the clock is advanced by
    // exactly one interval before the display is read.
    clock.Advance(CrossAugerController::DisplayIntervalMs);
    EXPECT_EQ(Get<int>("CrossAuger1DisplayDC"), 20);
}

TEST_F(CrossAugers, ASideChangePausesEveryCrossAugerForOneSecond)
{
    MakeRunning(50.0);
    ASSERT_EQ(CrossOutputs(), (Duties{50, 0, 0, 0}));
    // A side change stops every output at once and also zeroes the display, before the pause has
    // run out.
    Set("CrossAugerRight", true);
    EXPECT_EQ(CrossOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_EQ(Get<int>("CrossAuger1DisplayDC"), 0);
    augerPercentage->Write(55.0);
    // At 999 ms the pause is still running. The auger write during the pause is held back, and its
    // 55 shows up only once the pause ends at 1000 ms, on cross auger 2, the right side.
    clock.Advance(999);
    EXPECT_EQ(CrossOutputs(), (Duties{0, 0, 0, 0}));
    clock.Advance(1);
    EXPECT_EQ(CrossOutputs(), (Duties{0, 55, 0, 0}));
    EXPECT_EQ(Get<int>("CrossAuger2DisplayDC"), 55);
}

TEST_F(CrossAugers, AFurtherSideChangeDuringThePauseStartsItAgain)
{
    MakeRunning(50.0);
    Set("CrossAugerRight", true);
    clock.Advance(600);
    // The second change comes 600 ms in and restarts the 1000 ms pause, so at 1200 ms after the
    // first change it is only 600 ms into the new pause. The outputs return at 1600 ms, on the
    // left side again.
    Set("CrossAugerRight", false);
    clock.Advance(600);
    EXPECT_EQ(CrossOutputs(), (Duties{0, 0, 0, 0}));
    clock.Advance(400);
    EXPECT_EQ(CrossOutputs(), (Duties{50, 0, 0, 0}));
}

TEST_F(CrossAugers, UnconfiguredOutputsPassTheirChainInAndANegativeParentCountsAsConfigured)
{
    MakeRunning(50.0);
    // With parent -1, output 2 counts as configured, so its chain-in of 25 is ignored. Output 2
    // stays at 0 because the left side is selected.
    Set("XMLConfig_CrossAuger2Parent", -1);
    Local<int>("CrossAuger2ChainIn")->Write(25);
    Local<int>("CrossAuger4ChainIn")->Write(30);
    // Output 1 reads 0 until the auger percentage is written again, as the next write shows.
    EXPECT_EQ(CrossOutputs(), (Duties{0, 0, 0, 30}));
    augerPercentage->Write(50.0);
    EXPECT_EQ(CrossOutputs(), (Duties{50, 0, 0, 30}));
    clock.Advance(CrossAugerController::DisplayIntervalMs);
    // The display of an unconfigured output stays at 0 even though its duty output carries the
    // chain-in value of 30.
    EXPECT_EQ(Get<int>("CrossAuger4DisplayDC"), 0);
}

TEST_F(CrossAugers, ALockedSpreaderGivesZeroOnEveryOutput)
{
    MakeRunning(50.0);
    Local<int>("CrossAuger4ChainIn")->Write(30);
    augerPercentage->Write(50.0);
    // The lock zeroes even the passed-through chain-in. Unlocking restores both the auger-driven
    // duty and the chain-in value.
    Set("SpreaderLocked", true);
    EXPECT_EQ(CrossOutputs(), (Duties{0, 0, 0, 0}));
    Set("SpreaderLocked", false);
    EXPECT_EQ(CrossOutputs(), (Duties{50, 0, 0, 30}));
}

TEST_F(CrossAugers, ControlStates)
{
    struct Case {
        int state;
        Duties duties;
    };
    // Calibration cross auger 2 makes states 10 and 11 drive cross auger 2 at the auger's 40 %.
    Set("Config_CalibUnloadCross", 2);
    MakeRunning(40.0);
    // States 2 to 7 drive cross augers 1 to 3 in turn, at 1 % and then at 100 %. States 8 and 9
    // would drive cross auger 4, which is unconfigured, so its output stays at its chain-in of 0.
    // State 0 stops all of them.
    for (const Case& c : {Case{0, {0, 0, 0, 0}}, Case{1, {40, 0, 0, 0}}, Case{2, {1, 0, 0, 0}},
                          Case{3, {100, 0, 0, 0}}, Case{4, {0, 1, 0, 0}}, Case{5, {0, 100, 0, 0}},
                          Case{6, {0, 0, 1, 0}}, Case{7, {0, 0, 100, 0}}, Case{8, {0, 0, 0, 0}}, Case{9, {0, 0, 0, 0}},
                          Case{10, {0, 40, 0, 0}}, Case{11, {0, 40, 0, 0}}}) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        Set("CrossAugerControlState", c.state);
        EXPECT_EQ(CrossOutputs(), c.duties); // cross auger 4 is not configured: its chain-in, 0
    }
    // None of the states 0 to 11 may log the invalid-state error.
    EXPECT_EQ(ErrorLines("CrossAugerController::UpdateCrossAugerController:  Invalid state detected; cross outputs off."),
              0u);
}

TEST_F(CrossAugers, AnUnknownStateStopsThemWithAnErrorAtEveryUpdate)
{
    const std::string text = "CrossAugerController::UpdateCrossAugerController:  Invalid state detected; cross outputs off.";
    MakeRunning(40.0);
    // State 12 is outside 0 to 11, so all outputs go off and the error is logged.
    Set("CrossAugerControlState", 12);
    EXPECT_EQ(CrossOutputs(), (Duties{0, 0, 0, 0}));
    EXPECT_EQ(ErrorLines(text), 1u);
    // The auger write triggers another update, and each update in the unknown state logs the error
    // once more.
    augerPercentage->Write(45.0);
    EXPECT_EQ(ErrorLines(text), 2u);
}

TEST_F(CrossAugers, SystemActiveClearsTheErrorItemsAndTheyKeepRunning)
{
    MakeRunning(40.0);
    for (const char* item : {"CrossFBErr", "CrossDefaultOpen", "CrossRangeErr"})
        Set(item, true);
    // Clearing SystemActive resets the three error items but leaves the controller running at the
    // auger percentage.
    Set("SystemActive", false);
    for (const char* item : {"CrossFBErr", "CrossDefaultOpen", "CrossRangeErr"})
        EXPECT_FALSE(Get<bool>(item)) << item;
    EXPECT_EQ(CrossOutputs(), (Duties{40, 0, 0, 0}));
}

TEST_F(CrossAugers, TheModeFollowsTheConfiguredLoopMode)
{
    Set("Config_CrossAugerLoopMode", 1);
    MakeRunning(40.0);
    EXPECT_EQ(Get<int>("CrossAugerMode"), 1);
    // The mode follows the configured loop mode after construction as well, not only when the
    // controller is built.
    Set("Config_CrossAugerLoopMode", 3);
    EXPECT_EQ(Get<int>("CrossAugerMode"), 3);
}

} // namespace
