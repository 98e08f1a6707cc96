// A client that reads nothing the bus sends it, neither replies nor signals,
// while the data store answers it with a large value: on the truck's bus (its
// limits included) it does not hold up the data store, and every other client
// is still answered.

#include "StoreClient.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

using namespace coredata::test;
using namespace coredata::test::server;
using W = WireArg;
using Clock = std::chrono::steady_clock;

// Bytes the client has sent that the bus has not read yet; -1 when unknown.
int UnreadByTheBus(DBusConnection* connection)
{
    int fd = -1;
    int queued = -1;
    if (!dbus_connection_get_unix_fd(connection, &fd) || ioctl(fd, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

TEST_F(ServerTest, AClientThatReadsNothingDoesNotHoldUpTheOthers)
{
    ASSERT_FALSE(store.Declare("Int32", "Other_Count", W::Int32(0)).error);

    // Far beyond any value of the truck, yet a message the bus passes.
    const std::size_t large = static_cast<std::size_t>(DBusDaemon::Limit("max_message_size")) * 3 / 4;
    RawBusClient slow(bus.Address());
    const BusReply declared = slow.Call(Service, ControlPath, ControlInterface, "DeclareStringDatum",
                                        {W::String("Slow_Large"), W::String(std::string(large, 'x'))});
    ASSERT_FALSE(declared.error) << declared.errorMessage;
    slow.AddMatch("type='signal',member='Changed',path_namespace='/com/quillanverto/CoreData/Datum'");

    // From here on the client reads nothing: a message at most lands in its
    // library's buffer, which then takes no more.
    DBusConnection* connection = slow.Connection();
    dbus_connection_set_max_received_size(connection, 1);
    // Replies of this size, without limits, hold the data store's whole budget at
    // the bus (127 MiB) several times over.
    const int reads = 100;
    for (int i = 0; i < reads; ++i)
        slow.Send(Service, ItemPath("Slow_Large"), ItemInterface("String"), "Read");
    dbus_connection_flush(connection);
    ASSERT_TRUE(WaitUntil([&] { return UnreadByTheBus(connection) == 0; }, std::chrono::seconds(120)))
        << "the bus did not read the calls";

    // Answered at all, however long the data store takes for the replies queued
    // before this call on a busy machine: some 300 MiB made, sent and dropped, which
    // takes seconds alone and minutes on a loaded machine, most of it the bus daemon's
    // wait for a processor (six and a half at a load of 50 to 90 on eight cores).
    // Without the bus's limits the answer never comes; it is waited for up to 15 minutes.
    const BusReply first =
        store.client.Call(Service, ItemPath("Other_Count"), ItemInterface("Int32"), "Read", {}, 900000);
    ASSERT_FALSE(first.error) << first.errorName << ": " << first.errorMessage;

    // And from then on within a second, while the client stays and its signals
    // ("Changed" of every write) find its queue full: the typical time of a write
    // and a read.
    std::vector<Clock::duration> times;
    for (int value = 1; value <= 5; ++value) {
        const auto start = Clock::now();
        ASSERT_FALSE(store.Write("Int32", "Other_Count", {W::Int32(value)}).error);
        const BusReply read = store.Read("Int32", "Other_Count");
        ASSERT_FALSE(read.error) << read.errorName << ": " << read.errorMessage;
        EXPECT_EQ(read.args, std::vector<std::string>{std::to_string(value)});
        times.push_back(Clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    EXPECT_LT(times[times.size() / 2], std::chrono::seconds(1));
    // The client was served on, not dropped.
    const BusReply stays = store.client.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "NameHasOwner", {W::String(slow.UniqueName())});
    EXPECT_EQ(stays.args, std::vector<std::string>{"true"});
}

} // namespace
