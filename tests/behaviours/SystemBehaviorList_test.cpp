/*
 * Tests the shared behaviour model. Several behaviours can share one input, a second binding
 * releases the first, binding pushes the current value, and an unchanged result is not
 * re-notified. A failed binding keeps the old input, and TimedBehavior's hook fires on each
 * SetTime. The system list is checked for its 63 built-ins in a fixed order through
 * BehaviorVisitor; BuiltInNames records each visited behaviour as its kind and the expected key it
 * matches.
 */
#include "BehaviourFixture.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Camera.h"
#include "behaviours/GeneralWarning.h"
#include "behaviours/HeaderBar.h"
#include "behaviours/Or.h"
#include "behaviours/SpreaderAnalog.h"
#include "behaviours/SpreaderDigital.h"
#include "behaviours/SpreaderFeature.h"
#include "behaviours/SpreaderFeedback.h"
#include "behaviours/SpreaderWarning.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/TimedBehavior.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using coredata::test::BehaviourFixture;
using coredata::test::LocalTestFactory;
using coredata::test::NotificationCounter;

using BehaviourModel = BehaviourFixture;

TEST_F(BehaviourModel, TwoBehavioursOnOneNameEachGetAHandleAndBothFire)
{
    // Both header bars bind Hub_IN1, and each writes its own XMLWarning_<n>.
    HeaderBar first(1);
    HeaderBar second(2);
    first.AddInput("Hub_IN1", true);
    second.AddInput("Hub_IN1", true);

    Write<bool>("Hub_IN1", true, true);
    EXPECT_TRUE(Read<bool>("XMLWarning_1"));
    EXPECT_TRUE(Read<bool>("XMLWarning_2"));
}

TEST_F(BehaviourModel, ASecondSetInputReleasesTheFirstItem)
{
    SpreaderDigital lock("SpreaderLock", "SpreaderLocked");
    lock.SetInput("Hub_IN1", true);
    lock.SetInput("Hub_IN2", true);

    Write<bool>("Hub_IN1", true, true);
    // After rebinding, Hub_IN1 no longer drives SpreaderLocked.
    EXPECT_FALSE(Read<bool>("SpreaderLocked"));
    Write<bool>("Hub_IN2", true, true);
    EXPECT_TRUE(Read<bool>("SpreaderLocked"));
}

TEST_F(BehaviourModel, BindingPushesTheCurrentValueAndConstructionWritesNothing)
{
    Write<double>("Hub_AN1", 3.5, true);
    // The counter is attached before construction, which shows that construction writes nothing.
    NotificationCounter<double> position(Item<double>("ActuatorPosition_V"));
    SpreaderAnalog spinner("SpinnerPosition", "ActuatorPosition_V");
    EXPECT_TRUE(position.values.empty());

    spinner.SetInput("Hub_AN1", true);
    // Binding pushes 3.5 exactly once.
    EXPECT_EQ(position.values, std::vector<double>{3.5});
}

TEST_F(BehaviourModel, AnUnchangedResultNotifiesNoSiblingHandle)
{
    Or gate(1);
    gate.AddInput("A", true);
    gate.AddInput("B", true);
    // A separate handle on the gate's output, notified only on changes.
    NotificationCounter<bool> sibling(Item<bool>("XML_OR1", true));

    Write<bool>("A", true, true);
    Write<bool>("B", true, true);
    Write<bool>("A", true, true);
    // Three writes but one notification: B being true and A being rewritten as true leave the OR
    // result true.
    EXPECT_EQ(sibling.values, std::vector<bool>{true});
}

TEST_F(BehaviourModel, BindingAMissingStoreItemThrowsAndKeepsThePreviousInput)
{
    Camera camera(1);
    camera.SetInput("Hub_IN1", true);
    EXPECT_THROW(camera.SetInput("NoSuchItem", false), CoreData::Factory::InvalidName);

    Write<bool>("Hub_IN1", true, true);
    // Hub_IN1 still drives camera 1 after the failed rebind.
    EXPECT_TRUE(Read<bool>("RemoteCameraInput1"));
}

TEST(TimedBehaviorTest, SetTimeFiresTheHookEvenWithTheSameTime)
{
    TimedBehavior timed;
    EXPECT_EQ(timed.GetTime(), 0);
    // Before a hook is set, SetTime only stores the time.
    timed.SetTime(5); // no hook yet
    std::vector<int> heard;
    timed.changed = [&](int seconds) { heard.push_back(seconds); };
    timed.SetTime(5);
    timed.SetTime(5);
    // Each call with the same value fires the hook again.
    EXPECT_EQ(heard, (std::vector<int>{5, 5}));
    EXPECT_EQ(timed.GetTime(), 5);
}

// Names each behaviour it visits: its kind, and the key or number that it answers to
// among the expected ones.
class BuiltInNames : public BehaviorVisitor {
public:
    explicit BuiltInNames(std::vector<std::string> expectedKeys) : m_Expected(std::move(expectedKeys)) {}

    void VisitCamera(Camera& camera) override
    {
        // Cameras are probed with numbers 0 to 4, and the first match names them; "?" means none
        // matched.
        for (unsigned int number = 0; number <= 4; ++number)
            if (camera.HasNumber(number))
                return Seen("Camera", std::to_string(number));
        Seen("Camera", "?");
    }
    void VisitGeneralWarning(GeneralWarning& b) override { Keyed("GeneralWarning", b); }
    void VisitSpreaderAnalog(SpreaderAnalog& b) override { Keyed("SpreaderAnalog", b); }
    void VisitSpreaderDigital(SpreaderDigital& b) override { Keyed("SpreaderDigital", b); }
    void VisitSpreaderFeature(SpreaderFeature& b) override { Keyed("SpreaderFeature", b); }
    void VisitSpreaderFeedback(SpreaderFeedback& b) override { Keyed("SpreaderFeedback", b); }
    void VisitSpreaderWarning(SpreaderWarning& b) override { Keyed("SpreaderWarning", b); }

    std::vector<std::string> seen;

private:
    template <typename Behavior>
    void Keyed(const std::string& kind, const Behavior& behavior)
    {
        // The first expected key the behaviour matches names it; "?" makes the comparison with the
        // expected names fail.
        for (const std::string& key : m_Expected)
            if (behavior.Matches(key))
                return Seen(kind, key);
        Seen(kind, "?");
    }
    void Seen(const std::string& kind, const std::string& key) { seen.push_back(kind + " " + key); }

    std::vector<std::string> m_Expected;
};

TEST_F(BehaviourModel, TheListStartsWithTheSixtyThreeBuiltInsInKeyOrder)
{
    // Kinds in visit order, with keys sorted within each kind; the camera keys are numbers 1 to 3.
    // The counts add up to 3+5+1+2+29+10+13 = 63.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"Camera", {"1", "2", "3"}},
        {"GeneralWarning", {"BodyUp", "HighFilterBypass", "LowFilterBypass", "OilLevel", "OilTemp"}},
        {"SpreaderAnalog", {"SpinnerPosition"}},
        {"SpreaderDigital", {"SpreaderDisable", "SpreaderLock"}},
        {"SpreaderFeature",
         {"AugerReverse", "Blast", "CenterLaneOnOff", "ClearJam", "CrossDirection", "DirectManual", "DirectOnOff",
          "DirectRateDown", "DirectRateUp", "GranularManual", "GranularOnOff", "GranularRateDown", "GranularRateUp",
          "LeftLaneOnOff", "PrewetManual", "PrewetOnOff", "PrewetRateDown", "PrewetRateUp", "RightLaneOnOff",
          "SpinnerRateDown", "SpinnerRateUp", "SpinnerReverse", "Standby", "TowCenterOnOff", "TowDirectOnOff",
          "TowGranularOnOff", "TowLeftOnOff", "TowPrewetOnOff", "TowRightOnOff"}},
        {"SpreaderFeedback",
         {"AntiIce", "Direct", "Dust", "Granular", "Herbicide", "Prewet", "Spinner", "TowDirect", "TowGranular",
          "TowPrewet"}},
        {"SpreaderWarning",
         {"GateHigh", "GateLow", "LowAntiIce", "LowDirect", "LowDust", "LowGranular", "LowHerb", "LowLiquid",
          "LowPrewet", "LowTowDirect", "LowTowGranular", "LowTowLiquid", "LowTowPrewet"}},
    };
    std::vector<std::string> keys;
    std::vector<std::string> names;
    for (const auto& [kind, kindKeys] : expected) {
        for (const std::string& key : kindKeys) {
            keys.push_back(key);
            names.push_back(kind + " " + key);
        }
    }
    // Checks the table itself before it is compared with the list.
    ASSERT_EQ(names.size(), 63u);

    SystemBehaviorList list;
    EXPECT_EQ(list.Size(), 63u);
    BuiltInNames visitor(keys);
    list.Accept(visitor);
    // Compares order as well as membership.
    EXPECT_EQ(visitor.seen, names);

    // Added behaviours follow the built-ins; a visitor that overrides nothing does nothing.
    list.Add(std::make_shared<HeaderBar>(1));
    // The base visitor's methods do nothing, so this pass changes nothing.
    BehaviorVisitor nothing;
    list.Accept(nothing);
    // The added header bar follows the 63 built-ins.
    EXPECT_EQ(list.Size(), 64u);
}

TEST(BehaviourListStore, AMissingBuiltInOutputStopsTheList)
{
    LocalTestFactory factory;
    factory.Declare<bool>("RemoteCameraInput1", false);
    // With only RemoteCameraInput1 declared in a bare factory, building the list throws
    // InvalidName.
    EXPECT_THROW(SystemBehaviorList(), CoreData::Factory::InvalidName);
}

} // namespace
