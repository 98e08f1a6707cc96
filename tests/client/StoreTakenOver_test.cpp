// A client's data-item factory when the data store it follows ends and another
// takes the name, against a real bus daemon and the real server.

#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/Factory.h"

#include "BusAddressSetting.h"
#include "support/DBusDaemon.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "StoreNames.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace coredata::test;

// The values are read again before the process has taken the news of a new owner
// of the data store's name (its loop has not run): the new data store may hold
// other values under the same names, which are no changes of the items the
// process follows. Nothing is handed over, and the refresh fails.
TEST(StoreTakenOver, RefreshAnsweredByAnotherDataStoreHandsNothingOver)
{
    DBusDaemon daemon;
    auto server = std::make_unique<QuindeladProcess>(daemon.Address());
    RawBusClient bus(daemon.Address());
    auto declare = [&](int value) {
        return bus.Call(client::Service, client::Root + "/Control", client::Service + ".ServerControl",
                        "DeclareInt32Datum",
                        {WireArg::String("TakenOverItem"), WireArg::Int32(value)});
    };
    BusAddressSetting setting(daemon.Address());
    CoreData::DBus::StandaloneDataClient dataClient;
    ASSERT_FALSE(declare(7).error);
    auto item = CoreData::Factory::latest()->Get<int>("TakenOverItem");
    int notified = 0;
    item->changed = [&](CoreData::Datum<int>&, const int&) { ++notified; };

    server->Process().Kill(SIGKILL);
    ASSERT_EQ(server->Process().Wait(), -1);
    server = std::make_unique<QuindeladProcess>(daemon.Address());
    ASSERT_FALSE(declare(9).error);

    EXPECT_THROW(dataClient.GetFactory()->Refresh(), std::runtime_error);
    EXPECT_EQ(item->Read(), 7);
    EXPECT_EQ(notified, 0);
}

} // namespace
