/*
 * Tests Factory's process-wide latest() pointer and Declare and Get on named, typed items. It also
 * tests LocalTestFactory, whose echo modes replay a store write's change notification to every
 * handle not at all, at once, or on DeliverEchoes. Last, it checks that the WriteCachedDatum
 * makers bind through the latest factory and skip writes of an unchanged value.
 */
#include "CoreData/Factory.h"
#include "CoreData/WriteCachedDatum.h"

#include "DatumSamples.h"
#include "support/LocalTestFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CoreData::Datum;
using CoreData::Factory;
using coredata::test::LocalTestFactory;
using Echo = LocalTestFactory::Echo;

const char* const noFactory = "CoreData::Factory latest() called before any have been created.";

// Passes only if latest() throws the runtime error with the noFactory text.
void ExpectNoLatest()
{
    try {
        Factory::latest();
        ADD_FAILURE() << "latest() returned a factory";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), noFactory);
    }
}

TEST(Factory, LatestIsTheLastConstructedAndNeverDangles)
{
    ExpectNoLatest();
    std::optional<LocalTestFactory> first(std::in_place);
    EXPECT_EQ(Factory::latest(), &*first);
    std::optional<LocalTestFactory> second(std::in_place);
    EXPECT_EQ(Factory::latest(), &*second);

    // Destroying an older factory changes nothing.
    first.reset();
    EXPECT_EQ(Factory::latest(), &*second);
    // With both destroyed, latest() throws again rather than returning a dangling pointer.
    second.reset();
    ExpectNoLatest();
}

TEST(Factory, FailedConstructionLeavesNoLatest)
{
    struct Failing : LocalTestFactory {
        // The LocalTestFactory base is fully built before this body throws, and afterwards
        // latest() reports none even though older is still alive.
        Failing() { throw std::runtime_error("cannot connect"); }
    };
    LocalTestFactory older;
    EXPECT_THROW(Failing(), std::runtime_error);
    ExpectNoLatest();
}

TEST(Factory, DeclareKeepsAnExistingItemAndGetChecksNameAndType)
{
    LocalTestFactory factory;
    auto& latest = *Factory::latest();
    latest.Declare<int>("Count", 7);
    // Declaring an existing item keeps its stored 7 and ignores the new initial value.
    EXPECT_EQ(latest.Declare<int>("Count", 5)->Read(), 7);

    // Each failing bind throws InvalidName with the same message. A wrong type, a declare of
    // another type, a missing name and a name differing only in case all fail.
    struct Case {
        const char* name;
        std::function<void()> get;
    } failing[] = {
        {"Count", [&] { latest.Get<bool>("Count"); }},
        {"Count", [&] { latest.Declare<double>("Count", 1.0); }},
        {"Missing", [&] { latest.Get<int>("Missing"); }},
        {"count", [&] { latest.Get<int>("count"); }},
    };
    for (const auto& c : failing) {
        try {
            c.get();
            ADD_FAILURE() << c.name << " was bound";
        } catch (const Factory::InvalidName& error) {
            EXPECT_EQ(std::string(error.what()), std::string(c.name) + " does not exist or is not of the requested type");
        }
    }
    // The refused declare of another type changed nothing.
    EXPECT_EQ(latest.Get<int>("Count")->Read(), 7);
}

// Runs the Declare and Get check once for each store type listed by COREDATA_TEST_STORE_TYPES,
// with a sample value from Sample.
template <typename T>
class FactoryTypes : public ::testing::Test {};
TYPED_TEST_SUITE(FactoryTypes, ::testing::Types<COREDATA_TEST_STORE_TYPES>);

TYPED_TEST(FactoryTypes, DeclareThenGetSharesOneItem)
{
    LocalTestFactory factory;
    const TypeParam sample = coredata::test::Sample<TypeParam>::Make();
    auto declared = Factory::latest()->Declare<TypeParam>("Typed", sample);
    EXPECT_TRUE(declared->Read() == sample);

    auto got = Factory::latest()->Get<TypeParam>("Typed");
    // Get returns a separate handle, yet a write through it reaches the declared one. The
    // declaring value is not counted, so WriteCount is 1.
    EXPECT_NE(got, declared);
    got->Write(TypeParam());
    EXPECT_TRUE(declared->Read() == TypeParam());
    EXPECT_EQ(factory.WriteCount("Typed"), 1u);
}

// Handler runs of two handles in the writing process for one write.
TEST(LocalTestFactory, EchoModeReplaysTheStoresChangeNotification)
{
    // With Off, each handler runs once, on the store's own notification. Queued adds one more run
    // per handler on delivery, and Immediate runs both before Write returns.
    struct Case {
        Echo echo;
        int duringWrite;   // runs per handler before the write returns
        int afterDelivery; // runs per handler once queued echoes are delivered
    } cases[] = {
        {Echo::Off, 1, 1},
        {Echo::Queued, 1, 2},
        {Echo::Immediate, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.echo));
        LocalTestFactory factory(c.echo);
        auto first = Factory::latest()->Declare<int>("Echoed", 0);
        auto second = Factory::latest()->Get<int>("Echoed");
        std::vector<std::string> runs;
        first->changed = [&](Datum<int>&, const int& value) { runs.push_back("1:" + std::to_string(value)); };
        second->changed = [&](Datum<int>&, const int& value) { runs.push_back("2:" + std::to_string(value)); };

        // The value equals the held one: the store notifies all the same.
        first->Write(0);
        EXPECT_EQ(runs.size(), 2u * c.duringWrite);
        factory.DeliverEchoes();
        ASSERT_EQ(runs.size(), 2u * c.afterDelivery);
        // The writer's handle is notified first, then the other handle.
        EXPECT_EQ(runs[0], "1:0");
        EXPECT_EQ(runs[1], "2:0");
        // The echo reaches the handles, not the store again.
        EXPECT_EQ(factory.WriteCount("Echoed"), 1u);
        EXPECT_EQ(factory.PendingEchoes(), 0u);
    }
}

TEST(LocalTestFactory, QueuedEchoesArriveInWriteOrder)
{
    // Each write is heard at once, and the queued echoes then arrive in write order, giving a, b,
    // a, b.
    LocalTestFactory factory(Echo::Queued);
    auto writer = Factory::latest()->Declare<std::string>("Text", "");
    auto reader = Factory::latest()->Get<std::string>("Text");
    std::vector<std::string> heard;
    reader->changed = [&](Datum<std::string>&, const std::string& value) { heard.push_back(value); };

    writer->Write("a");
    writer->Write("b");
    EXPECT_EQ(factory.PendingEchoes(), 2u);
    EXPECT_EQ(factory.DeliverEchoes(), 2u);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(reader->Read(), "b");
}

TEST(WriteCachedDatum, MakersUseTheLatestFactory)
{
    // Without a factory the makers throw a runtime error, and with a factory but no such item they
    // throw InvalidName.
    EXPECT_THROW(CoreData::WriteCachedDatum<int>::Get("Speed"), std::runtime_error);

    LocalTestFactory factory(Echo::Immediate);
    EXPECT_THROW(CoreData::WriteCachedDatum<int>::Get("Speed"), Factory::InvalidName);
    auto declared = CoreData::WriteCachedDatum<int>::Declare("Speed", 5);
    auto got = CoreData::WriteCachedDatum<int>::Get("Speed");
    std::vector<int> heard;
    got->changed = [&](Datum<int>&, const int& value) { heard.push_back(value); };

    // An equal write causes no store write and no notification.
    declared->Write(5);
    EXPECT_EQ(factory.WriteCount("Speed"), 0u);
    EXPECT_TRUE(heard.empty());
    // A changed one is written once and heard with its echo.
    declared->Write(6);
    // With the immediate echo the reader hears 6 twice, once from the write and once from the
    // echo.
    EXPECT_EQ(factory.WriteCount("Speed"), 1u);
    EXPECT_EQ(heard, (std::vector<int>{6, 6}));
    EXPECT_EQ(got->Read(), 6);
}

} // namespace
