/*
 * Tests the Switch behaviour on TZLR module items. Contacts A and B drive the _FW and _BK outputs,
 * or the prefix item on a single-throw switch. Enables, limits, floats and auto-recalls attached
 * per direction can override or end those outputs. The helpers build a two-way switch, attach a
 * backward float or a recall with its activation item, and press and release that activation;
 * m_Clock drives the recall timers.
 */
#include "PloughControlsFixture.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Switch.h"
#include "CoreData/Factory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using coredata::test::NotificationCounter;
using coredata::test::PloughControlsFixture;

class Switches : public PloughControlsFixture {
protected:
    // Contact "A" or "B" of switch 1 of TZLR module 1.
    void Contact(const std::string& contact, bool made) { Write<bool>("TZLR1_SW1" + contact, made, true); }
    // The outputs are the switch prefix with _FW and _BK appended.
    bool Forward() { return Read<bool>("TZLR1_SW1_FW", true); }
    bool Backward() { return Read<bool>("TZLR1_SW1_BK", true); }

    std::shared_ptr<Switch> MakeTwoWay()
    {
        // The arguments, in order, are prefix, part, module, number, single-throw and momentary;
        // this one is double-throw and not momentary.
        return std::make_shared<Switch>("TZLR1_SW1", "TZLR", 1, 1, false, false);
    }

    // A float of the backward direction.
    std::shared_ptr<Float> AttachBackwardFloat(Switch& rocker, int type)
    {
        // The float's owner is the backward output item, which the float drives.
        auto floatMode = MakeFloat(type, "TZLR1_SW1_BK");
        rocker.AddFloat(Orientation::Backward, floatMode);
        return floatMode;
    }

    // A recall of the direction whose activation is the in-process "<name>_Act".
    std::shared_ptr<AutoRecall> AttachRecall(Switch& rocker, Orientation direction, const std::string& name)
    {
        // A 5-second recall; in LimitBeatsARunningRecall, advancing the clock by 5000 ends it.
        auto recall = MakeAutoRecall(name, 5);
        rocker.AddAutoRecall(direction, recall);
        // The activation is registered on the switch for that direction, not on the recall alone.
        rocker.AddAutoRecallActivation(direction, name + "_Act", true);
        return recall;
    }

    // Starts the named recall: activation pressed and released.
    void Recall(const std::string& name)
    {
        // The press and the release together start the recall.
        Write<bool>(name + "_Act", true, true);
        Write<bool>(name + "_Act", false, true);
    }
};

// With no enable bound, the contacts drive the outputs directly: A drives forward and B drives
// backward.
TEST_F(Switches, WithoutEnableTheOutputsFollowTheContacts)
{
    auto rocker = MakeTwoWay();
    Contact("A", true);
    EXPECT_TRUE(Forward());
    EXPECT_FALSE(Backward());
    Contact("A", false);
    Contact("B", true);
    EXPECT_FALSE(Forward());
    EXPECT_TRUE(Backward());
    Contact("B", false);
    EXPECT_FALSE(Backward());
}

TEST_F(Switches, SingleThrowDrivesTheItemNamedByThePrefixFromEitherContact)
{
    auto rocker = std::make_shared<Switch>("TZLR1_SW1", "TZLR", 1, 1, true, false);
    // These counters stay empty, which shows a single-throw switch writes only the prefix item.
    NotificationCounter<bool> backward(Item<bool>("TZLR1_SW1_BK", true));
    NotificationCounter<bool> forward(Item<bool>("TZLR1_SW1_FW", true));
    for (const char* contact : {"A", "B"}) {
        SCOPED_TRACE(contact);
        Contact(contact, true);
        EXPECT_TRUE(Read<bool>("TZLR1_SW1", true));
        Contact(contact, false);
        EXPECT_FALSE(Read<bool>("TZLR1_SW1", true));
    }
    EXPECT_TRUE(backward.values.empty());
    EXPECT_TRUE(forward.values.empty());
}

// The limit forces the output off while the recall keeps running; once the limit is released, the
// output returns until the 5000 ms run ends.
TEST_F(Switches, LimitBeatsARunningRecall)
{
    auto rocker = MakeTwoWay();
    auto recall = AttachRecall(*rocker, Orientation::Forward, "Plow");
    rocker->AddFunctionLimit(Orientation::Forward, "PlowLimit", true);
    Recall("Plow");
    ASSERT_TRUE(recall->IsRecalling());
    EXPECT_TRUE(Forward());
    Write<bool>("PlowLimit", true, true);
    EXPECT_FALSE(Forward());
    Write<bool>("PlowLimit", false, true);
    EXPECT_TRUE(Forward());
    m_Clock.Advance(5000);
    EXPECT_FALSE(Forward());
}

TEST_F(Switches, EnableOffThenOnLeavesTheOutputsOffUntilTheNextEvent)
{
    Write<bool>("SwitchEnable", true, true);
    auto rocker = MakeTwoWay();
    rocker->AddEnable("SwitchEnable", true);
    Contact("A", true);
    ASSERT_TRUE(Forward());
    Write<bool>("SwitchEnable", false, true);
    EXPECT_FALSE(Forward());
    Contact("B", true);
    // Contact B, made while disabled, does not drive backward.
    EXPECT_FALSE(Backward());
    Write<bool>("SwitchEnable", true, true);
    // Re-enabling alone does not recompute the outputs.
    EXPECT_FALSE(Forward());
    EXPECT_FALSE(Backward());
    Contact("B", false);
    // Releasing B is the next event; A is still made, so forward comes on.
    EXPECT_TRUE(Forward());
    EXPECT_FALSE(Backward());
}

// Binding an enable that reads false turns the outputs off at once, and later contact events stay
// off.
TEST_F(Switches, EnableBoundOffTurnsTheOutputsOffAtOnce)
{
    auto rocker = MakeTwoWay();
    Contact("A", true);
    Write<bool>("SwitchEnableOn", true, true);
    rocker->AddEnable("SwitchEnableOn", true);
    EXPECT_TRUE(Forward());

    Write<bool>("SwitchEnableOff", false, true);
    rocker->AddEnable("SwitchEnableOff", true);
    EXPECT_FALSE(Forward());
    Contact("A", false);
    Contact("A", true);
    EXPECT_FALSE(Forward());
}

TEST_F(Switches, BackwardFloatHearsTheForwardBackwardPairUnswapped)
{
    auto rocker = MakeTwoWay();
    auto floatMode = AttachBackwardFloat(*rocker, 1);
    Contact("A", true);
    // Making the forward contact activates the backward float.
    EXPECT_TRUE(floatMode->IsActive());
    Contact("A", false);
    EXPECT_TRUE(floatMode->IsActive());
    // The single-acting float holds the backward output.
    EXPECT_TRUE(Backward());
    Contact("B", true);
    // Making the backward contact cancels the float.
    EXPECT_FALSE(floatMode->IsActive());
    EXPECT_TRUE(Backward()); // now from the contact
    Contact("B", false);
    EXPECT_FALSE(Backward());
}

TEST_F(Switches, RecallInOneDirectionResetsTheOtherDirectionsFloat)
{
    auto rocker = MakeTwoWay();
    auto floatMode = AttachBackwardFloat(*rocker, 2);
    auto recall = AttachRecall(*rocker, Orientation::Forward, "Plow");
    // SetMovement(100, 0) activates this float without any contact.
    floatMode->SetMovement(100, 0);
    ASSERT_TRUE(floatMode->IsActive());
    Recall("Plow");
    EXPECT_TRUE(recall->IsRecalling());
    // Starting the forward recall cancels the backward float.
    EXPECT_FALSE(floatMode->IsActive());
    EXPECT_TRUE(Forward());
}

// Only the single-throw momentary combination declares XML_<prefix>Stuck, and it is the OR of the
// _FW and _BK stuck flags.
TEST_F(Switches, OnlySingleThrowMomentarySwitchesHaveAStuckFlag)
{
    auto stuckKind = std::make_shared<Switch>("TZLR1_SW3", "TZLR", 1, 3, true, true);
    EXPECT_FALSE(Read<bool>("XML_TZLR1_SW3Stuck"));
    Write<bool>("XML_TZLR1_SW3_BKStuck", true);
    EXPECT_TRUE(Read<bool>("XML_TZLR1_SW3Stuck"));
    Write<bool>("XML_TZLR1_SW3_FWStuck", true);
    Write<bool>("XML_TZLR1_SW3_BKStuck", false);
    // FW is still stuck after BK clears, so the flag stays true.
    EXPECT_TRUE(Read<bool>("XML_TZLR1_SW3Stuck"));
    Write<bool>("XML_TZLR1_SW3_FWStuck", false);
    EXPECT_FALSE(Read<bool>("XML_TZLR1_SW3Stuck"));

    struct {
        const char* prefix;
        bool singleThrow;
        bool momentary;
    } const others[] = {{"TZLR1_SW4", false, true}, {"TZLR1_SW5", true, false}, {"TZLR1_SW6", false, false}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.prefix);
        // The other three combinations declare none of the three stuck items, so each Get throws.
        Switch rocker(other.prefix, "TZLR", 1, 4, other.singleThrow, other.momentary);
        for (const char* suffix : {"_FWStuck", "_BKStuck", "Stuck"})
            EXPECT_THROW(m_Factory.Get<bool>(std::string("XML_") + other.prefix + suffix), CoreData::Factory::InvalidName);
    }
}

// Wing is not attached to the switch, but its movement report still ends Plow's recall and drops
// forward.
TEST_F(Switches, RecallEndedByAnotherRecallsBroadcastTurnsItsOutputOff)
{
    auto rocker = MakeTwoWay();
    auto recall = AttachRecall(*rocker, Orientation::Forward, "Plow");
    auto wing = MakeAutoRecall("Wing", 5);
    wing->AddActivation("Wing_Act", true);
    Recall("Plow");
    Recall("Wing");
    ASSERT_TRUE(Forward());
    wing->SetMovement(0, 100);
    EXPECT_FALSE(recall->IsRecalling());
    EXPECT_FALSE(Forward());
}

// Re-reporting the same true enable during a recall ends the recall, turns its output off and
// leaves no timer enabled.
TEST_F(Switches, EnableReportedAgainDuringARecallEndsItAndItsOutput)
{
    Write<bool>("SwitchEnable", true, true);
    auto rocker = MakeTwoWay();
    rocker->AddEnable("SwitchEnable", true);
    auto recall = AttachRecall(*rocker, Orientation::Forward, "Plow");
    Recall("Plow");
    ASSERT_TRUE(Forward());
    Write<bool>("SwitchEnable", true, true);
    EXPECT_FALSE(recall->IsRecalling());
    EXPECT_FALSE(Forward());
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);
}

// Disabling the switch ends both the recall and the float and turns off both outputs.
TEST_F(Switches, DisabledSwitchStopsItsFloatsAndRecalls)
{
    Write<bool>("SwitchEnable", true, true);
    auto rocker = MakeTwoWay();
    rocker->AddEnable("SwitchEnable", true);
    auto floatMode = AttachBackwardFloat(*rocker, 1);
    auto recall = AttachRecall(*rocker, Orientation::Forward, "Plow");
    Recall("Plow");
    floatMode->SetMovement(100, 0);
    ASSERT_TRUE(Forward());
    ASSERT_TRUE(Backward());
    Write<bool>("SwitchEnable", false, true);
    EXPECT_FALSE(Forward());
    EXPECT_FALSE(Backward());
    EXPECT_FALSE(recall->IsRecalling());
    EXPECT_FALSE(floatMode->IsActive());
    Write<bool>("CommErrorActive", false); // the float hears it while disabled, and stays off
    EXPECT_FALSE(floatMode->IsActive());
}

TEST_F(Switches, FindTheirInputsByPartModuleAndNumberAndIgnoreOtherDirections)
{
    Switch rocker("Varkstell2_SW3", "Varkstell", 2, 3, false, false);
    // Matching needs the part, module and number together.
    EXPECT_TRUE(rocker.Matches("Varkstell", 2, 3));
    EXPECT_FALSE(rocker.Matches("TZLR", 2, 3));
    EXPECT_FALSE(rocker.Matches("Varkstell", 1, 3));
    EXPECT_FALSE(rocker.Matches("Varkstell", 2, 4));

    auto floatMode = MakeFloat(1, "Varkstell2_SW3_FW");
    // A float attached to Left on this switch does not react to contact A.
    rocker.AddFloat(Orientation::Left, floatMode);
    // These bindings name an undeclared item on several directions, and none of them throws.
    rocker.AddFunctionLimit(Orientation::Right, "NoSuchStoreItem", false);
    rocker.AddFloatEnable(Orientation::Forward, "NoSuchStoreItem", false);
    rocker.AddAutoRecallActivation(Orientation::Backward, "NoSuchStoreItem", false);
    Write<bool>("Varkstell2_SW3A", true, true);
    EXPECT_FALSE(floatMode->IsActive());

    struct Visitor : BehaviorVisitor {
        int visits = 0;
        void VisitSwitch(Switch&) override { ++visits; }
    } visitor;
    // Accept calls VisitSwitch exactly once.
    rocker.Accept(visitor);
    EXPECT_EQ(visitor.visits, 1);
}

} // namespace
