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
// the target, each sample over the time since the one before (the first since the
// restart).
const std::vector<Step> Law = {
    {"restart", true, -1, 0, 0, 1000, 48.00, 12000.0},
    {"B", false, 190, 1000, 2000, 2000, 48.08, 12020.0},
    {"C", false, 180, 900, 2900, 3000, 48.084, 12021.05},
    {"D", false, 200, 1000, 3900, 4000, 48.08, 12020.00},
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
// hold, and the loop corrects over what it spans: what the steps asked from its start
// on, against what it counted. So do 5 s of speed samples without one, after which the
// loop integrates the missing counts and the error machine sees the saturation. A
// first sample that spans more than two of the loop's steps (a module that reports
// more slowly than the speed comes) only starts the count: the next corrects over the
// time since it.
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
          // 190 counts from 2900 to 3900, the step at 4000: A = 19 + 190 against what
          // the steps asked from 2900 on, 20 + 200.
          {"the first sample", false, 190, 1000, 3900, 4000, 48.088, 12022.0}}},
        {"a slow module's feedback",
         {Law[0],
          // 300 counts from -1000 to 1500: they start the count, at 1500.
          {"the first sample", false, 300, 2500, 1500, 2000, 48.0, 12000.0},
          {"none in this step", false, -1, 0, 0, 3000, 48.0, 12000.0},
          // 450 counts from 1500 to 4000, against what the steps asked from 1500 on
          // (100 + 200 + 200): the level + (500 - 450) x G.
          {"the next", false, 450, 2500, 4000, 4000, 48.4, 12100.0}}},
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
    Run(Step{"flood", false, 7000, 1000, 2000, 2000, 0, 0});
    EXPECT_DOUBLE_EQ(controller->OutputLevel(), 0.1);
    EXPECT_DOUBLE_EQ(Percent(), 10.0 / 25000.0);
}

// Without a speedometer the step's speed sample is the speed of now. A restart asked for
// where it holds no counts starts at 0 and stays asked for: the level of before it was
// that of another speed, and none runs on it. A step without an interval (no speed
// sample: one run by a feedback sample or a change of the state) writes nothing and
// leaves the restart for the next speed sample. Either way the loop that ran at 12000
// counts a minute (T x G over many steps) never steps on from there.
TEST_F(ClosedLoop, WithoutASpeedARestartDrivesNothingAndWaits)
{
    struct Case {
        const char* name;
        int counts;
        long ms;
        bool wrote;
        double level;
    };
    for (const Case& c : {Case{"no counts", 0, 1000, true, 0.0}, Case{"no interval", 20, 0, false, 12000.0}}) {
        SCOPED_TRACE(c.name);
        Begin();
        controller->RequestRestart();
        Run(Law[0]);
        ASSERT_DOUBLE_EQ(controller->OutputLevel(), 12000.0);
        const auto writes = written.size();
        controller->RequestRestart();
        controller->MarkSpeedSample();
        controller->MarkFeedbackSample(); // feedback has come: a regular step would integrate
        EXPECT_EQ(controller->ClosedLoopStep(Delta(c.counts, c.ms), 20.0, clock.Now(), Delta(190, 1000), clock.Now()),
                  c.wrote);
        EXPECT_DOUBLE_EQ(controller->OutputLevel(), c.level);
        EXPECT_EQ(written.size(), writes + (c.wrote ? 1 : 0));
        EXPECT_DOUBLE_EQ(Percent(), c.wrote ? 0.0 : 48.0);
        // The restart is still asked for: the next speed sample starts it, at the rate of now.
        controller->MarkSpeedSample();
        controller->ClosedLoopStep(Delta(20, 1000), 20.0, clock.Now(), Delta(0, 0), clock.Now());
        EXPECT_DOUBLE_EQ(controller->OutputLevel(), 24000.0);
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

// The loop ran at 20 speed counts a second (its level 12020 counts a minute, a little above
// the target's 12000); the truck drove on at 5 while it did not step. Whatever the step
// that comes first after a restart (a speed sample, a feedback sample or the change of
// the state, its speed sample the one of before, the new-speed flag left set by the
// steps the loop did not take), the restart starts from the speedometer's window of now
// there: the target of 5 counts a second, 3000. With no speed in the window it starts at
// 0 and waits for one. A loop that goes on from where it stood keeps its level for the
// speed of then, scaled to the speed of now (3005), and holds it while the motor, at rest
// meanwhile, comes back up; a restart asked for as well goes before it.
TEST_F(ClosedLoop, EveryRestartStartsFromTheWindowOfNow)
{
    enum class Ask { Restart, Continue, Both };
    struct Case {
        const char* name;
        Ask ask;
        bool speedSample; // the first step after it brings one
        int countsNow;    // in the window of now, over a second
        double level;
    };
    const Case cases[] = {
        {"restart at a speed sample", Ask::Restart, true, 5, 3000.0},
        {"restart at a step without one", Ask::Restart, false, 5, 3000.0},
        {"restart, no speed", Ask::Restart, true, 0, 0.0},
        {"restart, no speed, at a step without one", Ask::Restart, false, 0, 0.0},
        {"going on at a speed sample", Ask::Continue, true, 5, 3005.0},
        {"going on at a step without one", Ask::Continue, false, 5, 3005.0},
        {"going on at the same speed", Ask::Continue, false, 20, 12020.0},
        {"going on and a restart", Ask::Both, false, 5, 3000.0},
    };
    auto window = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);
    const auto given = [&window](int counts) {
        SpeedWindow w;
        w.counts = counts;
        w.span = Ms(1000);
        w.state = counts == 0 ? SpeedWindow::Short : SpeedWindow::Settled;
        window->Write(w);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        given(20);
        Begin();
        controller->RequestRestart();
        Run(Law[0]);
        Run(Law[1]);
        ASSERT_DOUBLE_EQ(controller->OutputLevel(), 12020.0);
        controller->LoopStands();
        given(c.countsNow);
        clock.Advance(20000);
        controller->MarkSpeedSample(); // left set by the steps the loop did not take
        if (c.ask != Ask::Restart)
            controller->ContinueLoop();
        if (c.ask != Ask::Continue)
            controller->RequestRestart();
        EXPECT_TRUE(controller->ClosedLoopStep(c.speedSample ? Delta(c.countsNow / 10, 100) : Delta(0, 0), 10.0,
                                               clock.Now(), Delta(0, 0), clock.Now()));
        EXPECT_DOUBLE_EQ(controller->OutputLevel(), c.level);
        EXPECT_NEAR(Percent(), c.level / 250.0, 1e-9);
        if (c.countsNow == 0) {
            // Still asked for: the first speed known starts it.
            given(5);
            clock.Advance(100);
            controller->MarkSpeedSample();
            controller->ClosedLoopStep(Delta(1, 100), 10.0, clock.Now(), Delta(0, 0), clock.Now());
            EXPECT_DOUBLE_EQ(controller->OutputLevel(), 3000.0) << "once the speed is known";
        } else if (c.ask == Ask::Continue) {
            // The motor comes back up: the half of what it turned at this level, scaled, is
            // no shortfall yet.
            const int half = static_cast<int>(c.level / 60.0 / 10.0 / 2.0);
            for (int i = 0; i < 2; ++i) {
                clock.Advance(100);
                controller->MarkFeedbackSample();
                controller->MarkSpeedSample();
                controller->ClosedLoopStep(Delta(c.countsNow / 10, 100), 10.0, clock.Now(), Delta(half, 100),
                                           clock.Now());
            }
            EXPECT_DOUBLE_EQ(controller->OutputLevel(), c.level) << "while the motor comes back up";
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
