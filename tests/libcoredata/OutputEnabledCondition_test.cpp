/*
 * Checks which configuration items MakeOutputEnabledCondition follows for each output kind, and
 * how its result moves when they change. The fixture declares every item the builders fetch, all
 * false or 0, in a store that echoes writes, so one write notifies each handle twice. The tests
 * cover constant kinds, single-item kinds, auger kinds with auxiliary power, the spinner and
 * cross-auger parent rules, re-emitting on equal writes, and fresh objects per call. They also
 * check that a missing item's factory error passes out of the builder.
 */
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/OutputEnabledCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "CoreData/Enumerations.h"

#include "ConditionRecorder.h"
#include "support/LocalTestFactory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::ConditionRecorder;
using coredata::test::LocalTestFactory;
using Values = std::vector<bool>;

// These are the bool items the fixture declares and SetAll flips. The single-item test sets every
// entry but the one under test to true.
const char* const BoolItems[] = {
    "XMLConfig_GranularEnabled", "Config_AuxiliaryPowerEnabled", "AuxiliaryPowerActive",
    "XMLConfig_AugerReverseEnabled", "XMLConfig_PrewetEnabled", "XMLConfig_DirectEnabled",
    "XMLConfig_DustControlEnabled", "XMLConfig_HerbicideEnabled", "XMLConfig_TP_GranularEnabled",
    "XMLConfig_TP_PrewetEnabled", "XMLConfig_TP_DirectEnabled",
};

// The configuration items, all false or 0, in a store that echoes every write.
class OutputEnabled : public ::testing::Test {
protected:
    // Each item must be declared before a builder runs; without it the builder throws InvalidName,
    // as the last test shows.
    OutputEnabled()
    {
        for (const char* name : BoolItems)
            factory.DeclareBoolDatum(name, false);
        // Parent items exist for numbers 1 to 4 only, e.g. "XMLConfig_Spinner2Parent".
        for (int n = 1; n <= 4; ++n) {
            factory.DeclareInt32Datum("XMLConfig_Spinner" + std::to_string(n) + "Parent", 0);
            factory.DeclareInt32Datum("XMLConfig_CrossAuger" + std::to_string(n) + "Parent", 0);
        }
    }

    void Set(const std::string& name, bool value) { factory.Get<bool>(name)->Write(value); }
    void SetInt(const std::string& name, int value) { factory.Get<int>(name)->Write(value); }
    // Writing 3 when true satisfies both parent rules at once: above 0 for a spinner and non-zero
    // for a cross auger. Writing 0 fails both.
    void SetAll(bool value)
    {
        for (const char* name : BoolItems)
            Set(name, value);
        for (int n = 1; n <= 4; ++n) {
            SetInt("XMLConfig_Spinner" + std::to_string(n) + "Parent", value ? 3 : 0);
            SetInt("XMLConfig_CrossAuger" + std::to_string(n) + "Parent", value ? 3 : 0);
        }
    }

    // Immediate echo makes every write reach the handles twice, which is why later tests expect
    // paired values.
    LocalTestFactory factory{LocalTestFactory::Echo::Immediate};
};

// Error, unknown kinds and the always-on kinds watch nothing and never emit.
TEST_F(OutputEnabled, ConstantKindsNeverEmit)
{
    // Error, the unknown numbers 22, -1 and 1000, and the always-on kinds each give a fixed
    // answer.
    struct Case {
        int kind;
        bool expected;
    } cases[] = {{OutputType_Error, false}, {22, false}, {-1, false}, {1000, false},
                 {OutputType_OnOff, true},  {OutputType_Switch, true}, {OutputType_Joystick, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ConditionPtr enabled = MakeOutputEnabledCondition(c.kind);
        ConditionRecorder seen(enabled);
        // The answer is checked before and after every item goes true and back to false; the empty
        // recorder shows that none of these kinds emits.
        EXPECT_EQ(enabled->Evaluate(), c.expected);
        SetAll(true);
        SetAll(false);
        EXPECT_EQ(enabled->Evaluate(), c.expected);
        EXPECT_TRUE(seen.values.empty());
    }
}

// Each single-item kind follows its own item and no other.
TEST_F(OutputEnabled, SingleItemKindsFollowTheirItem)
{
    // TowPlowAuger and TowPlowSpinner share "XMLConfig_TP_GranularEnabled".
    struct Case {
        int kind;
        const char* item;
    } cases[] = {
        {OutputType_Prewet, "XMLConfig_PrewetEnabled"},
        {OutputType_Direct, "XMLConfig_DirectEnabled"},
        {OutputType_DustControl, "XMLConfig_DustControlEnabled"},
        {OutputType_Herbicide, "XMLConfig_HerbicideEnabled"},
        {OutputType_TowPlowAuger, "XMLConfig_TP_GranularEnabled"},
        {OutputType_TowPlowPrewet, "XMLConfig_TP_PrewetEnabled"},
        {OutputType_TowPlowSpinner, "XMLConfig_TP_GranularEnabled"},
        {OutputType_TowPlowDirect, "XMLConfig_TP_DirectEnabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ConditionPtr enabled = MakeOutputEnabledCondition(c.kind);
        // Setting every other item true first means a false result proves the kind ignores them.
        // SetAll(false) then resets the store for the next case.
        for (const char* other : BoolItems)
            if (std::string(other) != c.item)
                Set(other, true);
        EXPECT_FALSE(enabled->Evaluate());
        Set(c.item, true);
        EXPECT_TRUE(enabled->Evaluate());
        SetAll(false);
    }
}

TEST_F(OutputEnabled, AugerKindsWithAuxiliaryPower)
{
    // AugerForward runs with granular, or with auxiliary power both enabled and active.
    // AugerReverse runs with reverse enabled, or with the same auxiliary pair. Either half of the
    // auxiliary pair alone gives false.
    struct Case {
        int kind;
        bool granular, reverseEnabled, auxEnabled, auxActive;
        bool expected;
    } cases[] = {
        {OutputType_AugerForward, false, false, false, false, false},
        {OutputType_AugerForward, true, false, false, false, true},
        {OutputType_AugerForward, false, false, true, true, true},
        {OutputType_AugerForward, false, false, true, false, false},
        {OutputType_AugerForward, false, false, false, true, false},
        {OutputType_AugerForward, false, true, false, false, false},
        {OutputType_AugerReverse, false, true, false, false, true},
        {OutputType_AugerReverse, true, false, false, false, false},
        {OutputType_AugerReverse, false, false, true, true, true},
        {OutputType_AugerReverse, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " granular " << c.granular << " reverse "
                                        << c.reverseEnabled << " aux " << c.auxEnabled << "/" << c.auxActive);
        Set("XMLConfig_GranularEnabled", c.granular);
        Set("XMLConfig_AugerReverseEnabled", c.reverseEnabled);
        Set("Config_AuxiliaryPowerEnabled", c.auxEnabled);
        Set("AuxiliaryPowerActive", c.auxActive);
        // A new condition is built for each case, so only the values written just before count.
        EXPECT_EQ(MakeOutputEnabledCondition(c.kind)->Evaluate(), c.expected);
    }
}

// Switching auxiliary power off is heard (once per report: the write and its echo).
TEST_F(OutputEnabled, AugerForwardFollowsAuxiliaryPower)
{
    Set("Config_AuxiliaryPowerEnabled", true);
    Set("AuxiliaryPowerActive", true);
    ConditionPtr enabled = MakeOutputEnabledCondition(OutputType_AugerForward);
    ConditionRecorder seen(enabled);
    EXPECT_TRUE(enabled->Evaluate());
    Set("AuxiliaryPowerActive", false);
    // One write gives two falses, one for the write and one for its echo, because the condition
    // does not drop repeats.
    EXPECT_EQ(seen.values, (Values{false, false}));
}

// A spinner needs a parent above 0, a cross auger any parent but 0.
TEST_F(OutputEnabled, SpinnerAndCrossAugerParents)
{
    // The rows for -1 differ: a spinner gives false and a cross auger gives true.
    struct Case {
        int kind;
        const char* item;
        int parent;
        bool expected;
    } cases[] = {
        {OutputType_Spinner1, "XMLConfig_Spinner1Parent", 0, false},
        {OutputType_Spinner1, "XMLConfig_Spinner1Parent", 3, true},
        {OutputType_Spinner1, "XMLConfig_Spinner1Parent", -1, false},
        {OutputType_Spinner4, "XMLConfig_Spinner4Parent", 10, true},
        {OutputType_CrossAuger1, "XMLConfig_CrossAuger1Parent", 0, false},
        {OutputType_CrossAuger1, "XMLConfig_CrossAuger1Parent", 3, true},
        {OutputType_CrossAuger1, "XMLConfig_CrossAuger1Parent", -1, true},
        {OutputType_CrossAuger4, "XMLConfig_CrossAuger4Parent", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " = " << c.parent);
        ConditionPtr enabled = MakeOutputEnabledCondition(c.kind);
        EXPECT_FALSE(enabled->Evaluate());
        SetInt(c.item, c.parent);
        EXPECT_EQ(enabled->Evaluate(), c.expected);
        SetInt(c.item, 0);
    }
    // Another number's item plays no part.
    SetInt("XMLConfig_Spinner2Parent", 3);
    SetInt("XMLConfig_CrossAuger3Parent", 3);
    // Spinner 1 and cross auger 4 stay false, although parent items 2 and 3 now hold 3.
    EXPECT_FALSE(MakeOutputEnabledCondition(OutputType_Spinner1)->Evaluate());
    EXPECT_FALSE(MakeOutputEnabledCondition(OutputType_CrossAuger4)->Evaluate());
}

// Writing the true it already holds still emits, twice through the echo, so equal values are never
// filtered here.
TEST_F(OutputEnabled, EqualWriteReemits)
{
    Set("XMLConfig_PrewetEnabled", true);
    ConditionPtr enabled = MakeOutputEnabledCondition(OutputType_Prewet);
    ConditionRecorder seen(enabled);
    Set("XMLConfig_PrewetEnabled", true);
    EXPECT_EQ(seen.values, (Values{true, true}));
}

TEST_F(OutputEnabled, EveryCallBuildsNewObjects)
{
    // The constant builders make a new object on every call.
    EXPECT_NE(MakeTrueCondition().get(), MakeTrueCondition().get());
    EXPECT_NE(MakeFalseCondition().get(), MakeFalseCondition().get());
    ConditionPtr first = MakeOutputEnabledCondition(OutputType_Prewet);
    ConditionPtr second = MakeOutputEnabledCondition(OutputType_Prewet);
    ConditionRecorder seenFirst(first);
    ConditionRecorder seenSecond(second);
    // One write reaches two separately built conditions, and each is notified twice.
    Set("XMLConfig_PrewetEnabled", true);
    EXPECT_EQ(seenFirst.values.size(), 2u);
    EXPECT_EQ(seenSecond.values.size(), 2u);
}

// A factory with no items makes the builders that fetch items throw InvalidName; OnOff fetches
// none, so it still builds and answers true.
TEST(OutputEnabledErrors, MissingItemPassesTheFactoryErrorOn)
{
    LocalTestFactory factory;
    EXPECT_THROW(MakeOutputEnabledCondition(OutputType_AugerForward), Factory::InvalidName);
    EXPECT_THROW(MakeOutputEnabledCondition(OutputType_Spinner2), Factory::InvalidName);
    EXPECT_TRUE(MakeOutputEnabledCondition(OutputType_OnOff)->Evaluate());
}

} // namespace
