/*
 * Tests the AutoRecall state machine on items and a simulated clock supplied by
 * PloughControlsFixture. A table-driven test drives each state's Handle directly from inputs
 * written into items. It then checks the next state, the timer and how many CancelAllAutoRecalls
 * broadcasts go out. Scenario tests then bind activations and step m_Clock through several cases:
 * timed and untimed recalls, movement and loss of availability stopping every recall, e-stop,
 * stuck activations, enable and disable, display labels and very long times. ownerHook callbacks
 * record when each recall tells its owner.
 */
#include "PloughControlsFixture.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/AutoRecallStateDisabled.h"
#include "behaviours/AutoRecallStateEStopped.h"
#include "behaviours/AutoRecallStateHome.h"
#include "behaviours/AutoRecallStateRecalling.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"
#include "behaviours/AutoRecallStateStuck.h"

#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::NotificationCounter;
using coredata::test::PloughControlsFixture;

class AutoRecalls : public PloughControlsFixture {
protected:
    // An auto-recall with its activation bound to the in-process item "<input>_Act",
    // input being the name unless given.
    std::shared_ptr<AutoRecall> MakeBound(const std::string& name, int seconds, const std::string& input = "")
    {
        // The recall name also keys its items, so the activation item is "<input>_Act" and its
        // stuck flag is "XML_<name>AutoRecallStuck".
        auto recall = MakeAutoRecall(name, seconds);
        recall->AddActivation((input.empty() ? name : input) + "_Act", true);
        return recall;
    }

    void Activate(const std::string& input, bool on) { Write<bool>(input + "_Act", on, true); }

    // Compares by the state's Name(), which the table rows and assertions use as plain strings.
    static std::string StateOf(const AutoRecall& recall) { return recall.GetState().Name(); }
};

const AutoRecallState& StateNamed(const std::string& name)
{
    // All seven state objects are listed here, so every row's from state must match one of these
    // names.
    const AutoRecallState* const states[] = {
        &AutoRecall::Reset,   &AutoRecall::Recalling, &AutoRecall::Home,
        &AutoRecall::Stopped, &AutoRecall::Disabled,  &AutoRecall::Stuck,
        &AutoRecall::EStopped,
    };
    for (const AutoRecallState* state : states)
        if (name == state->Name())
            return *state;
    // An unknown name throws, so a misspelt row fails the test instead of picking a wrong state.
    throw std::invalid_argument(name);
}

bool Has(const std::string& inputs, const std::string& flag)
{
    // Padding both sides with spaces makes only whole tokens match: in "Act !A", a search for "A"
    // looks for " A " and misses both "Act" and "!A".
    const std::string padded = " " + inputs + " ";
    return padded.find(" " + flag + " ") != std::string::npos;
}

TEST_F(AutoRecalls, EachStateFollowsItsRulesInOrder)
{
    // Inputs: E E-stop, S activation stuck, D enable off, !A not available (IOEnable
    // off), Act activation on, Mo own movement, Mp opposite movement, Z time 0, R timer
    // running. The result includes the broadcast's own re-evaluation.
    struct {
        // from, inputs and to hold state names and the space-separated flags explained above;
        // timerRunning and broadcasts are checked after Handle.
        const char* from;
        const char* inputs;
        const char* to;
        bool timerRunning;
        int broadcasts;
    } const rows[] = {
        {"Reset", "E S D Act", "EStopped", false, 0},
        {"Reset", "S D Act", "Stuck", false, 0},
        {"Reset", "D Act", "Disabled", false, 0},
        {"Reset", "Act", "Recalling", true, 0},
        {"Reset", "Act Z", "Recalling", false, 0},
        {"Reset", "Act !A", "Recalling", true, 0},
        {"Reset", "Act Mo R", "Stopped", false, 0},
        {"Reset", "Act Mp R", "Stopped", false, 0},
        {"Reset", "Mo Mp", "Reset", false, 0},

        {"Recalling", "E S D R", "EStopped", true, 0},
        {"Recalling", "S D R", "Stuck", true, 0},
        {"Recalling", "D R", "Disabled", true, 0},
        {"Recalling", "Act Mo R", "Stopped", false, 1},
        {"Recalling", "Mp R", "Reset", false, 1},
        {"Recalling", "Act !A R", "Stopped", false, 1},
        {"Recalling", "!A R", "Stopped", false, 1},
        {"Recalling", "Z R", "Reset", false, 0},
        {"Recalling", "Z Act", "Recalling", false, 0},
        {"Recalling", "R", "Recalling", true, 0},
        {"Recalling", "", "Home", false, 0},
        {"Recalling", "Act", "Home", false, 0},

        {"Home", "E S D", "EStopped", false, 0},
        {"Home", "S D", "Stuck", false, 0},
        {"Home", "D", "Disabled", false, 0},
        {"Home", "Mp", "Reset", false, 0},
        {"Home", "Mp Act", "Stopped", false, 0},
        {"Home", "!A", "Stopped", false, 0},
        {"Home", "Mo", "Home", false, 0},
        {"Home", "Act", "Home", false, 0},

        {"Stopped", "E S D", "EStopped", false, 0},
        {"Stopped", "S D", "Stuck", false, 0},
        {"Stopped", "D", "Disabled", false, 0},
        {"Stopped", "!A", "Stopped", false, 0},
        {"Stopped", "Act", "Stopped", false, 0},
        {"Stopped", "Mo Mp", "Reset", false, 0},

        {"Disabled", "E S D", "EStopped", false, 0},
        {"Disabled", "S D", "Stuck", false, 0},
        {"Disabled", "D", "Disabled", false, 0},
        {"Disabled", "!A", "Disabled", false, 0},
        {"Disabled", "Act", "Disabled", false, 0},
        {"Disabled", "Mo", "Reset", false, 0},

        {"Stuck", "E Act", "EStopped", false, 0},
        {"Stuck", "Act D", "Stuck", false, 0},
        {"Stuck", "S D", "Stuck", false, 0},
        {"Stuck", "D", "Disabled", false, 0},
        {"Stuck", "", "Reset", false, 0},
        {"Stuck", "!A", "Stopped", false, 0},

        {"EStopped", "E Act", "EStopped", false, 0},
        {"EStopped", "Act D", "Stuck", false, 0},
        {"EStopped", "S D", "Stuck", false, 0},
        {"EStopped", "D", "Disabled", false, 0},
        {"EStopped", "", "Reset", false, 0},
        {"EStopped", "!A", "Stopped", false, 0},
    };
    // Each row gets its own name, Recall1, Recall2 and so on, so items and stuck flags left by
    // earlier rows cannot leak into later ones.
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " with \"" + row.inputs + "\"");
        const std::string name = "Recall" + std::to_string(++number);
        auto timer = NewTimer();
        auto recall = std::make_shared<AutoRecall>(name, timer);
        // Z selects a time of 0; every other row uses 5 so that a timer is in play.
        recall->SetTime(Has(row.inputs, "Z") ? 0 : 5);
        recall->AddActivation(name + "_Act", true);
        recall->AddEnable(name + "_Enable", true);
        Write<bool>("EStopSystemsHalted", Has(row.inputs, "E"));
        Write<bool>("IOEnable", !Has(row.inputs, "!A"));
        Write<bool>("XML_" + name + "_ActStuck", Has(row.inputs, "S"));
        // Enable is written as the inverse of D, so rows without D are enabled.
        Write<bool>(name + "_Enable", !Has(row.inputs, "D"), true);
        Write<bool>(name + "_Act", Has(row.inputs, "Act"), true);
        // The first argument is the recall's own movement and the second the opposite one; 100 and
        // 0 stand for moving and still.
        recall->SetMovement(Has(row.inputs, "Mo") ? 100 : 0, Has(row.inputs, "Mp") ? 100 : 0);

        const AutoRecallState& from = StateNamed(row.from);
        // The state is set before the timer so R has the last word on whether the timer runs,
        // whatever entering the state did to it.
        recall->ChangeState(from);
        timer->SetEnabled(Has(row.inputs, "R"));
        // The counter is made after setup, so it counts only broadcasts from this Handle and the
        // re-evaluation they cause.
        NotificationCounter<bool> broadcasts(Item<bool>("CancelAllAutoRecalls", true));
        from.Handle(*recall);

        EXPECT_EQ(StateOf(*recall), row.to);
        EXPECT_EQ(timer->IsEnabled(), row.timerRunning);
        EXPECT_EQ(static_cast<int>(broadcasts.values.size()), row.broadcasts);
        // The stuck flag is checked on every row: it must be true exactly when the result is
        // Stuck.
        EXPECT_EQ(Read<bool>("XML_" + name + "AutoRecallStuck"), std::string(row.to) == "Stuck");
    }
}

TEST_F(AutoRecalls, WithoutTimeRecallsWhileTheActivationIsHeld)
{
    // Time 0: the recall lasts as long as the activation is held and no timer is used.
    auto recall = MakeBound("Plow", 0);
    int hooks = 0;
    recall->ownerHook = [&] { ++hooks; };
    Activate("Plow", true);
    EXPECT_TRUE(recall->IsRecalling());
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);
    m_Clock.Advance(60000);
    EXPECT_TRUE(recall->IsRecalling());
    Activate("Plow", false);
    EXPECT_EQ(StateOf(*recall), "Reset");
    // Two owner notifications: one on starting the recall and one on ending it.
    EXPECT_EQ(hooks, 2);
}

TEST_F(AutoRecalls, TimedRecallEndsHomeAfterItsTime)
{
    // Trace of the 5 s time: 1000 ms held plus 3999 ms after release is 4999 ms, still recalling,
    // and 1 ms more reaches 5000 ms and Home. So the time counts from the press, not the release.
    auto recall = MakeBound("Plow", 5);
    int hooks = 0;
    recall->ownerHook = [&] { ++hooks; };
    Activate("Plow", true);
    m_Clock.Advance(1000);
    Activate("Plow", false);
    m_Clock.Advance(3999);
    EXPECT_TRUE(recall->IsRecalling());
    m_Clock.Advance(1);
    EXPECT_EQ(StateOf(*recall), "Home");
    EXPECT_EQ(hooks, 2);

    // Moved back with the activation released: ready for the next recall.
    recall->SetMovement(0, 100);
    EXPECT_EQ(StateOf(*recall), "Reset");
}

TEST_F(AutoRecalls, MovementStopsEveryRecallAndEachTellsItsOwnerOnce)
{
    auto plow = MakeBound("Plow", 5);
    auto wing = MakeBound("Wing", 5);
    // Idle is bound but never activated, so it shows a recall that was not running is left alone.
    auto idle = MakeBound("Idle", 5);
    std::vector<std::string> plowHooks, wingHooks, idleHooks;
    plow->ownerHook = [&] { plowHooks.push_back(StateOf(*plow)); };
    wing->ownerHook = [&] { wingHooks.push_back(StateOf(*wing)); };
    idle->ownerHook = [&] { idleHooks.push_back(StateOf(*idle)); };
    Activate("Plow", true);
    Activate("Wing", true);
    Activate("Wing", false);
    ASSERT_TRUE(plow->IsRecalling());
    ASSERT_TRUE(wing->IsRecalling());

    // The plow's own movement stops it and broadcasts the cancel that stops the wing too.
    plow->SetMovement(100, 0);
    // The plow's activation is still held: it stays Stopped.
    EXPECT_EQ(StateOf(*plow), "Stopped");
    // The wing was Stopped by the broadcast, told its owner, and went on to Reset.
    EXPECT_EQ(StateOf(*wing), "Reset");
    EXPECT_EQ(StateOf(*idle), "Reset");
    // Each running recall tells its owner once on start and once on stop; idle never does.
    EXPECT_EQ(plowHooks, (std::vector<std::string>{"Recalling", "Stopped"}));
    EXPECT_EQ(wingHooks, (std::vector<std::string>{"Recalling", "Stopped"}));
    EXPECT_TRUE(idleHooks.empty());
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);
    // With no timer left enabled, time passing cannot bring the wing Home.
    m_Clock.Advance(10000);
    EXPECT_EQ(StateOf(*wing), "Reset");
}

TEST_F(AutoRecalls, LossOfAvailabilityStopsTheRecallAndTheOthers)
{
    struct {
        const char* item;
        bool value;
    } const losses[] = {{"IOEnable", false}, {"JoystickNormalizationModeActive", true}};
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.item);
        // New recalls each pass, reusing the names, so each loss starts from two recalls that are
        // running.
        auto plow = MakeBound("Plow", 5);
        auto wing = MakeBound("Wing", 5);
        Activate("Plow", true);
        Activate("Plow", false);
        Activate("Wing", true);
        Activate("Wing", false);
        NotificationCounter<bool> broadcasts(Item<bool>("CancelAllAutoRecalls", true));
        Write<bool>(loss.item, loss.value);
        EXPECT_EQ(StateOf(*plow), "Stopped");
        EXPECT_EQ(StateOf(*wing), "Stopped");
        EXPECT_FALSE(broadcasts.values.empty());
        // Restoring the item with the activations released takes both to Reset.
        Write<bool>(loss.item, !loss.value);
        EXPECT_EQ(StateOf(*plow), "Reset");
        EXPECT_EQ(StateOf(*wing), "Reset");
    }
}

TEST_F(AutoRecalls, EStopHoldsTheRecallWhileItsTimerRunsOut)
{
    auto recall = MakeBound("Plow", 5);
    int hooks = 0;
    recall->ownerHook = [&] { ++hooks; };
    Activate("Plow", true);
    Activate("Plow", false);
    Write<bool>("EStopSystemsHalted", true);
    EXPECT_EQ(StateOf(*recall), "EStopped");
    // Entering EStopped counts as the second owner notification, yet the timer stays enabled.
    EXPECT_EQ(hooks, 2);
    EXPECT_EQ(m_Clock.EnabledTimers(), 1);
    // The full 5 s runs out while e-stopped without moving the recall Home.
    m_Clock.Advance(5000);
    EXPECT_EQ(StateOf(*recall), "EStopped");
    Write<bool>("EStopSystemsHalted", false);
    EXPECT_EQ(StateOf(*recall), "Reset");
}

TEST_F(AutoRecalls, ActivationOnWhenBoundIsStuckUntilReleased)
{
    // The activation is already on before the recall binds to it.
    Write<bool>("Plow_Act", true, true);
    auto recall = MakeBound("Plow", 5);
    int hooks = 0;
    recall->ownerHook = [&] { ++hooks; };
    EXPECT_EQ(StateOf(*recall), "Stuck");
    EXPECT_TRUE(Read<bool>("XML_PlowAutoRecallStuck"));
    // The companion of the activation input, declared false by the recall.
    EXPECT_FALSE(Read<bool>("XML_Plow_ActStuck"));

    Activate("Plow", false);
    EXPECT_EQ(StateOf(*recall), "Reset");
    EXPECT_FALSE(Read<bool>("XML_PlowAutoRecallStuck"));
    // Going from Stuck to Reset never notifies the owner.
    EXPECT_EQ(hooks, 0);

    // Stuck again from the activation's companion, until both are off.
    Write<bool>("XML_Plow_ActStuck", true);
    EXPECT_EQ(StateOf(*recall), "Stuck");
    Write<bool>("XML_Plow_ActStuck", false);
    EXPECT_EQ(StateOf(*recall), "Reset");
}

TEST_F(AutoRecalls, ListsTheirInputsForTheDisplayUnderItemSafeLabels)
{
    // A leftover value is replaced by the list of recalls now bound, not appended to.
    Write<std::string>("AutoRecallInputs", "Old-Old"); // left by an earlier run
    auto plow = MakeBound("Plow Raise", 5);
    auto wing = MakeBound("Wing Left", 5);
    // Each entry is label-name, with spaces made underscores, joined by commas in binding order.
    EXPECT_EQ(Read<std::string>("AutoRecallInputs"), "Plow_Raise-Plow Raise,Wing_Left-Wing Left");

    // The input name differs from the recall name, so the activation item is Front_Act while the
    // labels and stuck flag come from "Plow (front)".
    auto front = MakeBound("Plow (front)", 5, "Front");
    Activate("Front", true);
    Write<bool>("EStopSystemsHalted", true);
    // Leaving e-stop with the activation held ends in Stuck.
    Write<bool>("EStopSystemsHalted", false);
    EXPECT_EQ(StateOf(*front), "Stuck");
    // Parentheses, like spaces, become underscores: "Plow (front)" gives "Plow__front_".
    EXPECT_TRUE(Read<bool>("XML_Plow__front_AutoRecallStuck"));
    EXPECT_EQ(Read<std::string>("AutoRecallInputs"),
              "Plow_Raise-Plow Raise,Wing_Left-Wing Left,Plow__front_-Plow (front)");
}

TEST_F(AutoRecalls, EnableAndDisableEndARunningRecallAndTellTheOwner)
{
    auto recall = MakeBound("Plow", 5);
    std::vector<bool> hooks;
    recall->ownerHook = [&] { hooks.push_back(recall->IsRecalling()); };
    Activate("Plow", true);
    Activate("Plow", false);
    // Disabling a running recall goes to EStopped, stops its timer and tells the owner the recall
    // has ended.
    recall->Disable();
    EXPECT_EQ(StateOf(*recall), "EStopped");
    EXPECT_EQ(hooks, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);

    recall->Enable();
    EXPECT_EQ(StateOf(*recall), "Reset");
    Activate("Plow", true);
    Activate("Plow", false);
    // An enable reported again while recalling.
    recall->Enable();
    EXPECT_EQ(StateOf(*recall), "Reset");
    EXPECT_EQ(hooks, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);

    // Enabled with the activation held: Stuck, without a word to the owner.
    Write<bool>("Plow_Act", true, true);
    recall->Disable();
    recall->Enable();
    // With the activation on, the Disable then Enable cycle ends Stuck instead of Reset.
    EXPECT_EQ(StateOf(*recall), "Stuck");
}

TEST_F(AutoRecalls, RecallTimeFromTheDisplayNeverOverflowsTheTimer)
{
    // 3,000,000 s is 3,000,000,000 ms, more than INT_MAX (2,147,483,647).
    auto recall = MakeBound("Plow", 3000000);
    Activate("Plow", true);
    Activate("Plow", false);
    // At 2,000,000,000 ms the recall is still short of its time.
    m_Clock.Advance(2000000000);
    EXPECT_TRUE(recall->IsRecalling());
    // The total is now 4,147,483,647 ms, past 3,000,000,000 ms, so the recall reaches Home.
    m_Clock.Advance(INT_MAX);
    EXPECT_EQ(StateOf(*recall), "Home");
}

TEST_F(AutoRecalls, WithoutTimerIsRefused)
{
    // The constructor refuses a null timer with invalid_argument.
    EXPECT_THROW(AutoRecall("Plow", nullptr), std::invalid_argument);
}

} // namespace
