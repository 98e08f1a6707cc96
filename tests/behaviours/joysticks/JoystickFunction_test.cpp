/*
 * Tests the joystick function, which turns six stick values into six output items named after the
 * function plus a Moving item. Overrides, limits, a joystick chain, floats and auto-recalls act on
 * top of the stick. Each test builds a TZLR main function, TZLR1_JS1_MAIN, or an Oxvel or
 * Varkstell variant. It feeds values through SetValues or SetValue, writes the input items through
 * the fixture and reads the outputs back by name.
 */
#include "JoystickFixture.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/joysticks/JoystickFunction.h"
#include "behaviours/joysticks/Oxvel/JoystickFunction.h"
#include "behaviours/joysticks/Varkstell/JoystickFunction.h"
#include "CoreData/TimerFactory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::JoystickFixture;
using coredata::test::NotificationCounter;
using coredata::test::Six;

class JoystickFunctions : public JoystickFixture {
protected:
    // Type 1 serves below as the single-acting float that holds its output, and type 2 as the dual
    // float that holds none.
    std::shared_ptr<Float> MakeFloat(int type, const std::string& owner)
    {
        return std::make_shared<Float>(type, owner, CoreData::TimerFactory::Make(0, false));
    }

    // With 0 seconds, a recall ends as soon as its activation is released, as the recall test
    // below shows.
    std::shared_ptr<AutoRecall> MakeAutoRecall(const std::string& name, int seconds)
    {
        auto recall = std::make_shared<AutoRecall>(name, CoreData::TimerFactory::Make(0, false));
        recall->SetTime(seconds);
        return recall;
    }

    // A TZLR main function "TZLR1_JS1_MAIN" that counts its state changes.
    std::unique_ptr<JoystickFunction> MainFunction()
    {
        // Number 0 makes it the main function, named with the _MAIN suffix; false leaves it
        // enabled at start.
        auto function = std::make_unique<JoystickFunction>("TZLR1_JS1", 0, false);
        function->StateChanged = [this] { ++m_StateChanges; };
        return function;
    }

    // StateChanged adds to this count; the fixture is new for each test, so the count starts at 0.
    int m_StateChanges = 0;
};

TEST_F(JoystickFunctions, StartWithTheirOwnItemsAtRest)
{
    JoystickFunction main("TZLR1_JS1", 0, false);
    // True in the third argument starts a main function disabled, as a joystick with a default
    // combo needs. An alternate always starts disabled.
    JoystickFunction mainOfADefaultCombo("TZLR1_JS2", 0, true);
    JoystickFunction alternate("TZLR1_JS1", 2, false);
    Oxvel::JoystickFunction grip("Oxvel1_JS1", 0);
    Varkstell::JoystickFunction varkstell("Varkstell1_JS1", 0, false, true);

    EXPECT_TRUE(main.IsEnabled());
    EXPECT_FALSE(mainOfADefaultCombo.IsEnabled());
    EXPECT_FALSE(alternate.IsEnabled());
    EXPECT_TRUE(grip.IsEnabled());
    EXPECT_FALSE(varkstell.IsEnabled());
    EXPECT_EQ(main.GetName(), "TZLR1_JS1_MAIN");
    // An alternate takes the suffix ALT followed by its number.
    EXPECT_EQ(alternate.GetName(), "TZLR1_JS1_ALT2");
    EXPECT_EQ(alternate.GetNumber(), 2);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));

    // The grip's functions twist; a TZLR function has no twist outputs.
    grip.SetValues(0, 0, 0, 0, 30, 0);
    EXPECT_EQ(Outputs("Oxvel1_JS1_MAIN"), (Six{0, 0, 0, 0, 30, 0}));
    // Both twist values and the single LeftTwist are dropped, so the outputs stay zero and the
    // function never counts as moving.
    main.SetValues(0, 0, 0, 0, 30, 40);
    main.SetValue(Orientation::LeftTwist, 30);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));

    // A new name is only the stored name.
    main.SetName("Plow");
    EXPECT_EQ(main.GetName(), "Plow");
    // Outputs still go under the name built at construction.
    main.SetValues(10, 0, 0, 0, 0, 0);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN")[0], 10);
}

TEST_F(JoystickFunctions, FollowTheStickAndReportEveryChangeOnce)
{
    auto function = MainFunction();
    NotificationCounter<bool> moving(Item<bool>("TZLR1_JS1_MAIN_Moving", true));
    NotificationCounter<int> forward(Item<int>("TZLR1_JS1_MAIN_FW", true));

    // The stateChanges column is cumulative. A repeated stick adds nothing; a new direction adds
    // one although Moving stays true; returning to rest adds one more.
    struct {
        Six stick;
        Six outputs;
        bool moving;
        int stateChanges;
    } const steps[] = {
        {{40, 0, 0, 0, 0, 0}, {40, 0, 0, 0, 0, 0}, true, 1},
        {{40, 0, 0, 0, 0, 0}, {40, 0, 0, 0, 0, 0}, true, 1},
        {{0, 0, 0, 70, 0, 0}, {0, 0, 0, 70, 0, 0}, true, 2},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, false, 3},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, false, 3},
    };
    for (const auto& step : steps) {
        function->SetValues(step.stick[0], step.stick[1], step.stick[2], step.stick[3], step.stick[4], step.stick[5]);
        EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), step.outputs);
        EXPECT_EQ(Read<bool>("TZLR1_JS1_MAIN_Moving", true), step.moving);
        EXPECT_EQ(m_StateChanges, step.stateChanges);
    }
    // The moving item changes only with the answer; the outputs are written every time.
    EXPECT_EQ(moving.values, (std::vector<bool>{true, false}));
    EXPECT_EQ(forward.values.size(), 5u);

    // One orientation at a time, against the opposite's last value.
    function->SetValue(Orientation::Backward, 25);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 25, 0, 0, 0, 0}));
    // The backward value counts as a new stick state and makes the fourth change.
    EXPECT_EQ(m_StateChanges, 4);
}

TEST_F(JoystickFunctions, OverridesWinOverLimitsUnlessTheTruckIsStopped)
{
    auto function = MainFunction();
    // Both inputs bind to Backward, so each case below is read from output index 1.
    function->AddOverride(Orientation::Backward, "Override", true);
    function->AddFunctionLimit(Orientation::Backward, "Limit", true);

    // An override drives 100 whether or not the stick moves, and it beats a limit, but only while
    // the E-stop is off. Under the E-stop it gives way: to the stick's 30 without a limit, and to
    // the limit's 0 with one. The E-stop alone leaves the stick's 30 in place, since values come
    // straight through SetValues.
    struct {
        bool override;
        bool limit;
        bool eStop;
        int stick;
        int backward;
    } const cases[] = {
        {true, false, false, 0, 100},  {true, false, false, 30, 100}, {true, false, true, 30, 30},
        {true, true, false, 30, 100},  {true, true, true, 30, 0},     {false, true, false, 30, 0},
        {false, false, false, 30, 30}, {false, false, true, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.override << c.limit << c.eStop << " " << c.stick);
        // The E-stop and both inputs are set before the stick, so the recomputation that SetValues
        // triggers sees the whole case.
        Write<bool>("EStopSystemsHalted", c.eStop);
        Write<bool>("Override", c.override, true);
        Write<bool>("Limit", c.limit, true);
        function->SetValues(0, c.stick, 0, 0, 0, 0);
        EXPECT_EQ(Outputs("TZLR1_JS1_MAIN")[1], c.backward);
    }
}

TEST_F(JoystickFunctions, ALimitRewritesItsOutputButNotTheMovingState)
{
    auto function = MainFunction();
    function->AddFunctionLimit(Orientation::Forward, "Limit", true);
    function->SetValues(60, 0, 0, 0, 0, 0);
    ASSERT_EQ(m_StateChanges, 1);

    // The limit zeroes the forward output at once, on its own notification, without recomputing
    // Moving or calling StateChanged.
    Write<bool>("Limit", true, true);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN")[0], 0);
    EXPECT_TRUE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));
    EXPECT_EQ(m_StateChanges, 1);

    // The next recomputation catches up, although no output changes in it.
    function->SetValues(0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));
    EXPECT_EQ(m_StateChanges, 2);
}

TEST_F(JoystickFunctions, TheChainTakesOverFromTheStick)
{
    auto function = MainFunction();
    function->AddJoystickChain(Orientation::Forward, "ChainFW", true);
    function->AddJoystickChain(Orientation::Right, "ChainRT", true);
    Write<int>("ChainFW", 35, true);
    // The stick leaves Left at 50 before the chain is bound, and ChainFW already holds 35.
    function->SetValues(0, 0, 50, 0, 0, 0);

    // Binding the chain enable applies its state at once: off zeroes the values.
    function->AddChainEnable("Chain", true);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 0, 0, 0}));
    // Entering the chain applies the chain values at once.
    Write<bool>("Chain", true, true);
    // Only chain items that hold a value drive: ChainRT was never written, so Right stays 0.
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{35, 0, 0, 0, 0, 0}));
    // Activity reads 0 while the chain drives.
    EXPECT_EQ(function->ActivityLevel(), 0);

    function->SetValues(90, 90, 90, 90, 0, 0);
    function->SetValue(Orientation::Left, 90);
    // Stick values are ignored while chained, whether they come by SetValues or by SetValue.
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{35, 0, 0, 0, 0, 0}));
    Write<int>("ChainRT", 45, true);
    // A change on a chain input is applied at once, without any stick update.
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{35, 0, 0, 45, 0, 0}));

    // Leaving it zeroes every value; the chain inputs no longer drive.
    Write<bool>("Chain", false, true);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 0, 0, 0}));
    Write<int>("ChainRT", 60, true);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 0, 0, 0}));
    function->SetValues(0, 20, 0, 0, 0, 0);
    // Back on the stick, the next SetValues drives the outputs again.
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 20, 0, 0, 0, 0}));
}

TEST_F(JoystickFunctions, EnableChangesReachTheJoystick)
{
    auto function = MainFunction();
    std::vector<bool> heard;
    function->EnableChanged = [&](bool value) { heard.push_back(value); };
    // The input is written false before binding, so binding takes false as the enabled state
    // without calling EnableChanged.
    Write<bool>("Enable", false, true);
    function->AddEnable("Enable", true);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(function->IsEnabled());
    Write<bool>("Enable", true, true);
    EXPECT_TRUE(function->IsEnabled());
    EXPECT_EQ(heard, std::vector<bool>{true});
}

TEST_F(JoystickFunctions, ReportWhatTheyCannotAttach)
{
    auto function = MainFunction();
    // No auto-recall or float is attached at Forward or Left, so each of these four bindings logs
    // at debug level that its target is missing.
    function->AddAutoRecallEnable(Orientation::Forward, "Enable", true);
    function->AddAutoRecallActivation(Orientation::Forward, "Activation", true);
    function->AddFloatEnable(Orientation::Left, "Enable", true);
    function->AddFloatCancel(Orientation::Left, "Cancel", true);
    // Passing null adds nothing to the debug log, since exactly the four lines above are expected.
    function->AddFloat(Orientation::Left, nullptr);
    function->AddAutoRecall(Orientation::Left, nullptr);
    EXPECT_EQ(m_Log.Texts(LOG_DEBUG),
              (std::vector<std::string>{"JoystickFunctionBase::AddAutoRecallEnable - AutoRecall Not Found!",
                                        "JoystickFunctionBase::AddAutoRecallActivation - AutoRecall Not Found!",
                                        "JoystickFunctionBase::AddFloatEnable - Float Not Found!",
                                        "JoystickFunctionBase::AddFloatCancel - Float Not Found!"}));

    // A TZLR function has no twist: its limit and override inputs there go nowhere.
    function->AddFunctionLimit(Orientation::LeftTwist, "Limit", true);
    function->AddOverride(Orientation::RightTwist, "Override", true);
    EXPECT_EQ(m_Log.Texts(LOG_ERR),
              (std::vector<std::string>{
                  "JoystickFunctionBase::AddFunctionLimit - TZLR1_JS1_MAIN has no LeftTwist output; input Limit ignored",
                  "JoystickFunctionBase::AddOverride - TZLR1_JS1_MAIN has no RightTwist output; input Override ignored"}));
    // Writing the ignored inputs changes no output and never calls StateChanged.
    Write<bool>("Limit", true, true);
    Write<bool>("Override", true, true);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(m_StateChanges, 0);

    // Neither an interlock nor a type on a TZLR function.
    m_Log.Clear();
    // The five notices come from these five calls in order, the third being SetInterlockEnabled.
    // The interlock still reads enabled after being set false.
    EXPECT_TRUE(function->InterlockEnabled());
    EXPECT_EQ(function->Type(), 0);
    function->SetInterlockEnabled(false);
    function->SetType(2);
    EXPECT_TRUE(function->InterlockEnabled());
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE).size(), 5u);
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE)[2], "TZLR/TZLS JoystickFunction::SetInterlockEnabled should not have been called!");
}

TEST_F(JoystickFunctions, ShowTheirLargestMovementAsActivity)
{
    auto function = MainFunction();
    auto dual = MakeFloat(2, "TZLR1_JS1_MAIN_FW");
    function->AddFloat(Orientation::Forward, dual);
    function->AddChainEnable("Chain", true);

    // A negative value adds no activity.
    function->SetValues(-5, 0, 0, 0, 0, 0);
    EXPECT_EQ(function->ActivityLevel(), 0);
    function->SetValues(95, 0, 0, 0, 0, 0); // the dual float comes on
    ASSERT_TRUE(dual->IsActive());
    function->SetValues(30, 0, 0, 70, 0, 0);
    // While the float is active, the level carries the 0x80 bit on top of the largest value: 0x80
    // | 70 is 198, and the forward 30 is smaller.
    EXPECT_EQ(function->ActivityLevel(), 0x80 | 70);
    Write<bool>("Chain", true, true);
    // Chain mode reports 0 even while the float is still active.
    EXPECT_EQ(function->ActivityLevel(), 0);
    Write<bool>("Chain", false, true);
    dual->Reset();
    function->SetValues(30, 0, 0, 70, 0, 0);
    // Once the float is reset, the level is the bare largest value.
    EXPECT_EQ(function->ActivityLevel(), 70);
}

TEST_F(JoystickFunctions, HoldTheirOutputForASingleActingFloat)
{
    auto function = MainFunction();
    auto single = MakeFloat(1, "TZLR1_JS1_MAIN_LF");
    function->AddFloat(Orientation::Left, single);

    // Pushed to 95, the single-acting float latches and holds the Left output, which counts as one
    // state change.
    function->SetValues(0, 0, 95, 0, 0, 0);
    EXPECT_TRUE(single->HoldsOutput());
    EXPECT_EQ(m_StateChanges, 1);
    function->SetValues(0, 0, 0, 0, 0, 0);
    // On release, the held output reads a full 100 and Moving stays true.
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 100, 0, 0, 0}));
    EXPECT_TRUE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));

    // Pulled the other way the float lets go, and so does the output.
    function->SetValues(0, 0, 0, 20, 0, 0);
    EXPECT_FALSE(single->HoldsOutput());
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{0, 0, 0, 20, 0, 0}));

    // A float that switches off by itself (here the E-stop) tells its function at once.
    function->SetValues(0, 0, 95, 0, 0, 0);
    function->SetValues(0, 0, 0, 0, 0, 0);
    ASSERT_EQ(Outputs("TZLR1_JS1_MAIN")[2], 100);
    // The E-stop switches the float off, which zeroes the held output and clears Moving without
    // another SetValues.
    Write<bool>("EStopSystemsHalted", true);
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN")[2], 0);
    EXPECT_FALSE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));
}

TEST_F(JoystickFunctions, ARecallDrivesItsOutputAndCancelsTheOppositeFloat)
{
    auto function = MainFunction();
    auto raise = MakeAutoRecall("Plow Raise", 0);
    auto lower = MakeFloat(2, "TZLR1_JS1_MAIN_BK");
    // The activation and the cancel each find their recall or float at the same orientation, so
    // nothing is logged at debug level.
    function->AddAutoRecall(Orientation::Forward, raise);
    function->AddFloat(Orientation::Backward, lower);
    function->AddAutoRecallActivation(Orientation::Forward, "RaiseButton", true);
    function->AddFloatCancel(Orientation::Backward, "LowerCancel", true);
    EXPECT_TRUE(m_Log.Texts(LOG_DEBUG).empty());

    // Backward 95 and then a release turn the dual float on.
    function->SetValues(0, 95, 0, 0, 0, 0);
    function->SetValues(0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(lower->IsActive());
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), Six{}); // a dual float holds no output

    // The recall at Forward drives that output to 100 and cancels the float at the opposite
    // orientation, Backward.
    Write<bool>("RaiseButton", true, true);
    EXPECT_TRUE(raise->IsRecalling());
    EXPECT_FALSE(lower->IsActive());
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), (Six{100, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));

    // Released (no recall time), the recall ends and the output rests.
    Write<bool>("RaiseButton", false, true);
    EXPECT_FALSE(raise->IsRecalling());
    EXPECT_EQ(Outputs("TZLR1_JS1_MAIN"), Six{});
    EXPECT_FALSE(Read<bool>("TZLR1_JS1_MAIN_Moving", true));

    // The float's inputs went to the float.
    function->SetValues(0, 95, 0, 0, 0, 0);
    ASSERT_TRUE(lower->IsActive());
    Write<bool>("LowerCancel", true, true);
    EXPECT_FALSE(lower->IsActive());
}

TEST_F(JoystickFunctions, LetGoOfTheirFloatsAndRecallsWhenDestroyed)
{
    // Both are made outside the function so that they outlive it.
    auto single = MakeFloat(1, "TZLR1_JS1_MAIN_FW");
    auto recall = MakeAutoRecall("Wing Raise", 0);
    {
        auto function = MainFunction();
        function->AddFloat(Orientation::Forward, single);
        function->AddAutoRecall(Orientation::Left, recall);
    }
    // Driven directly after the function is destroyed, both still react: the float latches, and
    // the recall starts on its own activation.
    single->SetMovement(95, 0);
    recall->AddActivation("WingButton", true);
    Write<bool>("WingButton", true, true);
    EXPECT_TRUE(single->HoldsOutput());
    EXPECT_TRUE(recall->IsRecalling());
}

} // namespace
