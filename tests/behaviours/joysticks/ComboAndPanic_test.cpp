/*
 * Tests the two function proxies that stand between a joystick and its functions. A Combo forwards
 * every stick value to each member function in turn. A Panic drives its registered functions from
 * the value of a single orientation. RecordingFunction members capture what reaches them, and the
 * fixture's log shows the calls that each proxy declines.
 */
#include "JoystickFixture.h"

#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/Panic.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::JoystickFixture;
using coredata::test::RecordingFunction;
using coredata::test::Six;

using CombosAndPanics = JoystickFixture;

TEST_F(CombosAndPanics, AComboForwardsEveryValueToEachMemberInOrder)
{
    auto a = std::make_shared<RecordingFunction>(1);
    auto b = std::make_shared<RecordingFunction>(2);
    Combo combo(3);
    combo.AddFunction(a);
    combo.AddFunction(b);
    // The combo reports its own number, not its members' 1 and 2.
    EXPECT_EQ(combo.GetNumber(), 3);

    combo.SetValues(0, 50, 0, 0, 0, 0);
    combo.SetValue(Orientation::Left, 20);
    combo.UpdateMoving();
    for (const auto* member : {a.get(), b.get()}) {
        EXPECT_EQ(member->values, (std::vector<Six>{{0, 50, 0, 0, 0, 0}}));
        ASSERT_EQ(member->single.size(), 1u);
        EXPECT_EQ(member->single[0].first, Orientation::Left);
        EXPECT_EQ(member->single[0].second, 20);
        EXPECT_EQ(member->movingUpdates, 1);
    }

    Combo empty(4);
    empty.SetValues(10, 10, 10, 10, 0, 0); // nobody to tell
}

TEST_F(CombosAndPanics, APanicDrivesItsTargetsFromOneOrientation)
{
    auto target = std::make_shared<RecordingFunction>(2);
    auto unflagged = std::make_shared<RecordingFunction>(5);
    Panic panic; // reacts to Backward until told otherwise
    // The same target registered under two orientations still receives one SetValues per update,
    // with the panic's value placed at both of them: 60 lands at Forward and at Right.
    panic.AddFunction(2, Orientation::Forward, target);
    panic.AddFunction(2, Orientation::Right, target);
    panic.AddFunction(5, static_cast<Orientation>(7), unflagged);

    panic.SetValues(10, 60, 0, 0, 0, 0);
    // Values of any orientation other than the panic's own are ignored. Forward's 80 adds nothing;
    // Backward's 20 adds one entry, sent through SetValues rather than SetValue.
    panic.SetValue(Orientation::Forward, 80);
    panic.SetValue(Orientation::Backward, 20);
    EXPECT_EQ(target->values, (std::vector<Six>{{60, 0, 0, 60, 0, 0}, {20, 0, 0, 20, 0, 0}}));
    EXPECT_TRUE(target->single.empty());

    // Stored without a flag: it hears UpdateMoving but never a value.
    panic.UpdateMoving();
    EXPECT_TRUE(unflagged->values.empty());
    EXPECT_EQ(unflagged->movingUpdates, 1);
    EXPECT_EQ(target->movingUpdates, 1);

    // After the switch to RightTwist, the sixth of the six values, 33, is the one that drives the
    // target.
    panic.SetOrientation(Orientation::RightTwist);
    panic.SetValues(10, 60, 0, 0, 0, 33);
    EXPECT_EQ(target->values.back(), (Six{33, 0, 0, 33, 0, 0}));
}

TEST_F(CombosAndPanics, TakeNoModifiersAndKeepNameTypeAndEnable)
{
    Combo combo(1);
    combo.AddFloat(Orientation::Forward, nullptr);
    combo.AddOverride(Orientation::Forward, "Hub_IN1", true);
    combo.UpdateState(true);
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE),
              (std::vector<std::string>{"JoystickFunctionProxy::AddFloat unsupported!",
                                        "JoystickFunctionProxy::AddOverride unsupported!",
                                        "JoystickFunctionProxy::UpdateState unsupported!"}));

    Panic panic;
    // Clearing drops the combo's three notices, so only the notice from GetNumber is compared.
    m_Log.Clear();
    EXPECT_EQ(panic.GetNumber(), 0);
    EXPECT_EQ(m_Log.Texts(LOG_NOTICE), std::vector<std::string>{"JoystickFunctionProxy::GetNumber unsupported!"});

    combo.SetName("Plow and wing");
    combo.SetType(3);
    combo.SetInterlockEnabled(false);
    EXPECT_EQ(combo.GetName(), "Plow and wing");
    EXPECT_EQ(combo.Type(), 3);
    EXPECT_FALSE(combo.InterlockEnabled());

    std::vector<bool> heard;
    combo.EnableChanged = [&](bool value) { heard.push_back(value); };
    EXPECT_FALSE(combo.IsEnabled());
    // Binding the enable reports nothing and leaves the combo disabled until the input itself is
    // written true.
    combo.AddEnable("TZLR1_PB3", true);
    EXPECT_TRUE(heard.empty());
    Write<bool>("TZLR1_PB3", true, true);
    EXPECT_TRUE(combo.IsEnabled());
    EXPECT_EQ(heard, std::vector<bool>{true});
}

} // namespace
