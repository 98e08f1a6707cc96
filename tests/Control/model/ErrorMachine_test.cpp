#include "ControllerFixture.h"

#include <ostream>
#include <string>
#include <vector>

// The feedback-error and range-error machine on the virtual clock. The output is
// held saturated (maximum counts 50 per minute against a target of 200 counts per
// 100 ms) by a speed sample every 100 ms, each after a feedback sample of 1 count
// ("with feedback") or of none; saturation begins at the first step, S.
namespace {

using coredata::test::ControllerFixture;

struct Flags {
    bool feedbackError, secondStage, rangeError;
    bool operator==(const Flags& o) const
    {
        return feedbackError == o.feedbackError && secondStage == o.secondStage && rangeError == o.rangeError;
    }
};

std::ostream& operator<<(std::ostream& out, const Flags& f)
{
    return out << "{FB " << f.feedbackError << ", second stage " << f.secondStage << ", range " << f.rangeError << "}";
}

class ErrorMachine : public ControllerFixture {
protected:
    void Begin()
    {
        factory.Get<int>("TestMaxRPM")->Write(1);
        factory.Get<bool>("TestDefaultOpen")->Write(false);
        Make();
        Feedback(0); // the feedback counter's reference
        clock.Advance(100);
        start = clock.NowMilliseconds();
        StepAt(start);
    }

    void StepAt(long at)
    {
        clock.Advance(at - clock.NowMilliseconds());
        // The module reports its counter at every step, moved on or not.
        Feedback(withFeedback ? 1 : 0);
        Speed(20);
    }

    // Steps every 100 ms strictly before S + offset, then moves the clock to it.
    void RunUntil(long offset)
    {
        for (long at = clock.NowMilliseconds() + 100; at < start + offset; at += 100)
            StepAt(at);
        clock.Advance(start + offset - clock.NowMilliseconds());
    }

    Flags Read()
    {
        return Flags{controller->feedbackError->Read(), controller->secondStageError->Read(),
                     controller->rangeError->Read()};
    }

    long start = 0;
    bool withFeedback = false;
};

TEST_F(ErrorMachine, DelaysOfTheTwoChecks)
{
    struct Row {
        const char* name;
        bool feedback;   // feedback counts arrive at every step
        long offset;     // ms after S
        bool stepThere;  // a step at S + offset
        bool feedbackError, secondStage, rangeError;
        bool firstTimerOn;
    };
    const std::vector<Row> rows = {
        {"no feedback, 4999 ms", false, 4999, true, false, false, false, true},
        {"no feedback, 5000 ms before the step", false, 5000, false, false, false, false, true},
        {"no feedback, 5000 ms and a step", false, 5000, true, true, false, false, true},
        {"no feedback, 14999 ms", false, 14999, true, true, false, false, true},
        {"no feedback, 15000 ms", false, 15000, false, true, true, false, false},
        {"feedback, 4999 ms", true, 4999, true, false, false, false, false},
        {"feedback, 5000 ms before the step", true, 5000, false, false, false, false, false},
        {"feedback, 5000 ms and a step", true, 5000, true, false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        controller.reset();
        withFeedback = row.feedback;
        Begin();
        EXPECT_EQ(controller->feedbackTimer->IsEnabled(), !row.feedback);
        EXPECT_EQ(controller->rangeTimer->IsEnabled(), row.feedback);
        RunUntil(row.offset);
        if (row.stepThere)
            StepAt(start + row.offset);
        EXPECT_EQ(Read(), (Flags{row.feedbackError, row.secondStage, row.rangeError}));
        EXPECT_EQ(controller->feedbackTimer->IsEnabled(), row.firstTimerOn);
        EXPECT_DOUBLE_EQ(Percent(), 100.0);
    }
}

TEST_F(ErrorMachine, FeedbackReturningBetweenTheDelaysClearsTheErrorWithoutSecondStage)
{
    Begin();
    const auto secondStageWrites = factory.WriteCount("TestDefaultOpen");
    RunUntil(5000);
    StepAt(start + 5000);
    ASSERT_TRUE(controller->feedbackError->Read());

    withFeedback = true;
    StepAt(start + 6000); // this step still publishes the first stage
    EXPECT_TRUE(controller->feedbackError->Read());
    EXPECT_FALSE(controller->feedbackTimer->IsEnabled());
    StepAt(start + 6100);
    EXPECT_FALSE(controller->feedbackError->Read());

    RunUntil(20000);
    EXPECT_FALSE(controller->secondStageError->Read());
    EXPECT_EQ(factory.WriteCount("TestDefaultOpen"), secondStageWrites);
    // Saturated with feedback since S + 6000: the range error instead.
    EXPECT_TRUE(controller->rangeError->Read());
}

TEST_F(ErrorMachine, RangeErrorFallsAtTheStepAfterTheOutputLeavesSaturation)
{
    withFeedback = true;
    Begin();
    RunUntil(5100);
    StepAt(start + 5100);
    ASSERT_TRUE(controller->rangeError->Read());
    controller->maxRpm->Write(500); // 25000 per minute: far from saturated now
    StepAt(start + 5200);
    EXPECT_LT(Percent(), 100.0);
    EXPECT_TRUE(controller->rangeError->Read()); // published before the check clears the latch
    StepAt(start + 5300);
    EXPECT_FALSE(controller->rangeError->Read());
    EXPECT_FALSE(controller->rangeTimer->IsEnabled());
}

TEST_F(ErrorMachine, SystemActiveChangeClearsEverything)
{
    // Feedback at S only: saturated with feedback from S, without from S + 100 (the
    // with-feedback value is kept), so both timers run.
    struct Moment {
        const char* name;
        long offset;
        Flags before;
        bool systemActive;
    };
    const std::vector<Moment> moments = {
        {"both delays running", 200, Flags{false, false, false}, false},
        {"range error latched", 5000, Flags{false, false, true}, true},
        {"second stage", 15100, Flags{true, true, false}, false},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        controller.reset();
        factory.Get<bool>("SystemActive")->Write(!m.systemActive);
        withFeedback = true;
        Begin();
        withFeedback = false;
        RunUntil(m.offset);
        StepAt(start + m.offset);
        EXPECT_EQ(Read(), m.before);
        if (m.offset == 200) {
            EXPECT_TRUE(controller->feedbackTimer->IsEnabled());
            EXPECT_TRUE(controller->rangeTimer->IsEnabled());
        }
        factory.Get<bool>("SystemActive")->Write(m.systemActive);
        EXPECT_EQ(Read(), (Flags{false, false, false}));
        EXPECT_FALSE(controller->feedbackTimer->IsEnabled());
        EXPECT_FALSE(controller->rangeTimer->IsEnabled());
        EXPECT_EQ(clock.EnabledTimers(), 0);
    }
}

TEST_F(ErrorMachine, ATimerOutlivingItsControllerCallsNothing)
{
    Begin();
    auto timer = controller->feedbackTimer;
    ASSERT_TRUE(timer->IsEnabled());
    controller.reset();
    clock.Advance(20000); // would run the check of a destroyed controller
    SUCCEED();
}

// The effective mode from the loop mode and the manual items; the base ignores the
// second-stage flag (controllers that fall back to open loop add that rule).
TEST_F(ControllerFixture, EvaluateModeTable)
{
    struct Row {
        ExtendedLoopMode loopMode;
        bool manualEnabled, manualActive, secondStage;
        ExtendedLoopMode mode;
    };
    const std::vector<Row> rows = {
        {ExtendedLoopMode_OnOff, true, true, false, ExtendedLoopMode_OnOff},
        {ExtendedLoopMode_Manual, false, false, false, ExtendedLoopMode_Manual},
        {ExtendedLoopMode_Open, true, true, false, ExtendedLoopMode_Manual},
        {ExtendedLoopMode_Open, true, false, false, ExtendedLoopMode_Open},
        {ExtendedLoopMode_Open, false, true, false, ExtendedLoopMode_Open},
        {ExtendedLoopMode_Closed, true, true, false, ExtendedLoopMode_Manual},
        {ExtendedLoopMode_Closed, false, true, false, ExtendedLoopMode_Closed},
        {ExtendedLoopMode_Closed, false, false, true, ExtendedLoopMode_Closed},
        {ExtendedLoopMode_Open, false, false, true, ExtendedLoopMode_Open},
    };
    Make();
    for (const Row& row : rows) {
        SCOPED_TRACE("loop mode " + std::to_string(row.loopMode) + " manual " + std::to_string(row.manualEnabled) +
                     std::to_string(row.manualActive) + " second stage " + std::to_string(row.secondStage));
        controller->manualEnabled->Write(row.manualEnabled);
        controller->manualActive->Write(row.manualActive);
        controller->secondStageError->Write(row.secondStage);
        controller->loopMode->Write(row.loopMode);
        EXPECT_EQ(controller->mode->Read(), row.mode);

        // The same inputs again: no mode write, no mode-change call.
        const auto writes = factory.WriteCount("TestMode");
        const int changes = controller->modeChanges;
        controller->loopMode->Write(row.loopMode);
        controller->manualActive->Write(row.manualActive);
        EXPECT_EQ(factory.WriteCount("TestMode"), writes);
        EXPECT_EQ(controller->modeChanges, changes);
    }
}

TEST_F(ControllerFixture, ModeChangeRunsAStep)
{
    Make();
    const int updates = controller->updates;
    controller->loopMode->Write(ExtendedLoopMode_Open);
    EXPECT_EQ(controller->modeChanges, 1);
    EXPECT_EQ(controller->updates, updates + 1);
}

TEST_F(ControllerFixture, MissingStoreItemFailsTheConstructor)
{
    for (const char* name : {"SystemActive", "FunctionSpeedLimit", "SpreaderLocked", "SpeedoPulsePerDist"}) {
        SCOPED_TRACE(name);
        // A store without the one item.
        coredata::test::LocalTestFactory store;
        for (const char* other : {"SystemActive", "FunctionSpeedLimit", "SpreaderLocked"})
            if (std::string(other) != name)
                store.Declare<bool>(other, false);
        if (std::string(name) != "SpeedoPulsePerDist")
            store.Declare<double>("SpeedoPulsePerDist", 3600.0);
        try {
            coredata::test::TestFlowController c("Other");
            ADD_FAILURE() << "constructed without " << name;
        } catch (const CoreData::Factory::InvalidName& e) {
            EXPECT_EQ(std::string(e.what()), std::string(name) + " does not exist or is not of the requested type");
        }
    }
}

} // namespace
