/*
 * Checks ParentCondition, a condition that picks one of its children by the value of an int item
 * and passes on that child's value. The first part fills the child table directly and drives the
 * selector and the children from the test. This shows that rebinding listens to the picked child
 * only, that a value is emitted only when it changes, and that unknown selections give false. The
 * second part runs the Cross, CalibUnloadCross, Spinner and CalibUnloadSpinner builders over
 * declared configuration items in an echoing store. It checks how the auger direction, the pair
 * side items, the calibration settings and the spinner reversing decide each result. It also
 * checks how invalid numbers and missing items are reported.
 */
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/ParentCondition.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Enumerations.h"

#include "ConditionRecorder.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::ConditionRecorder;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using Values = std::vector<bool>;

// ---------------------------------------------------------------------------
// The selector itself, with children the test drives.

class TestParent : public ParentCondition {
public:
    using ParentCondition::ParentCondition;
    // Gives the test direct access to the inherited child table, so that slots 1 to 3 hold
    // conditions the test controls.
    void SetChild(int index, const ConditionPtr& child) { children[index] = child; }
};

// Children 1 to 3 follow bool items the test writes; the others keep their
// false conditions. The recorder is connected before the first binding, which
// each write of the selector performs (as the builders' binding does).
class Selector : public ::testing::Test {
protected:
    // Slot 0 of both arrays stays empty, so code that walks them must skip null entries, as the
    // out-of-range test does.
    Selector()
    {
        for (int i = 1; i <= 3; ++i) {
            inputs[i] = DiscreteDatum<bool>::Create();
            children[i] = MakeDatumCondition(inputs[i]);
            parent->SetChild(i, children[i]);
        }
    }

    // Members are built in declaration order: the selector before the parent that takes it, and
    // the recorder after the parent, so it is connected before any binding emits.
    std::shared_ptr<DiscreteDatum<int>> selector = DiscreteDatum<int>::Create();
    std::shared_ptr<TestParent> parent = std::make_shared<TestParent>(selector);
    ConditionRecorder seen{parent};
    std::array<std::shared_ptr<DiscreteDatum<bool>>, 4> inputs;
    std::array<ConditionPtr, 4> children;
};

// The selector still holds its initial value, and binding to that choice gives false, so there is
// nothing to report.
TEST_F(Selector, BindingToAFalseChildEmitsNothing)
{
    parent->OnParentChanged();
    EXPECT_FALSE(parent->Evaluate());
    EXPECT_TRUE(seen.values.empty());
}

// Evaluate answers before any binding; the binding reports a true child once.
TEST_F(Selector, EvaluateWorksBeforeTheBindingWhichReportsATrueChild)
{
    inputs[1]->Write(true);
    // Clearing the selector's handler shows that the parent binds from that handler. Without it
    // the write only changes what Evaluate reads.
    selector->changed = nullptr; // keep the write below from binding
    selector->Write(1);
    EXPECT_TRUE(parent->Evaluate());
    EXPECT_TRUE(seen.values.empty());
    // The explicit rebinding is what reports the true child, exactly once.
    parent->OnParentChanged();
    EXPECT_EQ(seen.values, Values{true});
}

TEST_F(Selector, NewSelectionEmitsOnlyWhenTheValueChanges)
{
    parent->OnParentChanged();
    selector->Write(1);
    // A move between two false children emits nothing, because the parent compares the new value
    // with the last one it passed on.
    selector->Write(2); // false to false
    EXPECT_TRUE(seen.values.empty());

    inputs[3]->Write(true);
    selector->Write(3); // false to true
    EXPECT_EQ(seen.values, Values{true});
    // Picking the same child again rebinds it but emits nothing, since the value is unchanged.
    selector->Write(3); // the same selection again
    EXPECT_EQ(seen.values, Values{true});
    selector->Write(ParentFunction_Disabled);
    EXPECT_EQ(seen.values, (Values{true, false}));
}

// Rebinding listens to exactly one child, the picked one.
TEST_F(Selector, RebindingListensToThePickedChildOnly)
{
    selector->Write(1);
    selector->Write(1);
    // Writing 1 twice leaves one connection on child 1. Each binding drops the old connection
    // before it makes a new one, so connections never pile up.
    EXPECT_EQ(children[1]->Changed.num_slots(), 1u);
    selector->Write(2);
    EXPECT_EQ(children[1]->Changed.num_slots(), 0u);
    EXPECT_EQ(children[2]->Changed.num_slots(), 1u);
}

// A child that is no longer picked does not reach the listeners any more.
TEST_F(Selector, StaleChildIsIgnored)
{
    selector->Write(1);
    selector->Write(2);
    // Child 1 is no longer picked, so its writes neither emit nor change Evaluate.
    inputs[1]->Write(true);
    inputs[1]->Write(true);
    EXPECT_TRUE(seen.values.empty());
    EXPECT_FALSE(parent->Evaluate());

    inputs[2]->Write(true);
    // The picked child's repeated true is passed on only once.
    inputs[2]->Write(true); // the picked child emits the same value again
    EXPECT_EQ(seen.values, Values{true});
}

// Values outside the table count as "Disabled"; nothing outside the children is touched.
TEST_F(Selector, OutOfRangeSelectionCountsAsDisabled)
{
    // Slot 0 has no input, hence the null check.
    for (auto& input : inputs)
        if (input)
            input->Write(true);
    selector->Write(1);
    EXPECT_EQ(seen.values, Values{true});
    // The minimum int is written as -2147483647 - 1 so the expression stays an int. Every value
    // here is outside the table and reads as false.
    for (int selection : {11, -1, 1000, -2147483647 - 1}) {
        SCOPED_TRACE(selection);
        selector->Write(selection);
        EXPECT_FALSE(parent->Evaluate());
    }
    // Only one false was emitted across four bad selections, because a repeat of false is not
    // passed on.
    EXPECT_EQ(seen.values, (Values{true, false}));
    inputs[1]->Write(true); // no longer picked
    EXPECT_EQ(seen.values, (Values{true, false}));
    // Selection 7 is inside the table but its slot was never filled; it also gives false without
    // emitting.
    selector->Write(7); // a slot no builder filled
    EXPECT_FALSE(parent->Evaluate());
    EXPECT_EQ(seen.values, (Values{true, false}));
}

// ---------------------------------------------------------------------------
// The cross-auger and spinner builders over the configuration items, in a store
// that echoes every write (each write reaches every handle twice).

const char* const BuilderBoolItems[] = {
    "AugerReverse", "AugerClearJamRequest", "CrossAugerRight", "XMLConfig_GranularEnabled", "GranularOn",
    "Config_SpinnerReverseEnabled", "SpinnerReverse", "XMLConfig_DirectEnabled", "DirectOn",
};
// These int items are the calibration settings read by the two calibration builders.
const char* const IntItems[] = {"Config_CalibUnloadCross", "Config_CalibUnloadSpinner", "Config_CalibUnloadAuger"};

// Builds a parent item name, e.g. 2 gives "XMLConfig_CrossAuger2Parent".
std::string CrossParent(int n)
{
    return "XMLConfig_CrossAuger" + std::to_string(n) + "Parent";
}

std::string SpinnerParent(int n)
{
    return "XMLConfig_Spinner" + std::to_string(n) + "Parent";
}

class ParentBuilders : public ::testing::Test {
protected:
    // Every item the four builders may fetch is declared here. A missing one would make the
    // builder throw, as the factory-error test shows.
    ParentBuilders()
    {
        for (const char* name : BuilderBoolItems)
            factory.DeclareBoolDatum(name, false);
        for (const char* name : IntItems)
            factory.DeclareInt32Datum(name, 0);
        for (int n = 1; n <= 4; ++n) {
            factory.DeclareInt32Datum(CrossParent(n), 0);
            factory.DeclareInt32Datum(SpinnerParent(n), 0);
        }
    }

    void Set(const std::string& name, bool value) { factory.Get<bool>(name)->Write(value); }
    void SetInt(const std::string& name, int value) { factory.Get<int>(name)->Write(value); }
    // Forward runs while these two items agree and reverse while they differ. A step that changes
    // one of them flips both kinds.
    void Auger(bool reverse, bool clearJam)
    {
        Set("AugerReverse", reverse);
        Set("AugerClearJamRequest", clearJam);
    }
    // Both the enabled item and the on item are written, since a spinner's base term needs them
    // together.
    void GranularOn()
    {
        Set("XMLConfig_GranularEnabled", true);
        Set("GranularOn", true);
    }

    // Each write reaches every handle twice, so the emission counts below also show that the echo
    // is not passed on as a change.
    LocalTestFactory factory{LocalTestFactory::Echo::Immediate};
};

TEST(ParentBuilderNumbers, InvalidNumberGivesANoticeAndAnEmptyHandle)
{
    struct Case {
        std::function<ConditionPtr(int)> build;
        const char* text;
    } builders[] = {
        {ParentCondition::Cross, "CoreData::ParentCondition::Cross - Invalid Cross Number: "},
        {ParentCondition::CalibUnloadCross, "CoreData::ParentCondition::CalibUnloadCross - Invalid Cross Number: "},
        {ParentCondition::Spinner, "CoreData::ParentCondition::Spinner - Invalid Spinner Number: "},
        {ParentCondition::CalibUnloadSpinner,
         "CoreData::ParentCondition::CalibUnloadSpinner - Invalid Spinner Number: "},
    };
    // No factory exists: an invalid number fetches nothing.
    for (const auto& builder : builders) {
        // These numbers fall outside the 1 to 4 the fixtures use. For example, 5 gives
        // "CoreData::ParentCondition::Cross - Invalid Cross Number: 5" and a null handle.
        for (int number : {0, 5, -1, 7}) {
            SCOPED_TRACE(builder.text + std::to_string(number));
            LogCapture log;
            ConditionPtr result = builder.build(number);
            EXPECT_EQ(result.get(), nullptr);
            EXPECT_EQ(log.Texts(LOG_NOTICE), std::vector<std::string>{builder.text + std::to_string(number)});
            // The notice is the only line logged for each call.
            EXPECT_EQ(log.Lines().size(), 1u);
        }
    }
}

TEST(ParentBuilderNumbers, FactoryErrorsPassOnAndLogNothing)
{
    LocalTestFactory factory;
    LogCapture log;
    // No items are declared, so Cross(1) fails on its first fetch.
    EXPECT_THROW(ParentCondition::Cross(1), Factory::InvalidName);
    factory.DeclareInt32Datum(SpinnerParent(2), 3);
    // Declaring spinner 2's parent is not enough, because the builder still fetches other items
    // that are missing.
    EXPECT_THROW(ParentCondition::Spinner(2), Factory::InvalidName);
    // The factory error passes through without being logged, unlike the notice for an invalid
    // number.
    EXPECT_TRUE(log.Lines().empty());
}

// Forward runs while "AugerReverse" and "AugerClearJamRequest" agree, reverse
// while they differ; each condition emits only when its value changes.
TEST_F(ParentBuilders, CrossFollowsTheAugerDirection)
{
    SetInt(CrossParent(1), ParentFunction_AugerForward);
    SetInt(CrossParent(2), ParentFunction_AugerReverse);
    // Both direction items start false and so agree: forward is true and reverse is false at the
    // start.
    ConditionPtr forward = ParentCondition::Cross(1);
    ConditionPtr reverse = ParentCondition::Cross(2);
    ConditionRecorder seenForward(forward);
    ConditionRecorder seenReverse(reverse);
    EXPECT_TRUE(forward->Evaluate());
    EXPECT_FALSE(reverse->Evaluate());

    struct Step {
        bool reverse, clearJam;
    } steps[] = {{true, false}, {true, true}, {false, true}, {false, false}};
    Values expectForward, expectReverse;
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "AugerReverse " << step.reverse << " ClearJam " << step.clearJam);
        Auger(step.reverse, step.clearJam);
        const bool agree = step.reverse == step.clearJam;
        EXPECT_EQ(forward->Evaluate(), agree);
        EXPECT_EQ(reverse->Evaluate(), !agree);
    }
    // true→false, false→true, true→false, false→true for forward, the opposite for reverse
    EXPECT_EQ(seenForward.values, (Values{false, true, false, true}));
    EXPECT_EQ(seenReverse.values, (Values{true, false, true, false}));
}

// With both cross augers of a pair on one parent, "CrossAugerRight" picks the one that runs.
TEST_F(ParentBuilders, CrossPairOnOneParentRunsOneSide)
{
    // The pairs are 1 with 2 and 3 with 4.
    for (int left : {1, 3}) {
        SCOPED_TRACE(left);
        const int right = left + 1;
        SetInt(CrossParent(left), ParentFunction_Auger);
        SetInt(CrossParent(right), ParentFunction_Auger);
        ConditionPtr leftRuns = ParentCondition::Cross(left);
        ConditionPtr rightRuns = ParentCondition::Cross(right);

        // With both on Auger, "CrossAugerRight" true lets only the right cross auger run, and
        // false lets only the left one run.
        Set("CrossAugerRight", true);
        EXPECT_FALSE(leftRuns->Evaluate());
        EXPECT_TRUE(rightRuns->Evaluate());
        Set("CrossAugerRight", false);
        EXPECT_TRUE(leftRuns->Evaluate());
        EXPECT_FALSE(rightRuns->Evaluate());

        // Different parents: the side item plays no part.
        SetInt(CrossParent(right), ParentFunction_AugerForward);
        for (bool side : {true, false}) {
            Set("CrossAugerRight", side);
            EXPECT_TRUE(leftRuns->Evaluate());
            EXPECT_TRUE(rightRuns->Evaluate());
        }
    }
}

// Everything true or agreeing, yet "Disabled" and the cross-auger selectors 4 to
// 10 give false.
TEST_F(ParentBuilders, DisabledAndUnfilledSelectionsAreFalse)
{
    // Every base item is on and both calibration settings name number 1.
    GranularOn();
    Set("XMLConfig_DirectEnabled", true);
    Set("DirectOn", true);
    SetInt("Config_CalibUnloadCross", 1);
    SetInt("Config_CalibUnloadSpinner", 1);
    ConditionPtr cross = ParentCondition::Cross(1);
    ConditionPtr calibCross = ParentCondition::CalibUnloadCross(1);
    ConditionPtr spinner = ParentCondition::Spinner(1);
    ConditionPtr calibSpinner = ParentCondition::CalibUnloadSpinner(1);
    // The parents are still at their declared 0, and that choice makes all four false.
    for (const ConditionPtr& condition : {cross, calibCross, spinner, calibSpinner})
        EXPECT_FALSE(condition->Evaluate());

    for (int selection = ParentFunction_Cross1Left; selection <= ParentFunction_AugerDirect; ++selection) {
        SCOPED_TRACE(selection);
        SetInt(CrossParent(1), selection);
        EXPECT_FALSE(cross->Evaluate());
        EXPECT_FALSE(calibCross->Evaluate());
    }
    // Only the selection changed here, so the false results above came from the selections
    // themselves.
    SetInt(CrossParent(1), ParentFunction_Auger);
    EXPECT_TRUE(cross->Evaluate());
    EXPECT_TRUE(calibCross->Evaluate());
}

TEST_F(ParentBuilders, CalibrationCrossFollowsTheCalibrationSettings)
{
    // For cross 2, "Config_CalibUnloadCross" must be 2. AugerReverse also needs
    // "Config_CalibUnloadAuger" at 1, AugerForward needs it at 0, and Auger takes any value, e.g.
    // 7.
    struct Case {
        int parent;
        int calibCross;
        int calibAuger;
        bool expected;
    } cases[] = {
        {ParentFunction_AugerReverse, 2, 1, true},  {ParentFunction_AugerReverse, 2, 0, false},
        {ParentFunction_AugerReverse, 1, 1, false}, {ParentFunction_AugerReverse, 0, 1, false},
        {ParentFunction_AugerReverse, 2, 2, false}, {ParentFunction_AugerForward, 2, 0, true},
        {ParentFunction_AugerForward, 2, 1, false}, {ParentFunction_AugerForward, 3, 0, false},
        {ParentFunction_Auger, 2, 7, true},         {ParentFunction_Auger, 4, 0, false},
    };
    // One condition serves all cases; it follows each write through its bindings rather than being
    // rebuilt.
    ConditionPtr calibration = ParentCondition::CalibUnloadCross(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "parent " << c.parent << " cross " << c.calibCross << " auger "
                                        << c.calibAuger);
        SetInt(CrossParent(2), c.parent);
        SetInt("Config_CalibUnloadCross", c.calibCross);
        SetInt("Config_CalibUnloadAuger", c.calibAuger);
        EXPECT_EQ(calibration->Evaluate(), c.expected);
    }
}

TEST_F(ParentBuilders, SpinnerOnAugerOrDirectRunsWithDirectAlone)
{
    // AugerDirect runs while either direct or granular is fully on.
    SetInt(SpinnerParent(1), ParentFunction_AugerDirect);
    ConditionPtr spinner = ParentCondition::Spinner(1);
    ConditionRecorder seen(spinner);
    Set("XMLConfig_DirectEnabled", true);
    Set("DirectOn", true);
    EXPECT_TRUE(spinner->Evaluate());
    Set("DirectOn", false);
    EXPECT_FALSE(spinner->Evaluate());
    GranularOn();
    EXPECT_TRUE(spinner->Evaluate());
    // The first direct write changes nothing, because "DirectOn" is still false; each later step
    // flips the value once.
    EXPECT_EQ(seen.values, (Values{true, false, true}));
}

// With reversing enabled and both spinners of a pair on one parent,
// "SpinnerReverse" lets only one of them run.
TEST_F(ParentBuilders, SpinnerPairWithReversing)
{
    // Both spinners of the 3 and 4 pair share the Auger parent, with granular fully on to begin
    // with.
    GranularOn();
    SetInt(SpinnerParent(3), ParentFunction_Auger);
    SetInt(SpinnerParent(4), ParentFunction_Auger);
    ConditionPtr first = ParentCondition::Spinner(3);
    ConditionPtr second = ParentCondition::Spinner(4);

    struct Case {
        bool reverseEnabled, reverse, granular;
        // With reversing enabled, "SpinnerReverse" true runs only the second spinner and false
        // only the first. With reversing disabled both run, and with "GranularOn" false neither
        // runs.
        bool firstRuns, secondRuns;
    } cases[] = {
        {true, true, true, false, true},   {true, false, true, true, false},
        {false, true, true, true, true},   {false, false, true, true, true},
        {false, false, false, false, false}, {true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.reverseEnabled << " reverse " << c.reverse
                                        << " granular " << c.granular);
        Set("Config_SpinnerReverseEnabled", c.reverseEnabled);
        Set("SpinnerReverse", c.reverse);
        Set("GranularOn", c.granular);
        EXPECT_EQ(first->Evaluate(), c.firstRuns);
        EXPECT_EQ(second->Evaluate(), c.secondRuns);
    }
}

// A spinner on "Cross 1 or 2" runs while its base term holds and either cross
// auger runs by its own parent condition.
TEST_F(ParentBuilders, SpinnerFollowsEitherCrossAuger)
{
    GranularOn();
    SetInt(SpinnerParent(1), ParentFunction_Cross1Or2);
    SetInt(CrossParent(1), ParentFunction_AugerForward);
    SetInt(CrossParent(2), ParentFunction_Disabled);
    ConditionPtr spinner = ParentCondition::Spinner(1);
    ConditionRecorder seen(spinner);
    EXPECT_TRUE(spinner->Evaluate());

    // Differing direction items stop cross 1 on AugerForward, and cross 2's parent gives false, so
    // neither runs.
    Auger(true, false); // cross 1 stops; cross 2 is disabled
    EXPECT_FALSE(spinner->Evaluate());
    // On AugerReverse, cross 2 runs while the items differ, which turns the spinner back on.
    SetInt(CrossParent(2), ParentFunction_AugerReverse);
    EXPECT_TRUE(spinner->Evaluate());
    // Losing the base term stops the spinner even though cross 2 still runs.
    Set("GranularOn", false);
    EXPECT_FALSE(spinner->Evaluate());
    EXPECT_EQ(seen.values, (Values{false, true, false}));
}

TEST_F(ParentBuilders, CalibrationSpinner)
{
    // AugerDirect is true for any spinner setting. Auger needs "Config_CalibUnloadSpinner" equal
    // to this spinner's number 3. A cross selection also needs "Config_CalibUnloadCross" to name a
    // cross auger in that selection whose parent is Auger, e.g. 1 for Cross1Left or Cross1Or2, but
    // not 2 for Cross1Left.
    struct Case {
        int spinnerParent;
        int calibSpinner;
        int calibCross;
        int crossParent1;
        bool expected;
    } cases[] = {
        {ParentFunction_AugerDirect, 0, 0, 0, true},
        {ParentFunction_AugerDirect, 3, 0, 0, true},
        {ParentFunction_AugerDirect, 7, 0, 0, true},
        {ParentFunction_Auger, 3, 0, 0, true},
        {ParentFunction_Auger, 1, 0, 0, false},
        {ParentFunction_Cross1Left, 3, 1, ParentFunction_Auger, true},
        {ParentFunction_Cross1Left, 3, 2, ParentFunction_Auger, false},
        {ParentFunction_Cross1Or2, 3, 1, ParentFunction_Auger, true},
        {ParentFunction_Cross1Left, 2, 1, ParentFunction_Auger, false},
        {ParentFunction_Cross3Left, 3, 1, ParentFunction_Auger, false},
    };
    // Cross auger 1 is the only cross parent written; the rest keep their declared 0.
    ConditionPtr calibration = ParentCondition::CalibUnloadSpinner(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "parent " << c.spinnerParent << " spinner " << c.calibSpinner
                                        << " cross " << c.calibCross);
        SetInt(SpinnerParent(3), c.spinnerParent);
        SetInt("Config_CalibUnloadSpinner", c.calibSpinner);
        SetInt("Config_CalibUnloadCross", c.calibCross);
        SetInt(CrossParent(1), c.crossParent1);
        EXPECT_EQ(calibration->Evaluate(), c.expected);
    }
}

// A new parent whose child has the same value emits nothing; a new value once,
// even though the store's echo reports each write twice.
TEST_F(ParentBuilders, ChangingTheParentEmitsOnlyOnANewValue)
{
    GranularOn();
    SetInt(SpinnerParent(2), ParentFunction_Auger);
    SetInt(CrossParent(1), ParentFunction_Auger);
    // Cross 2's parent is still 0, so cross auger 2 does not run.
    ConditionPtr spinner = ParentCondition::Spinner(2);
    ConditionRecorder seen(spinner);
    EXPECT_TRUE(spinner->Evaluate());

    // Cross 1 is on Auger while cross 2 is not, so it runs alone. The spinner stays true and
    // nothing is emitted, though the echo reports the write twice.
    SetInt(SpinnerParent(2), ParentFunction_Cross1Left); // cross 1 runs: still true
    EXPECT_TRUE(seen.values.empty());
    // Cross 2 does not run, so the value changes to false and is emitted once.
    SetInt(SpinnerParent(2), ParentFunction_Cross2Right); // cross 2 is disabled
    EXPECT_EQ(seen.values, Values{false});
    // Cross 1 now stops, but the spinner follows cross 2 and stays false, so nothing new is
    // emitted.
    Auger(true, true);
    SetInt(CrossParent(1), ParentFunction_Disabled);
    EXPECT_EQ(seen.values, Values{false});
}

} // namespace
