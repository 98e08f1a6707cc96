#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/SymmetricalHysteresisCondition.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include "ConditionRecorder.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::ConditionRecorder;
using coredata::test::VirtualClock;
using Values = std::vector<bool>;

const int Period = 1000;

// A hysteresis condition over a bool item the test writes, on a fresh timer of
// the virtual clock, as its creators hand one over.
class Hysteresis : public ::testing::Test {
protected:
    void Build(bool initialInput)
    {
        input->Write(initialInput);
        condition = MakeHysteresisCondition(MakeDatumCondition(input), TimerFactory::Make(Period, false));
        seen = std::make_unique<ConditionRecorder>(condition);
    }

    // Writes the input at the given time from the start, moving the clock there.
    void WriteAt(std::int64_t when, bool value)
    {
        clock.Advance(when - clock.NowMilliseconds());
        input->Write(value);
    }

    void AdvanceTo(std::int64_t when) { clock.Advance(when - clock.NowMilliseconds()); }

    VirtualClock clock;
    std::shared_ptr<DiscreteDatum<bool>> input = DiscreteDatum<bool>::Create();
    ConditionPtr condition;
    std::unique_ptr<ConditionRecorder> seen;
};

TEST_F(Hysteresis, InputTrueAtBuildBecomesTrueAfterOnePeriod)
{
    Build(true);
    EXPECT_FALSE(condition->Evaluate());
    EXPECT_EQ(clock.EnabledTimers(), 1);
    AdvanceTo(Period - 1);
    EXPECT_FALSE(condition->Evaluate());
    EXPECT_TRUE(seen->values.empty());
    AdvanceTo(Period);
    EXPECT_TRUE(condition->Evaluate());
    EXPECT_EQ(seen->values, Values{true});
    EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST_F(Hysteresis, InputFalseAtBuildStaysIdle)
{
    Build(false);
    EXPECT_EQ(clock.EnabledTimers(), 0);
    AdvanceTo(10 * Period);
    EXPECT_FALSE(condition->Evaluate());
    EXPECT_TRUE(seen->values.empty());
}

TEST_F(Hysteresis, PulseShorterThanThePeriodIsSwallowed)
{
    Build(false);
    WriteAt(100, true);
    WriteAt(100 + Period - 1, false);
    EXPECT_EQ(clock.EnabledTimers(), 0);
    AdvanceTo(5 * Period);
    EXPECT_FALSE(condition->Evaluate());
    EXPECT_TRUE(seen->values.empty());
}

// A second rise starts a full period of its own.
TEST_F(Hysteresis, RiseAfterAGlitchWaitsAFullPeriodFromThatRise)
{
    Build(false);
    WriteAt(0, true);
    WriteAt(400, false);
    WriteAt(500, true);
    AdvanceTo(500 + Period - 1);
    EXPECT_TRUE(seen->values.empty());
    AdvanceTo(500 + Period);
    EXPECT_EQ(seen->values, Values{true});
}

// Writing the same value again re-emits the input but does not restart the period.
TEST_F(Hysteresis, ReemittedInputDoesNotRestartThePeriod)
{
    Build(false);
    WriteAt(0, true);
    WriteAt(300, true);
    WriteAt(600, true);
    WriteAt(Period - 1, true);
    AdvanceTo(Period);
    EXPECT_EQ(seen->values, Values{true});
}

TEST_F(Hysteresis, FallIsDelayedByTheSamePeriod)
{
    Build(true);
    AdvanceTo(Period);
    WriteAt(2000, false);
    AdvanceTo(2000 + Period - 1);
    EXPECT_TRUE(condition->Evaluate()); // the old value during the period
    WriteAt(2000 + Period - 1, false);  // a repeat does not restart the fall either
    AdvanceTo(2000 + Period);
    EXPECT_FALSE(condition->Evaluate());
    EXPECT_EQ(seen->values, (Values{true, false}));

    // and a short dip while true is swallowed as well
    WriteAt(5000, true);
    AdvanceTo(5000 + Period);
    WriteAt(7000, false);
    WriteAt(7500, true);
    AdvanceTo(10000);
    EXPECT_EQ(seen->values, (Values{true, false, true}));
}

// The timer is disabled and detached before it goes; a period that was running
// never reaches the destroyed condition, even if the timer lived on.
TEST_F(Hysteresis, DestroyedWhilePendingNeverFires)
{
    input->Write(true);
    auto timer = TimerFactory::Make(Period, false);
    condition = MakeHysteresisCondition(MakeDatumCondition(input), timer);
    EXPECT_TRUE(timer->IsEnabled());

    condition.reset();
    EXPECT_FALSE(timer->IsEnabled());
    EXPECT_FALSE(static_cast<bool>(timer->handler));
    AdvanceTo(3 * Period);
    input->Write(false); // the input's handler went with the condition

    timer.reset();
    EXPECT_EQ(clock.LiveTimers(), 0);
}

TEST_F(Hysteresis, ChainsLikeAnyCondition)
{
    auto other = LocalFactory::GetDatum<bool>("HysteresisTestLocal", false);
    other->Write(true);
    ConditionPtr debounced = MakeLocalDatumHysteresisCondition("HysteresisTestLocal", TimerFactory::Make(500, false));
    ConditionPtr twice = MakeHysteresisCondition(debounced, TimerFactory::Make(500, false));
    ConditionRecorder seenTwice(twice);
    AdvanceTo(500);
    EXPECT_TRUE(debounced->Evaluate());
    EXPECT_FALSE(twice->Evaluate());
    AdvanceTo(1000);
    EXPECT_EQ(seenTwice.values, Values{true});
}

} // namespace
