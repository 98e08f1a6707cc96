#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CoreData::Datum;
using CoreData::Timestamped;
using CoreData::WriteCachedDatum;

// A source that counts its reads and writes, reports every write to its
// handler, and can be told to fail its next writes.
template <typename T>
class CountingDatum final : public Datum<T> {
public:
    explicit CountingDatum(T initial = T()) : value(initial) {}

    T Read() override
    {
        ++reads;
        return value;
    }
    void Write(const T& newValue) override
    {
        ++writes;
        if (failures > 0) {
            --failures;
            throw std::runtime_error("write failed");
        }
        value = newValue;
        if (this->changed)
            this->changed(*this, newValue);
    }

    T value;
    int reads = 0;
    int writes = 0;
    int failures = 0;
};

// Wrapper calls as (reporting item, value).
template <typename T>
struct Heard {
    void Listen(WriteCachedDatum<T>& wrapper)
    {
        wrapper.changed = [this](Datum<T>& reporter, const T& value) {
            reporters.push_back(&reporter);
            values.push_back(value);
        };
    }
    std::vector<Datum<T>*> reporters;
    std::vector<T> values;
};

TEST(WriteCachedDatum, DropsEqualWritesAndPassesChangesThroughTheSource)
{
    auto source = std::make_shared<CountingDatum<int>>(5);
    auto wrapper = WriteCachedDatum<int>::Wrap(source);
    Heard<int> heard;
    heard.Listen(*wrapper);

    wrapper->Write(5);
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(source->writes, 0);
    EXPECT_TRUE(heard.values.empty());

    wrapper->Write(6);
    EXPECT_EQ(source->writes, 1);
    EXPECT_EQ(source->value, 6);
    EXPECT_EQ(heard.values, std::vector<int>{6});
    EXPECT_EQ(heard.reporters, std::vector<Datum<int>*>{source.get()});

    // Served from the cache.
    EXPECT_EQ(wrapper->Read(), 6);
    EXPECT_EQ(source->reads, 1);
}

TEST(WriteCachedDatum, FirstReadFillsTheCacheOnce)
{
    auto source = std::make_shared<CountingDatum<int>>(9);
    auto wrapper = WriteCachedDatum<int>::Wrap(source);
    EXPECT_EQ(wrapper->Read(), 9);
    EXPECT_EQ(wrapper->Read(), 9);
    wrapper->Write(9);
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(source->writes, 0);
}

TEST(WriteCachedDatum, DoubleEqualityIsNumeric)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double initial;
        std::vector<double> writes;
        int sourceWrites;
    } cases[] = {
        {"same value twice", 0.0, {1.5, 1.5}, 1},
        {"NaN never equals", 0.0, {nan, nan}, 2},
        {"-0.0 equals cached 0.0", 0.0, {-0.0}, 0},
        {"0.0 equals cached -0.0", -0.0, {0.0}, 0},
        {"NaN cached from the source", nan, {nan}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_shared<CountingDatum<double>>(c.initial);
        auto wrapper = WriteCachedDatum<double>::Wrap(source);
        for (double value : c.writes)
            wrapper->Write(value);
        EXPECT_EQ(source->writes, c.sourceWrites);
    }
}

TEST(WriteCachedDatum, TimestampedValueWithNewStampIsWritten)
{
    auto source = std::make_shared<CountingDatum<Timestamped<int>>>(Timestamped<int>{4, {1, 0}});
    auto wrapper = WriteCachedDatum<Timestamped<int>>::Wrap(source);
    wrapper->Write(Timestamped<int>{4, {1, 0}});
    EXPECT_EQ(source->writes, 0);
    // Stamps are compared as they are, not normalised: 0 s 1e9 ns is not 1 s.
    wrapper->Write(Timestamped<int>{4, {0, 1000000000}});
    EXPECT_EQ(source->writes, 1);
    wrapper->Write(Timestamped<int>{4, {2, 0}});
    EXPECT_EQ(source->writes, 2);
}

TEST(WriteCachedDatum, ChangesMadeDirectlyToTheSourceKeepTheCacheAndReachTheHolder)
{
    auto source = std::make_shared<CountingDatum<int>>(1);
    auto wrapper = WriteCachedDatum<int>::Wrap(source);
    Heard<int> heard;
    heard.Listen(*wrapper);

    // A report before the first access fills the cache.
    source->Write(3);
    EXPECT_EQ(wrapper->Read(), 3);
    EXPECT_EQ(source->reads, 0);
    // Reports are passed on even when equal.
    source->Write(3);
    EXPECT_EQ(heard.values, (std::vector<int>{3, 3}));
    // The wrapper now drops 3 and passes 1 on.
    wrapper->Write(3);
    wrapper->Write(1);
    EXPECT_EQ(source->writes, 3);
    EXPECT_EQ(heard.values, (std::vector<int>{3, 3, 1}));
}

TEST(WriteCachedDatum, TakesTheSourceHandlerOverAndEmptiesItWhenDestroyed)
{
    auto source = std::make_shared<CountingDatum<int>>();
    int earlier = 0;
    source->changed = [&](Datum<int>&, const int&) { ++earlier; };
    auto wrapper = WriteCachedDatum<int>::Wrap(source);
    source->Write(1);
    EXPECT_EQ(earlier, 0);

    wrapper.reset();
    EXPECT_FALSE(source->changed);
    source->Write(2);
    EXPECT_EQ(source->value, 2);
}

// The write of 6 over a cached 5 fails once, then `next` is written. The cache
// goes back to 5 only when the source had not taken the 6: a retry of 6 is then
// written again. Once the source has reported the 6 and a later handle's handler
// failed, the 6 stays cached, so writing the old 5 back is not dropped as a repeat.
TEST(WriteCachedDatum, FailedWriteRestoresTheCacheOnlyWhenTheSourceDidNotTakeTheValue)
{
    enum Failing { Source, HandleBefore, HandleAfter };
    struct Case {
        const char* name;
        Failing failing;
        int cachedAfterFailure;
        int next;
        std::vector<int> heard; // by the wrapper's holder, over both writes
    } cases[] = {
        {"the source's own write fails", Source, 5, 6, {6}},
        {"a handle got before the source fails", HandleBefore, 5, 6, {6}},
        {"a handle got after the source fails", HandleAfter, 6, 5, {6, 5}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "CacheFailure" + std::to_string(round++);
        std::shared_ptr<Datum<int>> item, thrower, wrapped;
        if (c.failing == Source) {
            auto counting = std::make_shared<CountingDatum<int>>(5);
            counting->failures = 1;
            item = wrapped = counting;
        } else {
            item = CoreData::LocalFactory::GetDatum<int>(name, true);
            item->Write(5);
            if (c.failing == HandleBefore)
                thrower = CoreData::LocalFactory::GetDatum<int>(name, true);
            wrapped = CoreData::LocalFactory::GetDatum<int>(name, false);
            if (c.failing == HandleAfter)
                thrower = CoreData::LocalFactory::GetDatum<int>(name, true);
            int calls = 0;
            thrower->changed = [calls](Datum<int>&, const int&) mutable {
                if (++calls == 1)
                    throw std::runtime_error("not delivered");
            };
        }
        auto wrapper = WriteCachedDatum<int>::Wrap(wrapped);
        Heard<int> heard;
        heard.Listen(*wrapper);
        EXPECT_EQ(wrapper->Read(), 5);

        EXPECT_THROW(wrapper->Write(6), std::runtime_error);
        EXPECT_EQ(wrapper->Read(), c.cachedAfterFailure);
        wrapper->Write(c.next);
        EXPECT_EQ(item->Read(), c.next);
        EXPECT_EQ(wrapper->Read(), c.next);
        wrapper->Write(c.next); // now a repeat
        EXPECT_EQ(heard.values, c.heard);
    }
}

TEST(WriteCachedDatum, HolderMayDropTheWrapperWhileItWrites)
{
    auto source = std::make_shared<CountingDatum<std::string>>("a");
    auto wrapper = WriteCachedDatum<std::string>::Wrap(source);
    wrapper->changed = [&](Datum<std::string>&, const std::string&) { wrapper.reset(); };
    wrapper->Write("b");
    EXPECT_FALSE(wrapper);
    EXPECT_FALSE(source->changed);
    EXPECT_EQ(source->value, "b");
}

// A handler told before the source drops the wrapper, then fails: the failed write
// has nothing left to restore and touches nothing of the dropped wrapper.
TEST(WriteCachedDatum, HolderMayDropTheWrapperInAWriteThatFails)
{
    const std::string name = "CacheDroppedThenFailed";
    auto item = CoreData::LocalFactory::GetDatum<int>(name, true);
    item->Write(5);
    auto thrower = CoreData::LocalFactory::GetDatum<int>(name, true);
    auto wrapper = WriteCachedDatum<int>::Wrap(CoreData::LocalFactory::GetDatum<int>(name, false));
    EXPECT_EQ(wrapper->Read(), 5);
    thrower->changed = [&](Datum<int>&, const int&) {
        wrapper.reset();
        throw std::runtime_error("not delivered");
    };
    Datum<int>* writer = wrapper.get();
    EXPECT_THROW(writer->Write(6), std::runtime_error);
    EXPECT_FALSE(wrapper);
    thrower->changed = nullptr;
    EXPECT_EQ(item->Read(), 6);
}

TEST(WriteCachedDatum, LocalWrappersOfOneNameHearEachOther)
{
    auto first = WriteCachedDatum<double>::GetLocal("CacheLocal");
    auto second = WriteCachedDatum<double>::GetLocal("CacheLocal");
    Heard<double> heardFirst, heardSecond;
    heardFirst.Listen(*first);
    heardSecond.Listen(*second);

    first->Write(2.0);
    EXPECT_EQ(heardFirst.values, std::vector<double>{2.0});
    EXPECT_EQ(heardSecond.values, std::vector<double>{2.0});
    // The second's cache was kept current by the report.
    second->Write(2.0);
    EXPECT_EQ(heardFirst.values.size(), 1u);
    EXPECT_EQ(second->Read(), 2.0);
}

TEST(WriteCachedDatum, CreateDiscreteNotifiesOnlyChanges)
{
    auto command = WriteCachedDatum<CoreData::FileCommand>::CreateDiscrete();
    EXPECT_EQ(command->Read().TransferType, 1);
    EXPECT_EQ(command->Read().Filename, "");

    auto number = WriteCachedDatum<int>::CreateDiscrete();
    Heard<int> heard;
    heard.Listen(*number);
    number->Write(0);
    number->Write(3);
    number->Write(3);
    EXPECT_EQ(heard.values, std::vector<int>{3});
}

} // namespace
