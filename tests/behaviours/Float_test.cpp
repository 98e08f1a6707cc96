/*
 * Tests of the Float behaviour on the plough-controls fixture, which builds floats with MakeFloat
 * for a type and an owner name. The movement given to SetMovement, the type, the delays and an
 * optional enable input decide which of three outputs is on; On reads them and checks that the
 * active item and IsActive agree. The main table runs in one loop, each case with its own owner so
 * earlier cases leave no items behind, and each ends with Reset and a check that no timer is still
 * enabled. Other tests cover the display name lists, the adjustable percent, the inputs that
 * switch a float off, disabling, the owner hook and the delay range.
 */
#include "PloughControlsFixture.h"

#include "behaviours/Float.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::PloughControlsFixture;

class Floats : public PloughControlsFixture {
protected:
    // The outputs that are on, as "S" (single-acting), "D" (dual), "P" (power).
    std::string On(const Float& floatMode, const std::string& owner)
    {
        std::string on;
        // "S" comes from HoldsOutput rather than an item; "D" and "P" are read from the local
        // _FLT_DA and _FLT_PF items.
        if (floatMode.HoldsOutput())
            on += "S";
        if (Read<bool>(owner + "_FLT_DA", true))
            on += "D";
        if (Read<bool>(owner + "_FLT_PF", true))
            on += "P";
        // _FLT_AS and IsActive must both be true exactly when at least one output is on.
        EXPECT_EQ(Read<bool>(owner + "_FLT_AS", true), !on.empty());
        EXPECT_EQ(floatMode.IsActive(), !on.empty());
        return on;
    }
};

// INT_MIN is never a movement in the table, so it marks a step that only advances the clock.
constexpr int Keep = INT_MIN; // no new movement in this step

// Unbound binds no enable input; On and Off bind one that was written true or false beforehand.
enum class EnableInput { Unbound, On, Off };

TEST_F(Floats, FollowTheMovementTheDelayAndTheTypeOnTheClock)
{
    // The float arms above 90 and lets go below -10: 91 arms and 90 does not, -10 keeps it and -11
    // lets go. The delay is set in seconds, so 3 holds off the output for 3000 ms.
    struct Step {
        int own;      // the movement (own, opposite) unless own is Keep
        int opposite;
        int advance;  // milliseconds, after the movement
        const char* on;
    };
    // By type: 0 never switches on, 1 and 5 drive S, 2 drives D, 3 and 4 drive P. Types 6 to 9
    // choose by the enable input: 6 gives D when on or unbound and S when off, 7 gives P or S, 8
    // and 9 give P or D. For types 1 to 5 an enable that reads false keeps the float off.
    struct Case {
        const char* what;
        int type;
        int delay;
        EnableInput enable;
        std::vector<Step> steps;
    } const cases[] = {
        {"90 does not arm, 91 does", 1, 0, EnableInput::Unbound, {{90, 0, 0, ""}, {91, 0, 0, "S"}}},
        {"-10 keeps it, -11 lets go", 1, 0, EnableInput::Unbound, {{100, 0, 0, "S"}, {0, 0, 0, "S"}, {-10, 0, 0, "S"}, {-11, 0, 0, ""}}},
        {"the delay runs 3000 ms, not 2999", 1, 3, EnableInput::Unbound, {{95, 0, 2999, ""}, {Keep, 0, 1, "S"}}},
        {"falling to 90 stops the delay", 1, 3, EnableInput::Unbound, {{95, 0, 2000, ""}, {90, 0, 5000, ""}}},
        {"staying above 90 does not restart the delay", 1, 3, EnableInput::Unbound,
         {{95, 0, 2000, ""}, {100, 0, 999, ""}, {93, 0, 0, ""}, {Keep, 0, 1, "S"}}},
        {"a jump from 95 to -50 stops the delay", 1, 3, EnableInput::Unbound, {{95, 0, 1000, ""}, {-50, 0, 5000, ""}}},
        {"without own movement the opposite one counts against it", 1, 0, EnableInput::Unbound, {{0, 95, 0, ""}, {100, 0, 0, "S"}, {0, 11, 0, ""}}},
        {"type 0 never switches on", 0, 0, EnableInput::Unbound, {{100, 0, 10000, ""}}},
        {"type 2", 2, 0, EnableInput::Unbound, {{91, 0, 0, "D"}}},
        {"type 3", 3, 0, EnableInput::Unbound, {{91, 0, 0, "P"}}},
        {"type 4", 4, 0, EnableInput::Unbound, {{91, 0, 0, "P"}}},
        {"type 5", 5, 0, EnableInput::Unbound, {{91, 0, 0, "S"}}},
        {"type 6 unbound enable: the secondary kind", 6, 0, EnableInput::Unbound, {{91, 0, 0, "D"}}},
        {"type 6 enable on", 6, 0, EnableInput::On, {{91, 0, 0, "D"}}},
        {"type 6 enable off", 6, 0, EnableInput::Off, {{91, 0, 0, "S"}}},
        {"type 7 enable on", 7, 0, EnableInput::On, {{91, 0, 0, "P"}}},
        {"type 7 enable off", 7, 0, EnableInput::Off, {{91, 0, 0, "S"}}},
        {"type 8 enable on", 8, 0, EnableInput::On, {{91, 0, 0, "P"}}},
        {"type 8 enable off", 8, 0, EnableInput::Off, {{91, 0, 0, "D"}}},
        {"type 9 enable on", 9, 0, EnableInput::On, {{91, 0, 0, "P"}}},
        {"type 9 enable off", 9, 0, EnableInput::Off, {{91, 0, 0, "D"}}},
        {"type 1 enable off", 1, 0, EnableInput::Off, {{100, 0, 10000, ""}}},
        {"type 2 enable off", 2, 0, EnableInput::Off, {{100, 0, 10000, ""}}},
        {"type 3 enable off", 3, 0, EnableInput::Off, {{100, 0, 10000, ""}}},
        {"type 4 enable off", 4, 0, EnableInput::Off, {{100, 0, 10000, ""}}},
        {"type 5 enable off", 5, 0, EnableInput::Off, {{100, 0, 10000, ""}}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The owners run "TZLR1_SW1_FW", "TZLR1_SW2_FW" and so on, giving each case fresh output
        // items.
        const std::string owner = "TZLR1_SW" + std::to_string(++number) + "_FW";
        auto floatMode = MakeFloat(c.type, owner);
        // Both delays are set, so the case's delay applies whichever kind the enable selects.
        floatMode->GetPrimaryDelay()->SetTime(c.delay);
        floatMode->GetSecondaryDelay()->SetTime(c.delay);
        if (c.enable != EnableInput::Unbound) {
            // The enable item is written before AddEnable, so its value is there when it is bound.
            Write<bool>(owner + "_Enable", c.enable == EnableInput::On, true);
            floatMode->AddEnable(owner + "_Enable", true);
        }
        for (const auto& step : c.steps) {
            if (step.own != Keep)
                floatMode->SetMovement(step.own, step.opposite);
            // An advance of 0 checks the outputs right after the movement.
            m_Clock.Advance(step.advance);
            EXPECT_EQ(On(*floatMode, owner), step.on)
                << "after (" << step.own << ", " << step.opposite << ") and " << step.advance << " ms";
        }
        // Reset must stop any running delay; otherwise its timer would still be enabled and fire
        // during the next case.
        floatMode->Reset();
        EXPECT_EQ(m_Clock.EnabledTimers(), 0);
    }
}

TEST_F(Floats, NamedOutputsGoToTheStoreAndTheDisplayLists)
{
    auto dual = MakeFloat(6, "TZLR1_SW1_FW");
    dual->SetPrimaryName("Wing", "TZLR1_SW1_FW");
    dual->SetSecondaryName("Wing Dual", "TZLR1_SW1_FW");
    auto pressure = MakeFloat(5, "TZLR1_SW2_FW");
    pressure->SetPrimaryName("Down Pressure", "TZLR1_SW2_FW");

    // Each named output adds "owner_FLT_kind-name," to a list. Type 6 lists SA and DA under
    // FloatNames, and type 5 lists SA under PressureNames.
    EXPECT_EQ(Read<std::string>("FloatNames"), "TZLR1_SW1_FW_FLT_SA-Wing,TZLR1_SW1_FW_FLT_DA-Wing Dual,");
    EXPECT_EQ(Read<std::string>("PressureNames"), "TZLR1_SW2_FW_FLT_SA-Down Pressure,");

    // Type 6 with no enable bound drives DA, not SA.
    dual->SetMovement(100, 0);
    EXPECT_TRUE(Read<bool>("TZLR1_SW1_FW_FLT_DA"));
    EXPECT_FALSE(Read<bool>("TZLR1_SW1_FW_FLT_SA"));
    pressure->SetMovement(100, 0);
    EXPECT_TRUE(Read<bool>("TZLR1_SW2_FW_FLT_SA"));
    // -100 is below -10, so the type 5 output goes off.
    pressure->SetMovement(-100, 0);
    EXPECT_FALSE(Read<bool>("TZLR1_SW2_FW_FLT_SA"));
}

TEST_F(Floats, DisplayListsStartAfreshOnEveryRunOfTheProgram)
{
    // Left in the store by an earlier run.
    Write<std::string>("FloatNames", "TZLR1_SW1_FW_FLT_SA-Wing,");
    auto floatMode = MakeFloat(1, "TZLR1_SW1_FW");
    floatMode->SetPrimaryName("Wing", "TZLR1_SW1_FW");
    auto second = MakeFloat(3, "TZLR1_SW2_FW");
    second->SetPrimaryName("Plow", "TZLR1_SW2_FW");
    // The stale list from the store is replaced by the first name rather than appended to; type 3
    // is listed as PF.
    EXPECT_EQ(Read<std::string>("FloatNames"), "TZLR1_SW1_FW_FLT_SA-Wing,TZLR1_SW2_FW_FLT_PF-Plow,");
}

TEST_F(Floats, AdjustablePowerPassesThePercentWhileActive)
{
    Write<int>("AdjustableFloatPercent", 40);
    auto floatMode = MakeFloat(4, "JS1_MAIN_FW");
    // APF reads 0 while inactive, passes the store percent while active, follows its changes (40,
    // then 65), and returns to 0 on letting go, ignoring later changes.
    EXPECT_EQ(Read<int>("JS1_MAIN_FW_FLT_APF", true), 0);
    floatMode->SetMovement(100, 0);
    EXPECT_EQ(Read<int>("JS1_MAIN_FW_FLT_APF", true), 40);
    Write<int>("AdjustableFloatPercent", 65);
    EXPECT_EQ(Read<int>("JS1_MAIN_FW_FLT_APF", true), 65);
    floatMode->SetMovement(-50, 0);
    EXPECT_EQ(Read<int>("JS1_MAIN_FW_FLT_APF", true), 0);
    Write<int>("AdjustableFloatPercent", 70);
    EXPECT_EQ(Read<int>("JS1_MAIN_FW_FLT_APF", true), 0);
}

TEST_F(Floats, SystemInputsAndTheCancelSwitchItOff)
{
    // Four store items and the local cancel input; IOEnable is the one whose false switches the
    // float off.
    struct {
        const char* item;
        bool local;
        bool off; // the value that switches the float off
    } const inputs[] = {
        {"EStopSystemsHalted", false, true}, {"IOEnable", false, false}, {"JoystickNormalizationModeActive", false, true},
        {"CommErrorActive", false, true},    {"FloatCancel", true, true},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.item);
        auto floatMode = MakeFloat(1, "JS1_MAIN_FW");
        floatMode->AddCancel("FloatCancel", true);
        floatMode->SetMovement(100, 0);
        ASSERT_TRUE(floatMode->IsActive());
        // While the input holds its off value, a new movement cannot switch on; once it returns, a
        // movement is needed to switch on again.
        Write<bool>(input.item, input.off, input.local);
        EXPECT_FALSE(floatMode->IsActive());
        floatMode->SetMovement(100, 0);
        EXPECT_FALSE(floatMode->IsActive());
        Write<bool>(input.item, !input.off, input.local);
        floatMode->SetMovement(100, 0);
        EXPECT_TRUE(floatMode->IsActive());
        floatMode->Reset();
    }
}

TEST_F(Floats, DisabledFloatHearsOnlyTheCommunicationError)
{
    auto floatMode = MakeFloat(1, "TZLR1_SW1_FW");
    int hooks = 0;
    // The hook counts evaluations; once the float is disabled, only the communication error still
    // reaches it.
    floatMode->ownerHook = [&] { ++hooks; };
    floatMode->SetMovement(100, 0);
    ASSERT_TRUE(floatMode->IsActive());
    floatMode->Disable();
    EXPECT_FALSE(floatMode->IsActive());

    hooks = 0;
    // Emergency stop both ways gives no hook call while disabled.
    Write<bool>("EStopSystemsHalted", true);
    Write<bool>("EStopSystemsHalted", false);
    EXPECT_EQ(hooks, 0);
    Write<bool>("CommErrorActive", true);
    EXPECT_EQ(hooks, 1); // reset again
    // Clearing it evaluates too; the movement from before the disable no longer counts.
    Write<bool>("CommErrorActive", false);
    EXPECT_FALSE(floatMode->IsActive());

    floatMode->Enable();
    // After Enable a fresh movement is needed before the float comes on.
    floatMode->SetMovement(100, 0);
    EXPECT_TRUE(floatMode->IsActive());
}

TEST_F(Floats, DisabledFloatDropsItsRunningDelay)
{
    auto floatMode = MakeFloat(1, "TZLR1_SW1_FW");
    floatMode->GetPrimaryDelay()->SetTime(2);
    floatMode->SetMovement(100, 0);
    floatMode->Disable();
    // 5000 ms passes the 2000 ms delay, yet the float stays off: Disable dropped the running
    // timer.
    m_Clock.Advance(5000);
    EXPECT_FALSE(floatMode->IsActive());
}

TEST_F(Floats, EnableInputChoosesTheDelayOfItsKind)
{
    auto floatMode = MakeFloat(6, "TZLR1_SW1_FW");
    // Type 6: the single kind with no delay, the dual kind with 2000 ms.
    floatMode->GetPrimaryDelay()->SetTime(0);
    floatMode->GetSecondaryDelay()->SetTime(2);
    // Bound while off: the single kind and its delay apply from the start.
    Write<bool>("FloatKind", false, true);
    floatMode->AddEnable("FloatKind", true);
    floatMode->SetMovement(100, 0);
    EXPECT_TRUE(floatMode->HoldsOutput());

    // A change of the enable input resets, re-selects the delay and evaluates again.
    Write<bool>("FloatKind", true, true);
    EXPECT_FALSE(floatMode->IsActive());
    // The enable write resets, selects the 2000 ms dual delay and evaluates the held movement of
    // 100 again, so the dual output comes on after 2000 ms with no new movement.
    m_Clock.Advance(1999);
    EXPECT_FALSE(floatMode->IsActive());
    m_Clock.Advance(1);
    EXPECT_TRUE(Read<bool>("TZLR1_SW1_FW_FLT_DA", true));
    EXPECT_FALSE(floatMode->HoldsOutput());
}

TEST_F(Floats, DelayFromTheDisplayNeverOverflowsTheTimer)
{
    auto floatMode = MakeFloat(1, "TZLR1_SW1_FW");
    // INT_MAX seconds does not fit an int of milliseconds. The float is still off after 24 days
    // (2,073,600,000 ms), yet on after INT_MAX ms more, so the delay stays in a range the timer
    // can take.
    floatMode->GetPrimaryDelay()->SetTime(INT_MAX);
    floatMode->SetMovement(100, 0);
    m_Clock.Advance(1000LL * 3600 * 24 * 24);
    EXPECT_FALSE(floatMode->IsActive());
    m_Clock.Advance(INT_MAX);
    EXPECT_TRUE(floatMode->IsActive());
}

TEST_F(Floats, OwnerHookFollowsEveryWrite)
{
    auto floatMode = MakeFloat(1, "TZLR1_SW1_FW");
    std::vector<bool> seen;
    // The hook records HoldsOutput at each call. The movement 0 keeps the float on and calls no
    // hook; -20 lets go and the hook sees false.
    floatMode->ownerHook = [&] { seen.push_back(floatMode->HoldsOutput()); };
    floatMode->SetMovement(100, 0);
    floatMode->SetMovement(0, 0);
    floatMode->SetMovement(-20, 0);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(Floats, WithoutTimerIsRefused)
{
    // A null timer is refused at construction with std::invalid_argument.
    EXPECT_THROW(Float(1, "TZLR1_SW1_FW", nullptr), std::invalid_argument);
}

} // namespace
