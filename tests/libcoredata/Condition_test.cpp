/*
 * Checks boolean conditions built over items of a LocalTestFactory and over plain functions. It
 * covers when each kind emits on its Changed signal, how AND, OR and NOT evaluate and pass
 * emissions on, and what empty handles and unknown names do. It also checks how subscriptions end
 * when conditions are destroyed. Most tests write through handles kept by the fixture and record
 * emissions with ConditionRecorder; where several slots share a signal, the order in which they
 * were connected matters. Items are declared before any condition is built, because the by-name
 * builders look the name up in the factory when they are called.
 */
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/DatumBasedCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/LocalFactory.h"

#include "ConditionRecorder.h"
#include "support/LocalTestFactory.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// A namespace of its own keeps the using-directive below out of the files compiled with this one.
namespace conditiontest {

using namespace CoreData;
using coredata::test::ConditionRecorder;
using coredata::test::LocalTestFactory;
using Values = std::vector<bool>;

class ConditionModel : public ::testing::Test {
protected:
    // The echo mode is passed to the factory, and the derived fixture below chooses
    // Echo::Immediate. Both items start false, which the tests rely on: NOT of A evaluates true
    // before any write, for example.
    explicit ConditionModel(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Off) : factory(echo)
    {
        factory.DeclareBoolDatum("A", false);
        factory.DeclareBoolDatum("B", false);
        // These writer handles stay alive for the whole test and are separate from any handle a
        // condition holds.
        writerA = factory.Get<bool>("A");
        writerB = factory.Get<bool>("B");
    }

    LocalTestFactory factory;
    std::shared_ptr<Datum<bool>> writerA;
    std::shared_ptr<Datum<bool>> writerB;
};

// Every write is passed on, also one that leaves the value as it was.
TEST_F(ConditionModel, DatumConditionEmitsOnEveryWriteEvenAnEqualOne)
{
    ConditionPtr a = MakeDatumConditionByName("A");
    ConditionRecorder seen(a);
    writerA->Write(true);
    writerA->Write(true);
    writerA->Write(false);
    EXPECT_EQ(seen.values, (Values{true, true, false}));
}

class ConditionModelWithStoreEcho : public ConditionModel {
protected:
    ConditionModelWithStoreEcho() : ConditionModel(LocalTestFactory::Echo::Immediate) {}
};

// The store answers each write with a notification of its own: two emissions of
// the same value, both after the value can be read.
TEST_F(ConditionModelWithStoreEcho, DatumConditionEmitsForTheWriteAndItsEcho)
{
    ConditionPtr a = MakeDatumConditionByName("A");
    ConditionPtr notA = MakeNotDatumConditionByName("A");
    ConditionRecorder seenA(a);
    ConditionRecorder seenNotA(notA);
    writerA->Write(true);
    EXPECT_EQ(seenA.values, (Values{true, true}));
    // The NOT follows its input emission for emission, so it also emits twice, with the negated
    // value.
    EXPECT_EQ(seenNotA.values, (Values{false, false}));
}

// The second input is evaluated only when the first does not decide.
TEST_F(ConditionModel, AndAndOrShortCircuit)
{
    // secondEvaluations is how often the second input's function must run: 0 where the first input
    // already decides, as in false AND or true OR. The operator cases check that && and || on
    // handles short-circuit in the same way.
    struct Case {
        const char* name;
        std::function<ConditionPtr(const ConditionPtr&, const ConditionPtr&)> combine;
        bool first;
        bool second;
        bool expected;
        int secondEvaluations;
    } cases[] = {
        {"false AND -", MakeAndCondition, false, true, false, 0},
        {"true AND false", MakeAndCondition, true, false, false, 1},
        {"true AND true", MakeAndCondition, true, true, true, 1},
        {"true OR -", MakeOrCondition, true, false, true, 0},
        {"false OR true", MakeOrCondition, false, true, true, 1},
        {"false OR false", MakeOrCondition, false, false, false, 1},
        {"operator&&", [](const ConditionPtr& x, const ConditionPtr& y) { return x && y; }, false, true, false, 0},
        {"operator||", [](const ConditionPtr& x, const ConditionPtr& y) { return x || y; }, true, false, true, 0},
    };
    // Counters are reset for each case and captured by reference, so each count covers exactly one
    // Evaluate of the combined condition.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int firstEvaluations = 0;
        int secondEvaluations = 0;
        ConditionPtr combined = c.combine(MakeFunctionCondition([&] { ++firstEvaluations; return c.first; }),
                                          MakeFunctionCondition([&] { ++secondEvaluations; return c.second; }));
        EXPECT_EQ(combined->Evaluate(), c.expected);
        EXPECT_EQ(firstEvaluations, 1);
        EXPECT_EQ(secondEvaluations, c.secondEvaluations);
    }
}

TEST_F(ConditionModel, NotNegatesAndFollowsItsInput)
{
    // NOT of A evaluates true while A is still false, and each later write of A emits the negated
    // value.
    ConditionPtr notA = !MakeDatumConditionByName("A");
    ConditionRecorder seen(notA);
    EXPECT_TRUE(notA->Evaluate());
    writerA->Write(true);
    writerA->Write(false);
    EXPECT_EQ(seen.values, (Values{false, true}));
}

// Builders answer numbers they do not know with an empty handle.
TEST_F(ConditionModel, NotOfAnEmptyHandleIsAnError)
{
    const ConditionPtr empty;
    for (const auto& build : std::vector<std::function<ConditionPtr()>>{
             [&] { return !empty; }, [&] { return MakeNotCondition(empty); }}) {
        try {
            build();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Cannot build the NOT of an empty condition handle");
        }
    }
}

TEST_F(ConditionModel, AndOrWithAnEmptyHandleIsAnError)
{
    const ConditionPtr empty;
    const ConditionPtr real = MakeTrueCondition();
    // The empty handle is tried on each side of && and of ||, so no operand position goes
    // unchecked.
    for (const auto& build : std::vector<std::function<ConditionPtr()>>{
             [&] { return empty && real; }, [&] { return real && empty; }, [&] { return empty || real; },
             [&] { return real || empty; }}) {
        try {
            build();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Cannot build an AND or OR of an empty condition handle");
        }
    }
}

// Building subscribes but neither emits nor writes; Evaluate gives the value at once.
TEST_F(ConditionModel, BuildingEmitsNothing)
{
    // The values are set before the conditions exist, so Evaluate must read them instead of
    // relying on a report.
    writerA->Write(true);
    writerB->Write(true);
    ConditionPtr a = MakeDatumConditionByName("A");
    ConditionPtr b = MakeDatumConditionByName("B");
    ConditionRecorder seenA(a);
    ConditionRecorder seenB(b);
    // The counts are summed before building, so any write made while building would show in the
    // comparison below.
    const auto writesBefore = factory.WriteCount("A") + factory.WriteCount("B");

    ConditionPtr both = a && b;
    ConditionPtr either = a || b;
    ConditionPtr neither = !a;
    // The trigger is never fired here, yet Evaluate of the triggered condition still calls its
    // function at once.
    boost::signals2::signal<void()> trigger;
    ConditionPtr triggered = MakeTriggeredFunctionCondition([] { return true; }, trigger);

    EXPECT_TRUE(seenA.values.empty());
    EXPECT_TRUE(seenB.values.empty());
    EXPECT_EQ(factory.WriteCount("A") + factory.WriteCount("B"), writesBefore);
    EXPECT_TRUE(both->Evaluate());
    EXPECT_TRUE(either->Evaluate());
    EXPECT_FALSE(neither->Evaluate());
    EXPECT_TRUE(triggered->Evaluate());
}

// A handle has one change handler: the condition takes it over, and its
// destruction leaves the handle without one.
TEST_F(ConditionModel, DatumConditionTakesOverTheHandlerAndEmptiesItWhenDestroyed)
{
    // A second handle of A with a handler of its own. MakeDatumCondition replaces that handler, so
    // the earlier one never runs.
    auto handle = factory.Get<bool>("A");
    int earlierCalls = 0;
    handle->changed = [&](Datum<bool>&, const bool&) { ++earlierCalls; };

    ConditionPtr a = MakeDatumCondition(handle);
    ConditionRecorder seen(a);
    // The write goes through writerA, another handle, and still reaches the condition through
    // handle.
    writerA->Write(true);
    EXPECT_EQ(earlierCalls, 0);
    EXPECT_EQ(seen.values, Values{true});

    // Dropping the last reference to the condition clears the handler it set on handle; the handle
    // itself stays usable.
    a.reset();
    EXPECT_FALSE(static_cast<bool>(handle->changed));
    writerA->Write(false); // must not reach the destroyed condition
    EXPECT_EQ(handle->Read(), false);
}

// One report of the item reaches the AND through both inputs.
TEST_F(ConditionModel, AndOverOneItemTwiceEmitsTwicePerWrite)
{
    writerB->Write(true);
    // Two distinct conditions over A, each subscribed to A's reports, so one write reaches the AND
    // through both inputs and it emits true twice.
    ConditionPtr both = MakeDatumConditionByName("A") && MakeDatumConditionByName("A");
    ConditionRecorder seen(both);
    writerA->Write(true);
    EXPECT_EQ(seen.values, (Values{true, true}));
}

// An emission walks up to the root, depth first, before the next slot of the
// leaf runs and before the write returns.
TEST_F(ConditionModel, EmissionRunsDepthFirstToTheRoot)
{
    ConditionPtr a = MakeDatumConditionByName("A");
    ConditionPtr tree = (a && !MakeDatumConditionByName("B")) || MakeFunctionCondition([] { return false; });
    std::vector<std::string> order;
    // The AND's slot on a was connected while the tree was built, before leafSlot. It therefore
    // runs first and carries the emission up to the root before "leaf" is recorded.
    auto rootSlot = tree->Changed.connect([&](bool value) { order.push_back(value ? "root true" : "root false"); });
    auto leafSlot = a->Changed.connect([&](bool) { order.push_back("leaf"); });

    writerA->Write(true);
    EXPECT_EQ(order, (std::vector<std::string>{"root true", "leaf"}));
    // Writing B true makes the NOT false, so the AND and the OR become false; a is not written, so
    // no leaf entry is added.
    writerB->Write(true);
    EXPECT_EQ(order, (std::vector<std::string>{"root true", "leaf", "root false"}));
}

// Inputs held elsewhere outlive a destroyed combinator and no longer reach it.
TEST_F(ConditionModel, DestroyedCombinatorLeavesItsInputsWorking)
{
    ConditionPtr a = MakeDatumConditionByName("A");
    ConditionPtr b = MakeDatumConditionByName("B");
    ConditionPtr both = a && b;
    ConditionPtr negated = !a;
    // a has two slots, one from the AND and one from the NOT. Resetting both combinators must
    // disconnect them, and b loses the AND's slot too.
    EXPECT_EQ(a->Changed.num_slots(), 2u);
    both.reset();
    negated.reset();
    EXPECT_EQ(a->Changed.num_slots(), 0u);
    EXPECT_EQ(b->Changed.num_slots(), 0u);

    // The recorder is attached only now, so the single true shows that a still emits on its own.
    ConditionRecorder seen(a);
    writerA->Write(true);
    EXPECT_EQ(seen.values, Values{true});
}

TEST_F(ConditionModel, FunctionConditionEmitsOnlyByTriggerOrReevaluate)
{
    bool value = false;
    ConditionPtr plain = MakeFunctionCondition([&] { return value; });
    boost::signals2::signal<void()> trigger;
    ConditionPtr triggered = MakeTriggeredFunctionCondition([&] { return value; }, trigger);
    ConditionRecorder seenPlain(plain);
    ConditionRecorder seenTriggered(triggered);

    // Changing the captured variable alone emits nothing. plain emits only on Reevaluate, and
    // triggered emits on each firing of trigger, even when the value is the same.
    value = true;
    EXPECT_TRUE(seenPlain.values.empty());
    trigger();
    trigger();
    EXPECT_EQ(seenTriggered.values, (Values{true, true}));
    plain->Reevaluate();
    EXPECT_EQ(seenPlain.values, Values{true});

    // Destroying the triggered condition disconnects it from trigger, so the final call reaches no
    // slot.
    triggered.reset();
    EXPECT_EQ(trigger.num_slots(), 0u);
    trigger(); // reaches nothing
}

TEST_F(ConditionModel, EmptyFunctionThrowsOnEvaluate)
{
    // An empty std::function builds without error; the failure appears only when Evaluate calls
    // it.
    ConditionPtr empty = MakeFunctionCondition(std::function<bool()>());
    EXPECT_THROW(empty->Evaluate(), std::bad_function_call);
}

TEST(ConditionBuilders, ByNameBuildersPassTheFactoryErrorsOn)
{
    // No factory exists yet in this test, so the lookup fails with the factory's own
    // runtime_error, passed on unchanged.
    try {
        MakeDatumConditionByName("A");
        ADD_FAILURE() << "built without a factory";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "CoreData::Factory latest() called before any have been created.");
    }

    LocalTestFactory factory;
    // Number exists but holds an int, so a bool condition over it is refused just like a missing
    // name.
    factory.DeclareInt32Datum("Number", 0);
    EXPECT_THROW(MakeDatumConditionByName("Missing"), Factory::InvalidName);
    EXPECT_THROW(MakeNotDatumConditionByName("Number"), Factory::InvalidName);
}

// Handles made by the local builder hear writes through any handle of the name.
TEST(ConditionBuilders, LocalDatumConditionFollowsTheInProcessItem)
{
    // Built without any LocalTestFactory in this test, before any writer of the name exists.
    ConditionPtr local = MakeLocalDatumConditionByName("ConditionTestLocal");
    ConditionRecorder seen(local);
    // The writer is obtained after the condition, with false as its default; both equal writes
    // reach the condition.
    auto writer = LocalFactory::GetDatum<bool>("ConditionTestLocal", false);
    writer->Write(true);
    writer->Write(true);
    EXPECT_EQ(seen.values, (Values{true, true}));
    EXPECT_TRUE(local->Evaluate());
}

} // namespace conditiontest
} // namespace
