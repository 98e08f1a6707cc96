/*
 * Tests the value-condition builders: a DiscreteDatum compared with a constant or with another
 * datum, a function compared with a value, and a function re-checked when a signal fires. Holding
 * makes a datum that already holds a value before any condition subscribes. ConditionRecorder
 * gathers each emitted result in seen.values. The tests pin each type's comparison semantics, and
 * check that every datum write re-evaluates and emits even when nothing changed. They also check
 * that building emits nothing and replaces the datum's changed handler, that function conditions
 * never emit, and that triggered conditions emit per trigger and disconnect when destroyed.
 */
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/DiscreteDatum.h"

#include "ConditionRecorder.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::ConditionRecorder;
using Values = std::vector<bool>;

template <typename T>
std::shared_ptr<DiscreteDatum<T>> Holding(const T& value)
{
    // The value is written before any condition is built, so no recorder sees this first write.
    auto datum = DiscreteDatum<T>::Create();
    datum->Write(value);
    return datum;
}

// A quiet NaN is unordered, so <, > and == with it are all false, including NaN == NaN.
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ValueCondition, ComparesLikeTheValueTypes)
{
    using S = std::string;
    // build is a lambda, so each case gets fresh data when it runs; expected is the result of one
    // Evaluate.
    struct Case {
        const char* name;
        std::function<ConditionPtr()> build;
        bool expected;
    } cases[] = {
        {"int 5 > 5", [] { return DatumGreaterThanValue<int>(Holding(5), 5); }, false},
        {"int 5 < 5", [] { return DatumLessThanValue<int>(Holding(5), 5); }, false},
        {"int 5 == 5", [] { return DatumEqualToValue<int>(Holding(5), 5); }, true},
        {"int -1 > 0 is signed", [] { return DatumGreaterThanValue<int>(Holding(-1), 0); }, false},
        {"int 6 > 5", [] { return DatumGreaterThanValue<int>(Holding(6), 5); }, true},
        {"double 5 > 5", [] { return DatumGreaterThanValue<double>(Holding(5.0), 5.0); }, false},
        {"double 5 < 5", [] { return DatumLessThanValue<double>(Holding(5.0), 5.0); }, false},
        {"double 5 == 5", [] { return DatumEqualToValue<double>(Holding(5.0), 5.0); }, true},
        {"double 9.99 < 10", [] { return DatumLessThanValue<double>(Holding(9.99), 10.0); }, true},
        {"double 0.0 == -0.0", [] { return DatumEqualToValue<double>(Holding(0.0), -0.0); }, true},
        {"double NaN > 1", [] { return DatumGreaterThanValue<double>(Holding(NaN), 1.0); }, false},
        {"double NaN < 1", [] { return DatumLessThanValue<double>(Holding(NaN), 1.0); }, false},
        {"double NaN == 1", [] { return DatumEqualToValue<double>(Holding(NaN), 1.0); }, false},
        {"double 1 < NaN", [] { return DatumLessThanValue<double>(Holding(1.0), NaN); }, false},
        {"double NaN == NaN", [] { return DatumEqualToDatum<double>(Holding(NaN), Holding(NaN)); }, false},
        {"text 5 > 5", [] { return DatumGreaterThanValue<S>(Holding(S("5")), "5"); }, false},
        {"text 5 < 5", [] { return DatumLessThanValue<S>(Holding(S("5")), "5"); }, false},
        {"text 5 == 5", [] { return DatumEqualToValue<S>(Holding(S("5")), "5"); }, true},
        {"text 10 < 9", [] { return DatumLessThanValue<S>(Holding(S("10")), "9"); }, true},
        {"text 10 > 9", [] { return DatumGreaterThanValue<S>(Holding(S("10")), "9"); }, false},
        {"text abc < abcd", [] { return DatumLessThanValue<S>(Holding(S("abc")), "abcd"); }, true},
        {"text abc == abcd", [] { return DatumEqualToValue<S>(Holding(S("abc")), "abcd"); }, false},
        {"text abd > abcd", [] { return DatumGreaterThanValue<S>(Holding(S("abd")), "abcd"); }, true},
        {"text bytes unsigned", [] { return DatumGreaterThanValue<S>(Holding(S("\xff")), "a"); }, true},
        {"text embedded zero", [] { return DatumEqualToValue<S>(Holding(S("a\0b", 3)), S("a\0c", 3)); }, false},
        {"bool true > false", [] { return DatumGreaterThanValue<bool>(Holding(true), false); }, true},
        {"bool true > true", [] { return DatumGreaterThanValue<bool>(Holding(true), true); }, false},
        {"bool false > true", [] { return DatumGreaterThanValue<bool>(Holding(false), true); }, false},
        {"bool false > false", [] { return DatumGreaterThanValue<bool>(Holding(false), false); }, false},
        {"bool false < true", [] { return DatumLessThanValue<bool>(Holding(false), true); }, true},
        {"bool true < false", [] { return DatumLessThanValue<bool>(Holding(true), false); }, false},
        {"bool true < true", [] { return DatumLessThanValue<bool>(Holding(true), true); }, false},
        {"bool false == false", [] { return DatumEqualToValue<bool>(Holding(false), false); }, true},
        {"bool true == false", [] { return DatumEqualToValue<bool>(Holding(true), false); }, false},
        {"two items 3 < 4", [] { return DatumLessThanDatum<int>(Holding(3), Holding(4)); }, true},
        {"two items 4 > 3", [] { return DatumGreaterThanDatum<int>(Holding(4), Holding(3)); }, true},
        {"two items left first", [] { return DatumGreaterThanDatum<int>(Holding(3), Holding(4)); }, false},
        {"two texts equal", [] { return DatumEqualToDatum<S>(Holding(S("x")), Holding(S("x"))); }, true},
        {"two bools", [] { return DatumLessThanDatum<bool>(Holding(false), Holding(true)); }, true},
        {"function == value", [] { return FunctionEqualToValue<int>([] { return 7; }, 7); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build()->Evaluate(), c.expected);
    }
}

// Each report of a compared item re-evaluates and emits, changed or not; the
// other item is read as it is at that moment.
TEST(ValueCondition, TwoItemConditionEmitsWhenEitherItemReports)
{
    auto left = Holding(1);
    auto right = Holding(5);
    ConditionPtr less = DatumLessThanDatum<int>(left, right);
    // The recorder attaches after building, so the starting 1 < 5 is never recorded.
    ConditionRecorder seen(less);

    left->Write(7);  // 7 < 5
    right->Write(9); // 7 < 9
    right->Write(9); // again, same value
    left->Write(9);  // 9 < 9
    // Four writes give four values; the repeated 9 emits true a second time.
    EXPECT_EQ(seen.values, (Values{false, true, true, false}));
}

TEST(ValueCondition, ItemConditionEmitsOnEqualWrites)
{
    auto voltage = Holding(12.5);
    // 12.5 is not below 10, and no value is emitted until the first write.
    ConditionPtr low = DatumLessThanValue<double>(voltage, 10.0);
    ConditionRecorder seen(low);
    voltage->Write(9.0);
    voltage->Write(9.0);
    EXPECT_EQ(seen.values, (Values{true, true}));
}

// Building subscribes without emitting and without reading through a handler.
TEST(ValueCondition, BuildingEmitsNothingAndTakesOverTheHandlers)
{
    auto first = Holding(2);
    auto second = Holding(2);
    int earlier = 0;
    // This handler is installed before the condition is built. earlier stays 0 after the write,
    // which shows building replaced it.
    first->changed = [&](Datum<int>&, const int&) { ++earlier; };
    ConditionPtr equal = DatumEqualToDatum<int>(first, second);
    ConditionRecorder seen(equal);
    EXPECT_TRUE(seen.values.empty());
    // Evaluate reads both data directly: 2 == 2.
    EXPECT_TRUE(equal->Evaluate());
    first->Write(3);
    EXPECT_EQ(earlier, 0);
    EXPECT_EQ(seen.values, Values{false});
}

TEST(ValueCondition, FunctionEqualToValueNeverEmits)
{
    int value = 0;
    // There is no datum to subscribe to, so a change of value is seen only by calling Evaluate.
    ConditionPtr isThree = FunctionEqualToValue<int>([&] { return value; }, 3);
    ConditionRecorder seen(isThree);
    EXPECT_FALSE(isThree->Evaluate());
    value = 3;
    EXPECT_TRUE(isThree->Evaluate());
    EXPECT_TRUE(seen.values.empty());
}

TEST(ValueCondition, TriggeredConditionEmitsPerTriggerUntilDestroyed)
{
    int value = 0;
    boost::signals2::signal<void()> trigger;
    // Each trigger evaluates value > 0 and emits: 0 > 0 gives false, then 4 > 0 gives true twice.
    ConditionPtr positive = TriggeredGreaterThanValue<int>([&] { return value; }, 0, trigger);
    ConditionRecorder seen(positive);
    trigger();
    value = 4;
    trigger();
    trigger();
    EXPECT_EQ(seen.values, (Values{false, true, true}));

    positive.reset();
    // Destroying the condition disconnects its slot, so the final trigger reaches no handler.
    EXPECT_EQ(trigger.num_slots(), 0u);
    trigger();
}

TEST(ValueCondition, EmptyOperandThrowsOnEvaluate)
{
    // An empty std::function is accepted when building; the failure only shows when Evaluate calls
    // it.
    ConditionPtr broken = FunctionEqualToValue<int>(std::function<int()>(), 1);
    EXPECT_THROW(broken->Evaluate(), std::bad_function_call);
}

} // namespace
