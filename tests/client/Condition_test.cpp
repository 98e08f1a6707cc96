/*
 * Declares a bool item and an int item on a real server, then builds a condition in this process
 * that holds when the bool is true and the int equals 1. Two separate runs of the command-line
 * client write each item. The test then runs this process's client loop until the condition
 * reports true, or until a 20 s timer fails the test. The values the condition reports along the
 * way must be false and then true.
 */
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/TimerFactory.h"

#include "BusAddressSetting.h"
#include "support/DBusDaemon.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "StoreNames.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Conditions of this process over items of the real data store that another
// process writes.
namespace {

using namespace coredata::test;

using coredata::test::client::Service;

TEST(ConditionOverTheStore, FollowsItemsWrittenByAnotherProcess)
{
    DBusDaemon daemon;
    QuindeladProcess server{daemon.Address()};
    RawBusClient bus{daemon.Address()};
    const std::string control = "/com/quillanverto/CoreData/Control";
    ASSERT_FALSE(bus.Call(Service, control, Service + ".ServerControl", "DeclareBoolDatum",
                          {WireArg::String("AugerReverse"), WireArg::Bool(false)})
                     .error);
    ASSERT_FALSE(bus.Call(Service, control, Service + ".ServerControl", "DeclareInt32Datum",
                          {WireArg::String("Config_CalibUnloadAuger"), WireArg::Int32(0)})
                     .error);

    // Made before the client and so destroyed after it, keeping the address in place for the
    // client's whole life.
    BusAddressSetting setting(daemon.Address());
    CoreData::DBus::StandaloneDataClient client;
    CoreData::ConditionPtr condition =
        CoreData::MakeDatumConditionByName("AugerReverse") &&
        CoreData::DatumEqualToValue<int>(CoreData::Factory::latest()->Get<int>("Config_CalibUnloadAuger"), 1);
    // The bool starts false and the int starts at 0, so the condition starts false.
    EXPECT_FALSE(condition->Evaluate());

    std::vector<bool> seen;
    // scoped_connection disconnects the handler when link goes out of scope. Reporting true is the
    // point where the test leaves the loop.
    boost::signals2::scoped_connection link = condition->Changed.connect([&](bool value) {
        seen.push_back(value);
        if (value)
            client.Leave();
    });
    // A fallback for when the condition never turns true: it records a failure and leaves the
    // loop, so Enter cannot block forever.
    auto guard = CoreData::TimerFactory::Make(20000, false);
    guard->handler = [&](CoreData::ITimer&) {
        ADD_FAILURE() << "the condition did not follow the writes";
        client.Leave();
    };

    const Environment env{{"COREDATA_BUS_ADDRESS", daemon.Address()}};
    const std::string kelvquin = BuiltProgram("tools/kelvquin/kelvquin");
    // Both writes finish before the loop runs. The bool's change reports false because the int is
    // still 0, and the int's change then reports true.
    ProcessResult first = RunProcess({kelvquin, "set", "bool", "AugerReverse", "1"}, env);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    ProcessResult second = RunProcess({kelvquin, "set", "int", "Config_CalibUnloadAuger", "1"}, env);
    ASSERT_EQ(second.exitStatus, 0) << second.err;

    // Runs until one of the handlers calls Leave.
    client.Enter();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(condition->Evaluate());
}

} // namespace
