/*
 * Tests the main spinner in its Directional configuration together with the table of actuator
 * positions and RPM targets behind it. A table cell is picked by height and by the two digits of
 * the left/right indices. The fixture builds the controller, feeds counter samples one second
 * apart and watches the requested actuator position. The tests follow the closed loop step by
 * step, including saturation and its timers, the fallbacks when indices or height are invalid, and
 * the stops. At the end, free-standing tests check the table's measured values and its invariants
 * at every height.
 */
#include "SpinnerFixture.h"

#include "Control/spinners/DirectionalSpinnerTable.h"

#include <cmath>
#include <set>
#include <string>

namespace {

using namespace coredata::test;

// The main spinner as a Directional (Closed) spinner in normal operation, the
// vehicle moving: 60 pulses per revolution (so counts per second = RPM), maximum
// 1000 RPM, gain 1497 (the loop moves by the full error). Feedback samples come
// every 1000 ms.
class Directional : public SpinnerFixture {
protected:
    Directional()
    {
        Parents("Spinner", {3, 0, 0, 0});
        Set("XMLConfig_SpinnerType", 1);
        Set("SpinnerControlState", 1);
        Set("Config_Spinner1PulsesPerRevolution", 60);
        Set("Config_Spinner1MaxRPM", 1000);
        Set("Config_SpinnerClosedLoopGain", 1497);
        // Counts every write of the requested position, so tests can tell a rewrite of the same
        // value from no write at all.
        positionWatch->changed = [this](CoreData::Datum<double>&, const double&) { ++positionWrites; };
    }

    // Makes the controller and gives it its first feedback sample, which only synchronises.
    void Start(int indices, int height = 0)
    {
        // The two decimal digits of indices are the left and right table columns; 37 means left 3,
        // right 7.
        Set("DirectionalSpinnerLeftAndRightIndices", indices);
        Set("Config_SpinnerHeight", height);
        main = SpinnerRig::MakeSpinner(0);
        // Feedback(0, 100) gives a baseline sample that only synchronises the counter and does not
        // run the loop.
        Feedback(0, 100);
    }

    void SetPercent(double percent) { Local<double>("SpinnerCurrentPercentage")->Write(percent); }
    // A new sample one second on, `rpm` counts later.
    void Step(int rpm) { Feedback(rpm, 1000); }
    // Reads the last requested position, whether or not it was written again.
    double Position() { return positionWatch->Read(); }

    std::shared_ptr<CoreData::LocalDatum<double>> positionWatch = Local<double>("RequestedActuatorPosition_V");
    int positionWrites = 0;
};

TEST_F(Directional, Indices37AtHeight0RequestTheirPositionAndAimAt500Rpm)
{
    Start(37);
    // Start alone requests Table::Position(0, 3, 7). Step(0) then takes the output from 0 % by the
    // full target of 500 RPM, which is 50 % of the 1000 RPM maximum.
    EXPECT_DOUBLE_EQ(Position(), 3.423);
    Step(0); // from 0 %, standing: the output moves by the whole target
    EXPECT_DOUBLE_EQ(Percent(), 50.0);
    EXPECT_EQ(SpinnerOutputs()[0], 50);
}

struct LoopCase {
    const char* name;
    int gain;
    int indices; // height 0
    int measured;
    double startPercent;
    double percent;
    bool saturated;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class DirectionalLoop : public Directional, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(DirectionalLoop, OneStepOfTheLoop)
{
    const LoopCase& c = GetParam();
    // The gain is set before Start, so the controller reads it at construction.
    Set("Config_SpinnerClosedLoopGain", c.gain);
    Start(c.indices);
    SetPercent(c.startPercent);
    // Both errors are set beforehand, so the test can see whether the step clears them.
    Set("SpnFBErr", true);
    Set("SpnRangeErr", true);
    Step(c.measured);
    // HalfGain gives 500 + 748 / 1497 × 200 ≈ 599.93 RPM, which is 59.99 % to within the 0.005
    // tolerance.
    EXPECT_NEAR(Percent(), c.percent, 0.005);
    // Leaving saturation clears both errors at once; saturation leaves them.
    EXPECT_EQ(Get<bool>("SpnFBErr"), c.saturated);
    EXPECT_EQ(Get<bool>("SpnRangeErr"), c.saturated);
}

INSTANTIATE_TEST_SUITE_P(
    Spinner, DirectionalLoop,
    ::testing::Values(
        // target 600 at (6, 6): 500 + 1497 / 1497 x (600 - 400) = 700 RPM
        LoopCase{"FullGain", 1497, 66, 400, 50.0, 70.0, false},
        LoopCase{"HalfGain", 748, 66, 400, 50.0, 59.99, false},
        // target 850 at (8, 9): 500 + 500 = 1000, the maximum itself
        LoopCase{"ExactlyAtTheMaximumIsNotSaturated", 1497, 89, 350, 50.0, 100.0, false},
        LoopCase{"AboveTheMaximumSaturates", 1497, 99, 0, 50.0, 100.0, true},
        // target 0 at (0, 0): 0 - 400 RPM
        LoopCase{"BelowZeroGivesZero", 1497, 0, 400, 0.0, 0.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Directional, SecondStageRunsAtTheWidthsOverEighteen)
{
    struct Case {
        int indices;
        double percent;
    };
    Start(99);
    // In the second stage the percentage ignores the feedback and is (left + right) / 18 × 100: 9
    // + 9 gives 100 %, 4 + 5 gives 50 %, and 0 + 0 gives 0 %.
    Set("SpnDefaultManual", true);
    for (const Case& c : {Case{99, 100.0}, Case{45, 50.0}, Case{0, 0.0}}) {
        SCOPED_TRACE(c.indices);
        Set("DirectionalSpinnerLeftAndRightIndices", c.indices);
        Step(400);
        EXPECT_DOUBLE_EQ(Percent(), c.percent);
    }
}

TEST_F(Directional, SaturationWhileTurningGivesTheRangeErrorAfter5000MsFromTheFirstSaturatedStep)
{
    Start(99); // target 800
    SetPercent(90.0);
    // Starting from 90 %, which is 900 RPM, against a target of 800 and a measurement of 600,
    // gives 900 + 200 = 1100 RPM. That is over the maximum, so the output is held at 100 % and
    // marked saturated.
    Step(600); // 900 + 200: saturated, the timer starts
    EXPECT_DOUBLE_EQ(Percent(), 100.0);
    for (int i = 0; i < 4; ++i)
        Step(600); // still saturated: the running timer is not restarted
    EXPECT_FALSE(Get<bool>("SpnRangeErr"));
    // This fifth step lands 5000 ms after the first saturated one. The timer expiry is handled
    // before the new sample, so only the range error is raised.
    Step(600); // the expiry at 5000 ms comes first
    EXPECT_TRUE(Get<bool>("SpnRangeErr"));
    EXPECT_FALSE(Get<bool>("SpnFBErr"));
    EXPECT_FALSE(Get<bool>("SpnDefaultManual"));
}

TEST_F(Directional, NoFeedbackGivesTheFeedbackErrorThenTheSecondStage)
{
    Start(45); // target 450, second stage 50 %
    SetPercent(90.0);
    // The measurement of 0 against a target of 450 from 900 RPM saturates, and no later sample
    // arrives. After 5000 ms the feedback error is raised instead of the range error.
    Step(0);
    clock.Advance(5000);
    EXPECT_TRUE(Get<bool>("SpnFBErr"));
    EXPECT_FALSE(Get<bool>("SpnRangeErr"));
    EXPECT_FALSE(Get<bool>("SpnDefaultManual"));
    // A second saturated step starts a new timer. Its expiry, with the feedback error already set,
    // goes on to the second stage, which gives (4 + 5) / 18 = 50 %.
    Step(0); // saturated again: the timer starts again
    clock.Advance(5000);
    EXPECT_TRUE(Get<bool>("SpnDefaultManual"));
    Step(0);
    EXPECT_DOUBLE_EQ(Percent(), 50.0);
}

TEST_F(Directional, IndicesOutsideTheTableAreAFatalErrorAndFallBackToOneOne)
{
    for (int indices : {100, -1}) {
        SCOPED_TRACE(indices);
        // The fatal flag is cleared and the spinner rebuilt for each value, so each run shows its
        // own fatal error.
        Set("FatalSystemError", false);
        Start(55);
        log.Clear();
        Set("DirectionalSpinnerLeftAndRightIndices", indices);
        // The first critical line names the source file and the function. The last one gives the
        // bad indices.
        const auto critical = log.Texts(LOG_CRIT);
        ASSERT_FALSE(critical.empty());
        EXPECT_EQ(critical.back(), "FATAL ERROR: Indices = " + std::to_string(indices));
        EXPECT_NE(critical.front().find("SpinnerController.cpp:"), std::string::npos) << critical.front();
        EXPECT_NE(critical.front().find("void SpinnerController::UpdateDirectionalSpinner()"), std::string::npos);
        EXPECT_TRUE(Get<bool>("FatalSystemError"));
        EXPECT_EQ(Get<int>("DirectionalSpinnerLeftAndRightIndices"), SpinnerController::FallbackIndices);
        // The fallback cell has equal left and right, so the requested position is 2.5 V, the
        // centre of the table.
        EXPECT_DOUBLE_EQ(Position(), 2.5);
        // The spinner is released before the next iteration builds a new one.
        main.reset();
    }
}

TEST_F(Directional, AHeightOutsideTheTableStandsTheSpinnerWithOneErrorPerChange)
{
    // Counts only the error lines about the height, so other logged errors do not affect the
    // count.
    const auto errors = [this] {
        std::size_t count = 0;
        for (const auto& line : log.Texts(LOG_ERR))
            count += line.find("spinner height") != std::string::npos ? 1 : 0;
        return count;
    };
    // Height 7 is outside 0 to 4. Construction logs one error and requests no position.
    Start(37, 7);
    EXPECT_EQ(positionWrites, 0);
    EXPECT_EQ(errors(), 1u);
    SetPercent(40.0);
    // While the height is invalid, every step stands the spinner at 0 % without logging again.
    Step(400);
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    EXPECT_EQ(positionWrites, 0);
    EXPECT_EQ(errors(), 1u);
    EXPECT_EQ(log.Texts(LOG_ERR).back(), "SpinnerController: spinner height 7 is outside 0 to 4; the directional "
                                         "spinner stands");

    // Each change to an invalid height logs once. A valid height in between requests a position,
    // and going back to 8 then logs a third error.
    Set("Config_SpinnerHeight", 8);
    Step(400);
    EXPECT_EQ(errors(), 2u);
    Set("Config_SpinnerHeight", 0);
    Step(400);
    EXPECT_EQ(positionWrites, 1);
    Set("Config_SpinnerHeight", 8);
    Step(400);
    EXPECT_EQ(errors(), 3u);
}

TEST_F(Directional, ASampleWithTheSameStampIsNoNewSample)
{
    Start(37);
    Step(0);
    ASSERT_DOUBLE_EQ(Percent(), 50.0);
    // The counter moves but the stamp equals the last sample's, so the loop does not run. The
    // result shows the following step treats 500 counts as 500 RPM, on target, so it must measure
    // from this sample's counter.
    feedbackCounter += 300;
    feedback->Write(Sample{feedbackCounter, clock.Now()});
    EXPECT_DOUBLE_EQ(Percent(), 50.0);
    Step(500); // 500 RPM from the sample above: on target
    EXPECT_DOUBLE_EQ(Percent(), 50.0);
}

TEST_F(Directional, NoMaximumOrNoPulsesPerRevolutionGiveZero)
{
    for (const char* item : {"Config_Spinner1MaxRPM", "Config_Spinner1PulsesPerRevolution"}) {
        SCOPED_TRACE(item);
        // Both items are restored to their normal values each time round, so only the item under
        // test is zero.
        Set("Config_Spinner1MaxRPM", 1000);
        Set("Config_Spinner1PulsesPerRevolution", 60);
        Start(37);
        SetPercent(50.0);
        Set(item, 0);
        Step(400);
        EXPECT_DOUBLE_EQ(Percent(), 0.0);
        main.reset();
    }
}

TEST_F(Directional, AStoppedVehicleStopsTheSpinnerUnlessTheAugerOrDirectRuns)
{
    Start(37);
    // Without the five-second run-on set in the fixture, stopping takes effect at the next step.
    moving->Write(false); // no run-on: stopped at once
    Step(0);
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    // With the auger on, the step runs the loop normally again, reaching 50 % from standing.
    Set("AugerOnState", true);
    Step(0);
    EXPECT_DOUBLE_EQ(Percent(), 50.0);
}

TEST_F(Directional, AStepWithoutANewSampleOnlyRequestsThePosition)
{
    Start(37);
    Step(0);
    const int writes = positionWrites;
    // A speed sample with no new feedback rewrites the requested position but leaves the
    // percentage alone.
    SpeedSample();
    EXPECT_EQ(positionWrites, writes + 1);
    EXPECT_DOUBLE_EQ(Percent(), 50.0);
}

TEST_F(Directional, DirectionalManualRunsLikeANormalSpinner)
{
    // Type 2 ignores the table and the feedback. It sets manual position and runs at spread width
    // 6 × 10 = 60 %, with no position requests.
    Set("XMLConfig_SpinnerType", 2);
    Set("SpreadWidth", 6);
    main = SpinnerRig::MakeSpinner(0);
    EXPECT_TRUE(Local<bool>("SpnManualPosition")->Read());
    EXPECT_DOUBLE_EQ(Percent(), 60.0);
    EXPECT_EQ(positionWrites, 0);
}

// --- The table ------------------------------------------------------------------

using Table = DirectionalSpinnerTable;

TEST(DirectionalSpinnerTable, MeasuredValues)
{
    EXPECT_DOUBLE_EQ(Table::Position(0, 3, 7), 3.423);
    EXPECT_DOUBLE_EQ(Table::Position(0, 0, 4), 4.346);
    EXPECT_DOUBLE_EQ(Table::Position(0, 9, 0), 0.654);
    EXPECT_DOUBLE_EQ(Table::Position(0, 6, 4), 2.192);
    EXPECT_DOUBLE_EQ(Table::Position(2, 1, 8), 1.038);
    EXPECT_DOUBLE_EQ(Table::Position(4, 1, 9), 4.316);
    EXPECT_EQ(Table::Target(0, 3, 7), 500);
    EXPECT_EQ(Table::Target(0, 9, 8), 850);
    EXPECT_EQ(Table::Target(0, 9, 9), 800);
    EXPECT_EQ(Table::Target(0, 1, 9), 700);
    // The target at each height for the cells (0, 9), (9, 0) and (9, 9), in that order.
    const int corners[5][3] = {{550, 550, 800}, {450, 550, 800}, {400, 400, 650}, {350, 350, 600}, {300, 300, 550}};
    for (int h = 0; h < Table::Heights; ++h) {
        SCOPED_TRACE(h);
        EXPECT_EQ(Table::Target(h, 0, 9), corners[h][0]);
        EXPECT_EQ(Table::Target(h, 9, 0), corners[h][1]);
        EXPECT_EQ(Table::Target(h, 9, 9), corners[h][2]);
    }
}

TEST(DirectionalSpinnerTable, EveryHeightKeepsTheLayoutValueSetAndTrends)
{
    const int largest[] = {850, 850, 650, 600, 550};
    std::set<double> volts;
    // Collects the thirteen step voltages for k = -6 to 6, the only values an unmeasured cell may
    // hold.
    for (int k = -6; k <= 6; ++k)
        volts.insert(Table::StepVolts(k));
    for (int h = 0; h < Table::Heights; ++h) {
        SCOPED_TRACE(h);
        int top = 0;
        for (int left = 0; left < Table::Widths; ++left)
            for (int right = 0; right < Table::Widths; ++right) {
                SCOPED_TRACE(std::to_string(left) + "," + std::to_string(right));
                const double position = Table::Position(h, left, right);
                const int target = Table::Target(h, left, right);
                top = std::max(top, target);
                EXPECT_EQ(target % 50, 0);
                EXPECT_GE(target, 0);
                // The two measured cells checked in MeasuredValues are excepted from the
                // step-voltage and symmetry rules.
                const bool measuredCell = (h == 2 && left == 1 && right == 8) || (h == 4 && left == 1 && right == 9);
                if (measuredCell)
                    continue;
                EXPECT_EQ(volts.count(position), 1u);
                if (left == right)
                    EXPECT_DOUBLE_EQ(position, 2.5);
                else
                    EXPECT_EQ(position < 2.5, left > right);
            }
        // Every height has a target of 0 at (0, 0) and the listed largest target, so widening the
        // table must keep both.
        EXPECT_EQ(Table::Target(h, 0, 0), 0);
        EXPECT_EQ(top, largest[h]);
    }
}

} // namespace
