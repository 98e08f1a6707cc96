// Declares and gets of this process's data client gathered into batches,
// against a real bus daemon and the real server: the same outcome as one call
// at a time, only without waiting for each reply.

#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/DeclareBatch.h"
#include "CoreData/Factory.h"

#include "BusAddressSetting.h"
#include "support/DBusDaemon.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "StoreNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace coredata::test;

using coredata::test::client::Service;
using coredata::test::client::Root;

// Item names are new to each test: the client keeps the proxies of a name for
// the life of the process.
class DeclareBatchTest : public ::testing::Test {
protected:
    BusReply Declare(const std::string& word, const std::string& name, const WireArg& value)
    {
        return bus.Call(Service, Root + "/Control", Service + ".ServerControl", "Declare" + word + "Datum",
                        {WireArg::String(name), value});
    }
    std::string Read(const std::string& word, const std::string& name)
    {
        BusReply reply = bus.Call(Service, Root + "/Datum/" + name, Service + "." + word + "Datum", "Read");
        return reply.error || reply.args.empty() ? "<error>" : reply.args[0];
    }

    DBusDaemon daemon;
    QuindeladProcess server{daemon.Address()};
    RawBusClient bus{daemon.Address()};
    BusAddressSetting setting{daemon.Address()};
    CoreData::DBus::StandaloneDataClient client;
    CoreData::Factory& factory = *CoreData::Factory::latest();
};

TEST_F(DeclareBatchTest, HandlesHoldTheStoresValuesOnceTheBatchEnds)
{
    ASSERT_FALSE(Declare("Int32", "BatchKept", WireArg::Int32(7)).error);
    int notified = 0;
    CoreData::DeclareBatch batch(factory);
    auto fresh = factory.Declare<int>("BatchFresh", 5);
    auto kept = factory.Declare<int>("BatchKept", 1);
    for (auto* handle : {&fresh, &kept})
        (*handle)->changed = [&](CoreData::Datum<int>&, const int&) { ++notified; };
    // More than the batch keeps under way at once.
    const int many = 300;
    for (int i = 0; i < many; ++i)
        factory.Declare<std::string>("BatchMany" + std::to_string(i), "v" + std::to_string(i));
    batch.Finish();

    EXPECT_EQ(fresh->Read(), 5);
    // A declaration of a name the store knows changes nothing.
    EXPECT_EQ(kept->Read(), 7);
    // The values were the items' all along: no change to report.
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(Read("String", "BatchMany0"), "\"v0\"");
    EXPECT_EQ(Read("String", "BatchMany" + std::to_string(many - 1)), "\"v" + std::to_string(many - 1) + "\"");

    // The handles are linked to the store as any others.
    fresh->Write(6);
    EXPECT_EQ(Read("Int32", "BatchFresh"), "6");
}

TEST_F(DeclareBatchTest, FailureLeavesTheEndWithTheErrorOfTheCallOneByOne)
{
    ASSERT_FALSE(Declare("Bool", "BatchTyped", WireArg::Bool(true)).error);
    CoreData::DeclareBatch batch(factory);
    factory.Get<int>("BatchTyped");
    factory.Declare<int>("BatchAfter", 3);
    try {
        batch.Finish();
        ADD_FAILURE() << "the batch ended without the get's failure";
    } catch (const CoreData::Factory::InvalidName& e) {
        EXPECT_STREQ(e.what(), "BatchTyped does not exist or is not of the requested type");
    }
    // Everything after the failure was done all the same.
    EXPECT_EQ(Read("Int32", "BatchAfter"), "3");
    // The failed get left nothing behind.
    EXPECT_THROW(factory.Get<int>("BatchTyped"), CoreData::Factory::InvalidName);
    EXPECT_TRUE(factory.Get<bool>("BatchTyped")->Read());
}

TEST_F(DeclareBatchTest, BatchLeftEarlyStillDeliversWhatItSent)
{
    {
        CoreData::DeclareBatch batch(factory);
        factory.Declare<int>("BatchLeft", 4);
    }
    EXPECT_EQ(Read("Int32", "BatchLeft"), "4");
    // Calls outside a batch wait for their replies as before.
    factory.DeclareInt32Datum("BatchAlone", 9);
    EXPECT_EQ(Read("Int32", "BatchAlone"), "9");
}

} // namespace
