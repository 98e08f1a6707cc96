#include "CoreData/LocalFactory.h"
#include "DatumSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using CoreData::Datum;
using CoreData::LocalDatum;
using CoreData::LocalFactory;

// Records every handler call as (handle label, value received), checking that
// each handler is given its own handle.
template <typename T>
class Recorder {
public:
    using Calls = std::vector<std::pair<std::string, T>>;

    void Watch(const std::shared_ptr<LocalDatum<T>>& handle, const std::string& label)
    {
        Datum<T>* expected = handle.get();
        handle->changed = [this, label, expected](Datum<T>& self, const T& value) {
            EXPECT_EQ(&self, expected) << label;
            calls.emplace_back(label, value);
        };
    }

    Calls Take() { return std::exchange(calls, {}); }

    Calls calls;
};

template <typename T>
std::shared_ptr<LocalDatum<T>> Handle(const std::string& name, bool suppressOwnNotify = false)
{
    return LocalFactory::GetDatum<T>(name, suppressOwnNotify);
}

using IntCalls = Recorder<int>::Calls;

TEST(LocalDatum, WriteStoresInAllHandlesThenNotifiesInCreationOrder)
{
    Recorder<int> rec;
    auto a = Handle<int>("Order");
    auto b = Handle<int>("Order");
    auto c = Handle<int>("Order");
    rec.Watch(a, "A");
    rec.Watch(b, "B");
    rec.Watch(c, "C");

    // Every handler sees the value already stored in all handles.
    a->changed = [&](Datum<int>&, const int& value) {
        EXPECT_EQ(c->Read(), value);
        rec.calls.emplace_back("A", value);
    };
    b->Write(7);
    EXPECT_EQ(rec.Take(), (IntCalls{{"A", 7}, {"B", 7}, {"C", 7}}));
    EXPECT_EQ(a->Read(), 7);
    EXPECT_EQ(b->Read(), 7);
    EXPECT_EQ(c->Read(), 7);

    // The writer is called at its own place in the order.
    c->Write(8);
    EXPECT_EQ(rec.Take(), (IntCalls{{"A", 8}, {"B", 8}, {"C", 8}}));

    // An equal value is stored and notified like any other.
    c->Write(8);
    EXPECT_EQ(rec.Take(), (IntCalls{{"A", 8}, {"B", 8}, {"C", 8}}));

    // An empty handler is skipped.
    b->changed = nullptr;
    a->Write(9);
    EXPECT_EQ(rec.Take(), (IntCalls{{"A", 9}, {"C", 9}}));
}

TEST(LocalDatum, NewHandleStartsWithSharedValueUntilAllHandlesAreGone)
{
    auto first = Handle<int>("Lifetime");
    EXPECT_EQ(first->Read(), 0);
    first->Write(41);

    auto second = Handle<int>("Lifetime");
    EXPECT_NE(first, second);
    EXPECT_EQ(second->Read(), 41);

    // The value lives on in the remaining handle.
    first.reset();
    auto third = Handle<int>("Lifetime");
    EXPECT_EQ(third->Read(), 41);

    second.reset();
    third.reset();
    EXPECT_EQ(Handle<int>("Lifetime")->Read(), 0);
}

TEST(LocalDatum, SameNameUnderTwoTypesGivesTwoItems)
{
    auto flag = Handle<bool>("X");
    auto number = Handle<int>("X");
    Recorder<bool> flags;
    Recorder<int> numbers;
    flags.Watch(flag, "bool");
    numbers.Watch(number, "int");

    number->Write(3);
    EXPECT_FALSE(flag->Read());
    EXPECT_TRUE(flags.calls.empty());
    flag->Write(true);
    EXPECT_EQ(number->Read(), 3);
    EXPECT_EQ(numbers.calls.size(), 1u);
    // Names compare exactly.
    EXPECT_EQ(Handle<int>("x")->Read(), 0);
    EXPECT_EQ(Handle<int>("X ")->Read(), 0);
}

// The echo rule: a write through a handle that suppresses its own notification
// marks an echo as pending, and Update swallows exactly one equal value.
TEST(LocalDatum, UpdateSwallowsExactlyOneEqualEchoOfOwnWrite)
{
    enum Op { WriteMirror, WriteHandle, UpdateMirror };
    struct Step {
        Op op;
        int value;
        bool handleCalled; // the other handle's handler ran
    } steps[] = {
        {UpdateMirror, 4, true},  // nothing pending: Update is Set, also for...
        {UpdateMirror, 4, true},  // ...an equal value
        {WriteMirror, 5, true},   // the mirror's own handler never runs
        {UpdateMirror, 5, false}, // the echo is swallowed
        {UpdateMirror, 5, true},  // only once
        {WriteMirror, 6, true},
        {UpdateMirror, 7, true},  // a different value passes and keeps the echo pending
        {UpdateMirror, 7, false},
        {UpdateMirror, 7, true},
        {WriteHandle, 8, true},   // a write through another handle marks nothing
        {UpdateMirror, 8, true},
    };

    auto mirror = Handle<int>("Echo", true);
    auto handle = Handle<int>("Echo");
    int mirrorCalls = 0;
    mirror->changed = [&](Datum<int>&, const int&) { ++mirrorCalls; };
    Recorder<int> rec;
    rec.Watch(handle, "H");

    int current = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step with value " + std::to_string(step.value));
        switch (step.op) {
        case WriteMirror: mirror->Write(step.value); break;
        case WriteHandle: handle->Write(step.value); break;
        case UpdateMirror: mirror->Update(step.value); break;
        }
        if (step.handleCalled)
            current = step.value;
        EXPECT_EQ(rec.Take(), (step.handleCalled ? IntCalls{{"H", step.value}} : IntCalls{}));
        EXPECT_EQ(handle->Read(), current);
        EXPECT_EQ(mirror->Read(), current);
        // Only writes through the other handle reach the mirror's handler.
        EXPECT_EQ(std::exchange(mirrorCalls, 0), step.op == WriteHandle ? 1 : 0);
    }
}

TEST(LocalDatum, EchoedNaNIsNeverSwallowedWhileZerosAre)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto mirror = Handle<double>("EchoNaN", true);
    auto handle = Handle<double>("EchoNaN");
    int calls = 0;
    handle->changed = [&](Datum<double>&, const double&) { ++calls; };

    mirror->Write(nan);
    EXPECT_EQ(calls, 1);
    mirror->Update(nan);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(std::isnan(handle->Read()));

    // 0.0 and -0.0 are equal numbers: the echo is swallowed.
    mirror->Write(0.0);
    EXPECT_EQ(calls, 3);
    mirror->Update(-0.0);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(std::signbit(handle->Read()));
}

TEST(LocalDatum, NestedWriteFromHandlerRunsInFullBeforeOuterPassGoesOn)
{
    Recorder<int> rec;
    auto a = Handle<int>("Nested");
    auto b = Handle<int>("Nested");
    auto c = Handle<int>("Nested");
    auto d = Handle<int>("Nested");
    rec.Watch(a, "A");
    rec.Watch(c, "C");
    rec.Watch(d, "D");
    std::shared_ptr<LocalDatum<int>> late;
    b->changed = [&](Datum<int>& self, const int& value) {
        rec.calls.emplace_back("B", value);
        if (value == 1) {
            // A handle made now joins at the end but is not reached by this pass.
            late = Handle<int>("Nested");
            EXPECT_EQ(late->Read(), 1);
            rec.Watch(late, "E");
            self.Write(2);
        }
    };

    a->Write(1);
    EXPECT_EQ(rec.Take(), (IntCalls{{"A", 1}, {"B", 1}, {"A", 2}, {"B", 2}, {"C", 2}, {"D", 2}, {"E", 2},
                                    {"C", 2}, {"D", 2}}));
    for (const auto& handle : {a, b, c, d, late})
        EXPECT_EQ(handle->Read(), 2);
}

TEST(LocalDatum, HandlesDroppedDuringNotificationAreSkippedOrKeptAliveUntilReturn)
{
    Recorder<int> rec;
    auto a = Handle<int>("Dropping");
    auto b = Handle<int>("Dropping");
    auto c = Handle<int>("Dropping");
    auto d = Handle<int>("Dropping");
    rec.Watch(c, "C");
    rec.Watch(d, "D");
    // A drops the last owner of C, which is then never called.
    a->changed = [&](Datum<int>&, const int& value) {
        rec.calls.emplace_back("A", value);
        c.reset();
    };
    // B drops its own last owner; it stays valid until its handler returns.
    b->changed = [&](Datum<int>& self, const int& value) {
        b.reset();
        rec.calls.emplace_back("B", self.Read());
        EXPECT_EQ(value, 3);
    };

    a->Write(3);
    EXPECT_EQ(rec.Take(), (IntCalls{{"A", 3}, {"B", 3}, {"D", 3}}));
    EXPECT_FALSE(b);

    a->changed = nullptr;
    d->Write(4);
    EXPECT_EQ(rec.Take(), (IntCalls{{"D", 4}}));
    EXPECT_EQ(a->Read(), 4);
}

TEST(LocalDatum, ThrowingHandlerEndsTheWriteAfterAllValuesAreStored)
{
    Recorder<int> rec;
    auto mirror = Handle<int>("Throwing", true);
    auto a = Handle<int>("Throwing");
    auto b = Handle<int>("Throwing");
    rec.Watch(b, "B");
    a->changed = [](Datum<int>&, const int&) { throw std::runtime_error("handler failed"); };

    EXPECT_THROW(mirror->Write(5), std::runtime_error);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(b->Read(), 5);
    // The echo marked by the failed write is still pending.
    a->changed = nullptr;
    mirror->Update(5);
    EXPECT_TRUE(rec.calls.empty());
    mirror->Update(5);
    EXPECT_EQ(rec.Take(), (IntCalls{{"B", 5}}));
}

TEST(LocalDatum, ResetAllSeparatesLaterHandlesFromEarlierOnes)
{
    auto before = Handle<int>("Reset");
    auto beforeToo = Handle<int>("Reset");
    before->Write(5);
    Recorder<int> rec;
    rec.Watch(beforeToo, "old");

    LocalFactory::ResetAll();
    auto after = Handle<int>("Reset");
    rec.Watch(after, "new");
    EXPECT_EQ(after->Read(), 0);

    after->Write(6);
    EXPECT_EQ(rec.Take(), (IntCalls{{"new", 6}}));
    EXPECT_EQ(before->Read(), 5);

    // The earlier handles go on working among themselves.
    before->Write(7);
    EXPECT_EQ(rec.Take(), (IntCalls{{"old", 7}}));
    EXPECT_EQ(after->Read(), 6);
    EXPECT_EQ(Handle<int>("Reset")->Read(), 6);
    // Only the next GetDatum resets; later ones share again.
    EXPECT_EQ(Handle<double>("Reset")->Read(), 0.0);
}

// Every value type: default value, sharing, and the equality that the echo rule uses.
template <typename T>
class LocalDatumTypes : public ::testing::Test {};
using AllValueTypes = ::testing::Types<unsigned char, COREDATA_TEST_STORE_TYPES>;
TYPED_TEST_SUITE(LocalDatumTypes, AllValueTypes);

TYPED_TEST(LocalDatumTypes, SharesValueAndSwallowsEqualEcho)
{
    const TypeParam sample = coredata::test::Sample<TypeParam>::Make();
    ASSERT_FALSE(sample == TypeParam());
    auto mirror = LocalFactory::GetDatum<TypeParam>("Typed", true);
    EXPECT_TRUE(mirror->Read() == TypeParam());
    auto handle = LocalFactory::GetDatum<TypeParam>("Typed", false);
    int calls = 0;
    handle->changed = [&](Datum<TypeParam>&, const TypeParam& value) {
        EXPECT_TRUE(value == sample);
        ++calls;
    };

    mirror->Write(sample);
    EXPECT_TRUE(handle->Read() == sample);
    EXPECT_TRUE(LocalFactory::GetDatum<TypeParam>("Typed", false)->Read() == sample);
    mirror->Update(sample);
    EXPECT_EQ(calls, 1);
    mirror->Update(sample);
    EXPECT_EQ(calls, 2);
}

} // namespace
