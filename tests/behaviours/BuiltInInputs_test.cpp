/*
 * Tests of the built-in input behaviours against the fixture's in-process store, virtual clock and
 * recording keyboard. Each test builds a behaviour, binds it to an input item with SetInput,
 * writes that item through the fixture, and checks the output item, the recorded key events or the
 * values a NotificationCounter collected. Writes with local true go to in-process items, which the
 * fixture keeps alive; other writes go to store items. The parameterised suites repeat the
 * store-item cases under each echo mode, delivering echoes after each write. Time moves only when
 * a test advances the clock, so hold timers finish only inside Advance.
 */
#include "BehaviourFixture.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Camera.h"
#include "behaviours/GeneralWarning.h"
#include "behaviours/SpreaderDigital.h"
#include "behaviours/SpreaderFeature.h"
#include "behaviours/SpreaderFeedback.h"
#include "behaviours/SpreaderWarning.h"
#include "behaviours/SystemBehaviorList.h"
#include "CoreData/Timestamped.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using coredata::test::BehaviourFixture;
using coredata::test::LocalTestFactory;
using coredata::test::NotificationCounter;
using Keys = std::vector<std::pair<int, int>>;

using BuiltInInputs = BehaviourFixture;

TEST_F(BuiltInInputs, BodyUpFollowsOnlyAfterHoldingForASecondBothWays)
{
    // With the third argument true the warning follows its input only after a 1000 ms hold, both
    // on and off; the oil temperature case passes false and gets no timer.
    GeneralWarning bodyUp("BodyUp", "BodyUpWarning", true);
    bodyUp.SetInput("Hub_IN3", true);
    // The counter has its own store handle, so it records every change of the warning and not just
    // the final state.
    NotificationCounter<bool> warning(Item<bool>("BodyUpWarning"));

    // A 999 ms pulse never reaches the warning.
    Write<bool>("Hub_IN3", true, true);
    m_Clock.Advance(999);
    // The input drops after 999 ms, before the hold ends, so no write reaches the warning even
    // after 5000 ms more.
    Write<bool>("Hub_IN3", false, true);
    m_Clock.Advance(5000);
    EXPECT_TRUE(warning.values.empty());

    Write<bool>("Hub_IN3", true, true);
    m_Clock.Advance(999);
    EXPECT_FALSE(Read<bool>("BodyUpWarning"));
    // 999 ms of holding is not enough; the 1000th millisecond switches the warning on.
    m_Clock.Advance(1);
    EXPECT_TRUE(Read<bool>("BodyUpWarning"));

    Write<bool>("Hub_IN3", false, true);
    // Letting go needs the same 1000 ms before the warning falls back.
    m_Clock.Advance(999);
    EXPECT_TRUE(Read<bool>("BodyUpWarning"));
    m_Clock.Advance(1);
    EXPECT_FALSE(Read<bool>("BodyUpWarning"));
    // One change each way; the rejected pulse added nothing.
    EXPECT_EQ(warning.values, (std::vector<bool>{true, false}));
}

TEST_F(BuiltInInputs, WarningsWithoutHysteresisFollowInTheSameDispatch)
{
    m_Factory.Declare<bool>("OilTempSwitch", false);
    GeneralWarning oilTemp("OilTemp", "OilTempWarning", false);
    oilTemp.SetInput("OilTempSwitch", false);
    // Written without local, because the switch was declared as a store item.
    Write<bool>("OilTempSwitch", true);
    EXPECT_TRUE(Read<bool>("OilTempWarning"));
    Write<bool>("OilTempSwitch", false);
    EXPECT_FALSE(Read<bool>("OilTempWarning"));
    // Without hysteresis the writes leave no timer enabled.
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);
}

TEST_F(BuiltInInputs, KeysMatchExactly)
{
    SpreaderDigital lock("SpreaderLock", "SpreaderLocked");
    SpreaderWarning gate("GateHigh", "GatePositionHighSensor");
    // Matching is exact: another case, a trailing space, a missing letter and the empty text all
    // fail.
    const std::pair<const char*, bool> texts[] = {
        {"SpreaderLock", true}, {"spreaderlock", false}, {"SPREADERLOCK", false},
        {"SpreaderLock ", false}, {"SpreaderLoc", false}, {"", false},
    };
    for (const auto& [text, matches] : texts)
        EXPECT_EQ(lock.Matches(text), matches) << '"' << text << '"';
    EXPECT_TRUE(gate.Matches("GateHigh"));
    EXPECT_FALSE(gate.Matches("Gatehigh"));
}

TEST_F(BuiltInInputs, NoCameraAnswersToANumberBeyondThree)
{
    // For each number 0 to 4, the visitor counts how many cameras in the system list answer to it.
    struct Cameras : BehaviorVisitor {
        void VisitCamera(Camera& camera) override
        {
            for (unsigned int number : {0u, 1u, 2u, 3u, 4u})
                matches[number] += camera.HasNumber(number) ? 1 : 0;
        }
        int matches[5] = {};
    } cameras;
    SystemBehaviorList list;
    list.Accept(cameras);
    // Numbers 1 and 3 each match exactly one camera, and 0 and 4 match none; index 2 is counted
    // but not checked.
    EXPECT_EQ(cameras.matches[0], 0);
    EXPECT_EQ(cameras.matches[1], 1);
    EXPECT_EQ(cameras.matches[3], 1);
    EXPECT_EQ(cameras.matches[4], 0);
}

TEST_F(BuiltInInputs, TwoInputsOfOneFeatureHoldTheKeyUntilBothLetGo)
{
    SpreaderFeature blast("Blast", KEY_F12, m_DisplayKeys);
    blast.SetInput("Cab_Blast", true);
    blast.SetInput("Joystick_Blast", true);

    // With both inputs true, releasing one leaves the key held: one press is recorded, and the
    // second true input adds no second press.
    Write<bool>("Cab_Blast", true, true);
    Write<bool>("Joystick_Blast", true, true);
    Write<bool>("Cab_Blast", false, true);
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F12, 1}}));
    // The release (value 0) is recorded only when the last input goes false.
    Write<bool>("Joystick_Blast", false, true);
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F12, 1}, {KEY_F12, 0}}));
}

TEST_F(BuiltInInputs, AFeatureInputAlreadyTruePressesAtBinding)
{
    SpreaderFeature standby("Standby", KEY_F11, m_DisplayKeys);
    // Binding an input that reads false records no key event.
    standby.SetInput("Off", true);
    EXPECT_TRUE(m_Keys->Keys().empty());
    // "On" is already true before it is bound, so SetInput alone presses the key, with no later
    // write.
    Write<bool>("On", true, true);
    standby.SetInput("On", true);
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F11, 1}}));
}

TEST_F(BuiltInInputs, FeedbackRecordsAreForwardedWholeAndNotRewritten)
{
    SpreaderFeedback granular("Granular", "AugerFeedbackCounts");
    granular.SetInput("10P1_FB2", true);
    NotificationCounter<CoreData::Timestamped<int>> counts(Item<CoreData::Timestamped<int>>("AugerFeedbackCounts", true));

    // Both records hold the count 17 and differ only in the second timestamp field (5000 against
    // 9000). The repeated write of first reaches the counter once, and later arrives as written:
    // the record is compared and forwarded whole.
    const CoreData::Timestamped<int> first{17, {120, 5000}};
    const CoreData::Timestamped<int> later{17, {120, 9000}};
    Write("10P1_FB2", first, true);
    Write("10P1_FB2", first, true);
    Write("10P1_FB2", later, true);
    EXPECT_EQ(counts.values, (std::vector<CoreData::Timestamped<int>>{first, later}));
}

// The module's start-up count beside a local counts input goes with it, to the
// counts item's name with "StartUps" appended, whatever type the binding caller holds:
// without it the controllers would not see the module restart.
class FeedbackBinding : public BuiltInInputs, public ::testing::WithParamInterface<bool> {};

TEST_P(FeedbackBinding, TheStartUpsBesideALocalFeedbackInputAreForwarded)
{
    SpreaderFeedback granular("Granular", "AugerFeedbackCounts");
    // Param true binds through a KeyedForwarder reference, false through SpreaderFeedback itself;
    // both paths must also bind the start-ups item.
    if (GetParam()) {
        KeyedForwarder<CoreData::Timestamped<int>>& forwarder = granular;
        forwarder.SetInput("10P1_FB2", true);
    } else {
        granular.SetInput("10P1_FB2", true);
    }
    NotificationCounter<int> startUps(Item<int>("AugerFeedbackCountsStartUps", true));
    // The input's start-up item is its name plus "StartUps"; each write, 1 then 2, must arrive at
    // "AugerFeedbackCountsStartUps".
    Write("10P1_FB2StartUps", 1, true);
    Write("10P1_FB2StartUps", 2, true);
    EXPECT_EQ(startUps.values, (std::vector<int>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(BuiltInInputs, FeedbackBinding, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names each instance after the binding path it tests.
                             return std::string(info.param ? "ThroughTheForwarder" : "ThroughTheFeedback");
                         });

// A feature input on a data-store item, whose writes the store answers with a
// change report of its own (in the writing process a second notification, at
// once or later); without it, each write notifies once.
class FeatureOnStoreItem : public BehaviourFixture, public ::testing::WithParamInterface<LocalTestFactory::Echo> {
protected:
    // Hands the echo mode to the fixture before any test body runs, so the store answers writes as
    // chosen from the start.
    FeatureOnStoreItem() : BehaviourFixture(GetParam()) {}
};

TEST_P(FeatureOnStoreItem, OneWriteIsOnePressAndOneRelease)
{
    m_Factory.Declare<bool>("Display_Blast", false);
    SpreaderFeature blast("Blast", KEY_F12, m_DisplayKeys);
    blast.SetInput("Display_Blast", false);

    Write<bool>("Display_Blast", true);
    // Delivers queued echoes before the check, so the Queued mode is checked after its second
    // notification has arrived.
    m_Factory.DeliverEchoes();
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F12, 1}}));
    Write<bool>("Display_Blast", false);
    m_Factory.DeliverEchoes();
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F12, 1}, {KEY_F12, 0}}));
}

// The display writes the same value again (a second tap, a repeated report):
// the keyboard counts presses, so a second press without its release would
// hold the key down after the one write of false.
TEST_P(FeatureOnStoreItem, ARepeatedWriteIsNoSecondPress)
{
    m_Factory.Declare<bool>("Display_Blast", false);
    SpreaderFeature blast("Blast", KEY_F12, m_DisplayKeys);
    blast.SetInput("Display_Blast", false);

    // true, true, false gives one press and one release; the repeated true must not press again,
    // or the key would stay down.
    for (bool value : {true, true, false}) {
        Write<bool>("Display_Blast", value);
        m_Factory.DeliverEchoes();
    }
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F12, 1}, {KEY_F12, 0}}));
    // A repeated false adds nothing, and the next true presses once more: three events in all.
    for (bool value : {false, true}) {
        Write<bool>("Display_Blast", value);
        m_Factory.DeliverEchoes();
    }
    EXPECT_EQ(m_Keys->Keys(), (Keys{{KEY_F12, 1}, {KEY_F12, 0}, {KEY_F12, 1}}));
}

// Each store-item test runs with no echo, an immediate echo and a queued echo.
INSTANTIATE_TEST_SUITE_P(Echo, FeatureOnStoreItem,
                         ::testing::Values(LocalTestFactory::Echo::Off, LocalTestFactory::Echo::Immediate,
                                           LocalTestFactory::Echo::Queued),
                         ::testing::PrintToStringParamName());

} // namespace
