#include "CoreData/DBus/MainLoop.h"
#include "CoreData/TimerFactory.h"

#include "support/TempDir.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The main loop watches a bus connection's socket, on which the bus library has one
// watch that reads and one that writes, as one: a connection whose messages cannot go
// out still reads what arrives. Two connections of the bus library in this process,
// joined without a bus: the peer stops reading after the first message, so that the
// client's further messages stay in its queue with its writing watch waiting.
namespace {

using CoreData::DBus::MainLoop;

dbus_bool_t AddWatch(DBusWatch* watch, void* loop)
{
    static_cast<MainLoop*>(loop)->add_watch(reinterpret_cast<::DBus::Watch::Internal*>(watch));
    return TRUE;
}

void RemoveWatch(DBusWatch* watch, void* loop)
{
    if (auto* loopWatch = static_cast<::DBus::Watch*>(dbus_watch_get_data(watch)))
        static_cast<MainLoop*>(loop)->rem_watch(loopWatch);
    dbus_watch_set_data(watch, nullptr, nullptr);
}

void ToggleWatch(DBusWatch* watch, void*)
{
    if (auto* loopWatch = static_cast<::DBus::Watch*>(dbus_watch_get_data(watch)))
        loopWatch->toggle();
}

DBusMessage* Signal(const std::string& member, std::size_t bytes = 0)
{
    DBusMessage* signal = dbus_message_new_signal("/test", "test.Peer", member.c_str());
    if (bytes > 0) {
        const std::vector<unsigned char> payload(bytes, 0x5a);
        const unsigned char* data = payload.data();
        dbus_message_append_args(signal, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &data, static_cast<int>(payload.size()),
                                 DBUS_TYPE_INVALID);
    }
    return signal;
}

class PeerConnections : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::DBus::default_dispatcher = &loop;
        DBusError error;
        dbus_error_init(&error);
        server = dbus_server_listen(("unix:path=" + dir.File("peer")).c_str(), &error);
        ASSERT_NE(server, nullptr) << error.message;
        dbus_server_set_new_connection_function(server, &PeerConnections::Accepted, this, nullptr);
        dbus_server_set_watch_functions(server, AddWatch, RemoveWatch, ToggleWatch, &loop, nullptr);
        char* address = dbus_server_get_address(server);
        client = dbus_connection_open_private(address, &error);
        dbus_free(address);
        ASSERT_NE(client, nullptr) << error.message;
        dbus_connection_set_exit_on_disconnect(client, FALSE);
        dbus_connection_set_watch_functions(client, AddWatch, RemoveWatch, ToggleWatch, &loop, nullptr);
    }

    void TearDown() override
    {
        for (DBusConnection* connection : {client, peer}) {
            if (!connection)
                continue;
            dbus_connection_set_watch_functions(connection, nullptr, nullptr, nullptr, nullptr, nullptr);
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        if (server) {
            dbus_server_set_watch_functions(server, nullptr, nullptr, nullptr, nullptr, nullptr);
            dbus_server_disconnect(server);
            dbus_server_unref(server);
        }
        ::DBus::default_dispatcher = nullptr;
    }

    // The peer's side: it reads one message, then nothing (its limit of what it has
    // read and not yet handled is one byte).
    static void Accepted(DBusServer*, DBusConnection* connection, void* data)
    {
        auto* self = static_cast<PeerConnections*>(data);
        dbus_connection_ref(connection);
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        dbus_connection_set_max_received_size(connection, 1);
        dbus_connection_set_watch_functions(connection, AddWatch, RemoveWatch, ToggleWatch, &self->loop, nullptr);
        self->peer = connection;
    }

    // Runs the loop until `done` holds, looked at every millisecond; false when it does
    // not within the limit.
    bool RunUntil(const std::function<bool()>& done, int limitMilliseconds = 20000)
    {
        bool held = false;
        auto look = CoreData::TimerFactory::Make(1, true);
        look->handler = [&](CoreData::ITimer&) {
            if (done()) {
                held = true;
                loop.leave();
            }
        };
        auto limit = CoreData::TimerFactory::Make(limitMilliseconds, false);
        limit->handler = [&](CoreData::ITimer&) { loop.leave(); };
        loop.enter();
        return held;
    }

    MainLoop loop;
    coredata::test::TempDir dir;
    DBusServer* server = nullptr;
    DBusConnection* client = nullptr;
    DBusConnection* peer = nullptr;
};

TEST_F(PeerConnections, AConnectionReadsWhatArrivesWhileItsMessagesWaitToGoOut)
{
    // Four messages of 1 MiB: the peer takes the first, the socket's buffer some more,
    // and the rest waits in the client's queue.
    for (int i = 0; i < 4; ++i) {
        DBusMessage* large = Signal("Large", 1 << 20);
        ASSERT_TRUE(dbus_connection_send(client, large, nullptr));
        dbus_message_unref(large);
    }
    ASSERT_TRUE(RunUntil([&] { return peer && dbus_connection_get_dispatch_status(peer) == DBUS_DISPATCH_DATA_REMAINS; }))
        << "the peer received nothing";
    ASSERT_TRUE(dbus_connection_has_messages_to_send(client));

    DBusMessage* small = Signal("Small");
    ASSERT_TRUE(dbus_connection_send(peer, small, nullptr));
    dbus_message_unref(small);
    EXPECT_TRUE(RunUntil([&] { return dbus_connection_get_dispatch_status(client) == DBUS_DISPATCH_DATA_REMAINS; }))
        << "the client read nothing while its messages waited to go out";
    EXPECT_TRUE(dbus_connection_has_messages_to_send(client)) << "the peer read on";
    DBusMessage* received = dbus_connection_pop_message(client);
    ASSERT_NE(received, nullptr);
    EXPECT_STREQ(dbus_message_get_member(received), "Small");
    dbus_message_unref(received);
}

} // namespace
