#include "ControllerFixture.h"

#include "Control/model/SampleVerdict.h"
#include "Control/model/SpeedWindow.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimeFunctions.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

// The closed-loop law, driven step by step with ready-made delta samples, on the
// virtual clock: 25000 counts per minute at full output, target 200 counts per
// 1000 ms (20 speed counts x set rate 10).
namespace {

using coredata::test::ControllerFixture;
using coredata::test::TestFlowController;

constexpr double Unchecked = std::numeric_limits<double>::quiet_NaN();

struct Step {
    const char* name;
    bool restart;
    int feedbackCounts; // < 0: no feedback sample
    long feedbackMs;
    long feedbackAt;
    long speedAt;
    double percent;
    double level;
};

// A restart, then three regular steps whose feedback runs a little under, then at,
// the target.
const std::vector<Step> Law = {
    {"restart", true, -1, 0, 0, 1000, 48.00, 12000.0},
    {"B", false, 190, 1000, 1000, 1000, 48.08, 12020.0},
    {"C", false, 180, 900, 1900, 2000, 48.084, 12021.05},
    {"D", false, 200, 1000, 2900, 3000, 48.08, 12020.00},
};

class ClosedLoop : public ControllerFixture {
protected:
    bool Run(const Step& step, int speedCounts = 20)
    {
        if (step.restart)
            controller->RequestRestart();
        if (step.feedbackCounts >= 0) {
            clock.Advance(base + step.feedbackAt - clock.NowMilliseconds());
            controller->MarkFeedbackSample();
        }
        const timespec feedbackAt = clock.Now();
        clock.Advance(base + step.speedAt - clock.NowMilliseconds());
        controller->MarkSpeedSample();
        const bool wrote = controller->ClosedLoopStep(Delta(speedCounts, 1000), controller->setRate->Read(), clock.Now(),
                                                      Delta(std::max(step.feedbackCounts, 0), step.feedbackMs), feedbackAt);
        controller->CheckFeedbackError();
        controller->CheckRangeError();
        return wrote;
    }

    // The table's times count from here.
    void Begin()
    {
        Make();
        base = clock.NowMilliseconds();
    }

    long base = 0;
};

TEST_F(ClosedLoop, RestartThenCorrectsAgainstFeedback)
{
    Begin();
    for (const Step& step : Law) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(Run(step));
        EXPECT_NEAR(Percent(), step.percent, 0.0005);
        EXPECT_NEAR(controller->OutputLevel(), step.level, 0.005);
    }
    EXPECT_FALSE(controller->feedbackError->Read());
    EXPECT_FALSE(controller->rangeError->Read());
}

// Until the first feedback sample after the restart the loop holds the level the
// restart set: a valve module still starting up reports nothing, and integrating
// the missing counts would drive the output to full. The first sample ends the
// hold; so do 5 s of speed samples without one, after which the loop integrates
// the missing counts and the error machine sees the saturation.
TEST_F(ClosedLoop, BeforeTheFirstFeedbackTheLoopHoldsItsRestartLevel)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"feedback after 3 s",
         {Law[0],
          {"no feedback yet", false, -1, 0, 0, 2000, 48.0, 12000.0},
          {"none yet", false, -1, 0, 0, 3000, 48.0, 12000.0},
          // 190 counts in 1000 ms, 100 ms before the speed sample: A = 19 + 190.
          {"the first sample", false, 190, 1000, 3900, 4000, 47.928, 11982.0}}},
        {"no feedback for 5 s",
         {Law[0],
          {"1 s", false, -1, 0, 0, 2000, 48.0, 12000.0},
          {"4 s", false, -1, 0, 0, 5000, 48.0, 12000.0},
          // Level + T x G with nothing to correct by.
          {"5 s", false, -1, 0, 0, 6000, 49.6, 12400.0},
          {"6 s", false, -1, 0, 0, 7000, 51.2, 12800.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.name);
            EXPECT_TRUE(Run(step));
            EXPECT_NEAR(Percent(), step.percent, 0.0005);
            EXPECT_NEAR(controller->OutputLevel(), step.level, 0.005);
        }
        controller.reset();
    }
}

TEST_F(ClosedLoop, GainsBelowFiveHoldTheRestartLevel)
{
    for (int gain = 0; gain <= 4; ++gain) {
        SCOPED_TRACE("gain item " + std::to_string(gain));
        controller.reset();
        factory.Get<int>("TestGain")->Write(gain);
        Begin();
        for (const Step& step : Law) {
            SCOPED_TRACE(step.name);
            Run(step);
            EXPECT_NEAR(Percent(), 48.00, 1e-9);
        }
    }
}

TEST_F(ClosedLoop, SaturatedRestartCutsTheLevelBack)
{
    factory.Get<int>("TestMaxRPM")->Write(100); // 5000 counts per minute
    Begin();
    EXPECT_TRUE(Run(Law[0], 40));                // target 400 per 1000 ms = 24000 per minute
    EXPECT_DOUBLE_EQ(Percent(), 100.0);
    EXPECT_DOUBLE_EQ(controller->OutputLevel(), 5250.0);
    EXPECT_TRUE(controller->feedbackTimer->IsEnabled()); // saturated without feedback
    EXPECT_FALSE(controller->rangeTimer->IsEnabled());
}

TEST_F(ClosedLoop, CorrectionAtOrAboveTheLevelGivesTenOfTheRawPercentage)
{
    Begin();
    Run(Law[0]);
    // Feedback so far above the target that the correction exceeds level + T x G.
    Run(Step{"flood", false, 7000, 1000, 1000, 1000, 0, 0});
    EXPECT_DOUBLE_EQ(controller->OutputLevel(), 0.1);
    EXPECT_DOUBLE_EQ(Percent(), 10.0 / 25000.0);
}

TEST_F(ClosedLoop, RestartIsNotTakenWithoutSpeedCountsOrInterval)
{
    struct Case {
        const char* name;
        int counts;
        long ms;
        double level;
    };
    // "no counts": target 0, so the correction (0) equals level + T x G and the level becomes 0.1.
    for (const Case& c : {Case{"no counts", 0, 1000, 0.1}, Case{"no interval", 20, 0, 400.0}}) {
        SCOPED_TRACE(c.name);
        Begin();
        controller->RequestRestart();
        controller->MarkSpeedSample();
        controller->MarkFeedbackSample(); // feedback has come: the loop integrates
        EXPECT_TRUE(controller->ClosedLoopStep(Delta(c.counts, c.ms), 10.0, clock.Now(), Delta(0, 0), clock.Now()));
        // The regular step ran instead: level 0 + T x G, the restart still asked for.
        EXPECT_DOUBLE_EQ(controller->OutputLevel(), c.level);
        controller->MarkSpeedSample();
        controller->ClosedLoopStep(Delta(20, 1000), 10.0, clock.Now(), Delta(0, 0), clock.Now());
        EXPECT_DOUBLE_EQ(controller->OutputLevel(), 12000.0);
        EXPECT_TRUE(AllWrittenFinite());
        controller.reset();
    }
}

TEST_F(ClosedLoop, WithoutASpeedSampleNothingIsWrittenWhileMoving)
{
    Begin();
    Run(Law[0]);
    const auto writes = written.size();
    EXPECT_FALSE(controller->ClosedLoopStep(Delta(20, 1000), 10.0, clock.Now(), Delta(0, 0), clock.Now()));
    EXPECT_EQ(written.size(), writes);

    vehicleMoving->Write(false); // runs a step itself: standing still writes 0
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    EXPECT_TRUE(controller->ClosedLoopStep(Delta(20, 1000), 10.0, clock.Now(), Delta(0, 0), clock.Now()));
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
}

TEST_F(ClosedLoop, StandingStillGivesZeroAndNoSaturation)
{
    factory.Get<int>("TestMaxRPM")->Write(100);
    Begin();
    vehicleMoving->Write(false);
    EXPECT_TRUE(Run(Law[0], 40));
    EXPECT_DOUBLE_EQ(Percent(), 0.0);
    EXPECT_FALSE(controller->feedbackTimer->IsEnabled());
}

TEST_F(ClosedLoop, ZeroMaximumCountsGiveZeroWithoutSaturationOrError)
{
    struct Case {
        const char* name;
        const char* item;
    };
    for (const Case& c : {Case{"max RPM 0", "TestMaxRPM"}, Case{"pulses per revolution 0", "TestPulsesPerRev"}}) {
        SCOPED_TRACE(c.name);
        factory.Get<int>("TestMaxRPM")->Write(500);
        factory.Get<int>("TestPulsesPerRev")->Write(50);
        Begin();
        factory.Get<int>(c.item)->Write(0);
        EXPECT_EQ(controller->MaxCounts(), 0u);
        for (long t = 100; t <= 7000; t += 100) {
            clock.Advance(100);
            Speed(20);
            EXPECT_DOUBLE_EQ(Percent(), 0.0);
        }
        EXPECT_FALSE(controller->feedbackTimer->IsEnabled());
        EXPECT_FALSE(controller->feedbackError->Read());
        EXPECT_FALSE(controller->rangeError->Read());
        controller->loopMode->Write(ExtendedLoopMode_Open);
        clock.Advance(100);
        Speed(20);
        EXPECT_DOUBLE_EQ(Percent(), 0.0);
        EXPECT_DOUBLE_EQ(controller->RpmFromCounts(200, Ms(1000)), c.item == std::string("TestPulsesPerRev") ? 0.0 : 240.0);
        EXPECT_TRUE(AllWrittenFinite());
        controller->loopMode->Write(ExtendedLoopMode_Closed);
        controller.reset();
    }
}

TEST_F(ClosedLoop, NonFiniteTargetNeverReachesTheItem)
{
    class Wild : public coredata::test::TestFlowController {
    public:
        double ComputeTargetFeedback(unsigned short, double setRate) override { return setRate; }
    };
    for (double target : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        factory.Get<double>("TestSet")->Write(target);
        Wild wild;
        wild.RequestRestart();
        wild.MarkSpeedSample();
        wild.ClosedLoopStep(Delta(20, 1000), target, clock.Now(), Delta(0, 0), clock.Now());
        wild.MarkSpeedSample();
        wild.MarkFeedbackSample();
        wild.ClosedLoopStep(Delta(20, 1000), target, clock.Now(), Delta(0, 0), clock.Now());
        EXPECT_DOUBLE_EQ(wild.OpenLoopPercent(Delta(20, 1000), target), 0.0);
    }
    // Target 0: the correction (0) meets level + T x G, so the level is 0.1 and the raw percentage 10.
    EXPECT_DOUBLE_EQ(Percent(), 10.0 / 25000.0);
    EXPECT_TRUE(AllWrittenFinite());
}

// A restart starts from nothing of before it, whatever comes with it in its step: a
// start-up whose first frame spans a hold-up (its step held up and a start-up at once),
// a start-up whose counts are unknown, speed counts of a hold-up, a rise of the rate.
// A loop that ran for 2 s, then had no feedback for 1.5 s (its extrapolation grown to
// some 285 counts), restarts; from there on it steps exactly as a loop that starts
// there afresh does, on the same samples.
TEST_F(ClosedLoop, ARestartKeepsNothingOfBeforeIt)
{
    struct Case {
        const char* name;
        SampleVerdict verdict;
        bool feedback;       // a feedback sample comes with the restart's step
        bool asked = false;  // the restart is asked for (a rise of the rate), not a start-up
    };
    const Case cases[] = {
        {"asked for", {}, false, true},
        {"start-up over a hold-up", {false, true, false, true}, true},
        {"start-up with unknown counts", {true, false, false, true}, true},
        {"start-up with held-up speed counts", {false, true, true, true}, true},
        {"asked for, with held-up feedback", {false, true, false, false}, true, true},
    };
    factory.Get<int>("TestGain")->Write(150);
    TestFlowController::DeclareItems(factory, "Fresh");
    factory.Get<int>("FreshGain")->Write(150);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin();
        TestFlowController& worn = *controller;
        const auto step = [this](TestFlowController& loop, int speed, int feedback, const SampleVerdict& verdict = {}) {
            if (feedback >= 0)
                loop.MarkFeedbackSample();
            loop.MarkSpeedSample();
            loop.ClosedLoopStep(Delta(speed, 100), 10.0, clock.Now(), Delta(std::max(feedback, 0), 100), clock.Now(),
                                verdict);
        };
        worn.RequestRestart();
        for (int i = 0; i < 20; ++i) {
            clock.Advance(100);
            step(worn, 2, 19);
        }
        // The module is silent: the loop extrapolates at its rate.
        for (int i = 0; i < 15; ++i) {
            clock.Advance(100);
            step(worn, 2, -1);
        }
        TestFlowController fresh("Fresh");
        clock.Advance(100);
        for (TestFlowController* loop : {&worn, &fresh}) {
            if (c.asked)
                loop->RequestRestart();
            step(*loop, 2, c.feedback ? 7 : -1, loop == &fresh && !c.asked ? SampleVerdict{false, false, false, true} : c.verdict);
        }
        EXPECT_DOUBLE_EQ(worn.OutputLevel(), fresh.OutputLevel()) << "the restart's level";
        for (int i = 1; i <= 30; ++i) {
            clock.Advance(100);
            step(worn, 2, 15 + i % 5);
            step(fresh, 2, 15 + i % 5);
            ASSERT_DOUBLE_EQ(worn.OutputLevel(), fresh.OutputLevel()) << i * 100 << " ms after the restart";
        }
        controller.reset();
    }
}

// The restart takes the speed the speedometer gives over its window, not the step's
// sample (here 2 counts in 17 ms, a frame that came late and the next on time). While
// the window is short, the level rises with it as it grows and is never lowered by it;
// once it has settled, the window no longer moves the level.
TEST_F(ClosedLoop, ARestartTakesTheSpeedometersWindow)
{
    auto window = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);
    const auto given = [&window](int counts, long ms, SpeedWindow::State state) {
        SpeedWindow w;
        w.counts = counts;
        w.span = Ms(ms);
        w.state = state;
        window->Write(w);
    };
    struct Step {
        int counts;
        long ms;
        SpeedWindow::State state;
        double level; // counts a minute: 10 x the window's counts over its span
    };
    const Step settled[] = {{30, 1500, SpeedWindow::Settled, 12000.0}, {40, 1000, SpeedWindow::Settled, 12000.0}};
    const Step growing[] = {{4, 1000, SpeedWindow::Short, 2400.0},
                            {10, 1000, SpeedWindow::Short, 6000.0},
                            {6, 1000, SpeedWindow::Short, 6000.0},
                            {21, 1050, SpeedWindow::Settled, 12000.0},
                            {30, 1000, SpeedWindow::Settled, 12000.0}};
    for (const auto& steps : {std::vector<Step>(std::begin(settled), std::end(settled)),
                              std::vector<Step>(std::begin(growing), std::end(growing))}) {
        Begin();
        controller->RequestRestart();
        for (const Step& s : steps) {
            given(s.counts, s.ms, s.state);
            clock.Advance(100);
            controller->MarkSpeedSample();
            // No feedback yet: the loop holds the level it has.
            controller->ClosedLoopStep(Delta(2, 17), 10.0, clock.Now(), Delta(0, 0), clock.Now());
            EXPECT_DOUBLE_EQ(controller->OutputLevel(), s.level) << s.counts << " counts over " << s.ms << " ms";
        }
        controller.reset();
    }
    window->Write(SpeedWindow{});
}

// A feedback frame the module sent before a restart may be read after it: frames of the
// modules' bus and of the vehicle's are read in their own order. Counted before the
// restart, it says nothing of what the restarted loop drove, so it neither ends the
// restart's wait for its first feedback nor enters its counts: a motor turning in it
// would count as delivered after the restart and start the loop below the rate, one
// standing in it as a shortfall. The loop steps exactly as one that never read it does.
TEST_F(ClosedLoop, AFeedbackSampleFromBeforeARestartChangesNothingAfterIt)
{
    struct Case {
        const char* name;
        int counts; // of the sample read after the restart, over its 100 ms
        long beforeMs; // stamped this long before the restart's speed sample
    };
    const Case cases[] = {
        {"the motor turning, 40 ms before", 30, 40},
        {"the motor standing, 10 ms before", 0, 10},
        {"the motor standing, 1 ms before", 0, 1},
    };
    // The motor comes up to speed over half a second after the restart.
    const int spinUp[] = {2, 8, 13, 16, 18, 19, 20, 20, 20, 20, 20, 20, 20, 20, 20};
    TestFlowController::DeclareItems(factory, "Fresh");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin();
        factory.Get<int>("TestGain")->Write(150);
        factory.Get<int>("FreshGain")->Write(150);
        TestFlowController fresh("Fresh");
        TestFlowController& late = *controller;
        const auto speedStep = [this](TestFlowController& loop, int feedback) {
            if (feedback >= 0)
                loop.MarkFeedbackSample();
            loop.MarkSpeedSample();
            loop.ClosedLoopStep(Delta(2, 100), 10.0, clock.Now(), Delta(std::max(feedback, 0), 100), clock.Now());
        };
        clock.Advance(100);
        const timespec restart = clock.Now();
        for (TestFlowController* loop : {&late, &fresh}) {
            loop->RequestRestart();
            speedStep(*loop, -1);
        }
        // Read after the restart, stamped before it; no speed sample with it.
        clock.Advance(5);
        timespec stamped{};
        const timespec before = Ms(c.beforeMs);
        TimespecSubtract(&stamped, &restart, &before);
        late.MarkFeedbackSample();
        late.ClosedLoopStep(Delta(2, 100), 10.0, restart, Delta(c.counts, 100), stamped);
        ASSERT_DOUBLE_EQ(late.OutputLevel(), fresh.OutputLevel()) << "the restart's level";
        clock.Advance(45);
        for (std::size_t i = 0; i < std::size(spinUp); ++i) {
            // The module's frame, then the vehicle's 50 ms later.
            for (TestFlowController* loop : {&late, &fresh}) {
                loop->MarkFeedbackSample();
                loop->ClosedLoopStep(Delta(2, 100), 10.0, restart, Delta(spinUp[i], 100), clock.Now());
            }
            clock.Advance(50);
            speedStep(late, -1);
            speedStep(fresh, -1);
            ASSERT_DOUBLE_EQ(late.OutputLevel(), fresh.OutputLevel()) << (i + 1) * 100 << " ms after the restart";
            clock.Advance(50);
        }
        controller.reset();
    }
}

} // namespace
