// The mark of a blocking call to the bus: while a call waits for its answer, another
// thread sees since when and for which call; the work given to run before each wait
// runs first, on the calling thread.
#include "CoreData/DBus/BusConnection.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/WaitingCall.h"
#include "support/DBusDaemon.h"
#include "support/RawBusClient.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

using CoreData::DBus::MainLoop;
using CoreData::DBus::WaitingCall;

// The next call that reaches the peer, within 20 s; null when none came.
DBusMessage* NextCall(coredata::test::RawBusClient& peer)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        dbus_connection_read_write(peer.Connection(), 20);
        while (DBusMessage* message = dbus_connection_pop_message(peer.Connection())) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL)
                return message;
            dbus_message_unref(message);
        }
    }
    return nullptr;
}

TEST(WaitingCall, ACallThatWaitsIsSeenFromAnotherThreadWithItsCallAfterTheWorkBeforeIt)
{
    coredata::test::DBusDaemon daemon;
    coredata::test::RawBusClient peer(daemon.Address());
    MainLoop loop;
    CoreData::DBus::BusConnection connection(daemon.Address(), loop);
    int works = 0;
    std::thread::id workedOn;
    std::int64_t seenByTheWork = -1;
    WaitingCall::BeforeEachWait([&] {
        ++works;
        workedOn = std::this_thread::get_id();
        seenByTheWork = WaitingCall::Current().since;
    });
    EXPECT_EQ(WaitingCall::Current().since, 0);

    const std::int64_t before = MainLoop::Now();
    std::thread caller([&] {
        CoreData::DBus::MessagePtr call(dbus_message_new_method_call(
            peer.UniqueName().c_str(), "/com/quillanverto/CoreData/Datum/Speed_KPH", "com.quillanverto.Test", "Write"));
        EXPECT_NO_THROW(connection.Call(call.get()));
    });
    DBusMessage* call = NextCall(peer);
    ASSERT_NE(call, nullptr) << "the call did not come";
    // Unanswered: the wait is seen, with its call.
    const WaitingCall::Seen waiting = WaitingCall::Current();
    EXPECT_GE(waiting.since, before);
    EXPECT_LE(waiting.since, MainLoop::Now());
    EXPECT_EQ(waiting.what, "Write on Speed_KPH");

    DBusMessage* reply = dbus_message_new_method_return(call);
    dbus_connection_send(peer.Connection(), reply, nullptr);
    dbus_connection_flush(peer.Connection());
    dbus_message_unref(reply);
    dbus_message_unref(call);
    const std::thread::id callerId = caller.get_id();
    caller.join();
    WaitingCall::BeforeEachWait(nullptr);

    EXPECT_EQ(WaitingCall::Current().since, 0) << "answered";
    EXPECT_EQ(WaitingCall::Current().what, "");
    EXPECT_EQ(works, 1);
    EXPECT_EQ(workedOn, callerId);
    EXPECT_EQ(seenByTheWork, 0) << "the work runs before the wait is marked";
}

// A wait within the work (a call of its own) is not given to the work again, and the
// outer wait's mark is the one seen.
TEST(WaitingCall, AWaitWithinTheWorkIsTheOuterOnes)
{
    int works = 0;
    WaitingCall::Seen inner;
    WaitingCall::BeforeEachWait([&] {
        ++works;
        const WaitingCall::Mark nested(nullptr);
        inner = WaitingCall::Current();
    });
    CoreData::DBus::MessagePtr call(
        dbus_message_new_method_call("com.quillanverto.CoreData", "/com/quillanverto/CoreData/Control", "x.y", "Ping"));
    {
        const WaitingCall::Mark outer(call.get());
        EXPECT_EQ(WaitingCall::Current().what, "Ping on Control");
        EXPECT_NE(WaitingCall::Current().since, 0);
    }
    WaitingCall::BeforeEachWait(nullptr);
    EXPECT_EQ(works, 1);
    EXPECT_EQ(inner.since, 0) << "the nested wait marks nothing of its own";
    EXPECT_EQ(WaitingCall::Current().since, 0);
}

} // namespace
