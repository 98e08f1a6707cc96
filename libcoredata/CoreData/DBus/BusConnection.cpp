/*
 * Wraps a private libdbus connection that registers on the bus and hands its socket watches to a
 * MainLoop. Calls are made either in one blocking step or as Start followed by Finish around a
 * pending call. Post sends without expecting a reply, and DispatchOne handles one queued message.
 * libdbus errors become dbus-c++ exceptions through Throw. The destructor detaches from the loop
 * only while the loop exists; LoopGone clears that link when the loop goes first.
 */
#include "CoreData/DBus/BusConnection.h"

#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/WaitingCall.h"

#include <dbus-c++/error.h>
#include <mutex>
#include <set>

namespace CoreData::DBus {

namespace {

// The bus library's errors keep the texts they are given, not copies, so every
// text is kept here for the rest of the run. There are few distinct ones.
const char* Intern(const char* text)
{
    static std::mutex mutex;
    // The set is never freed, so the returned pointers stay valid even during static destruction.
    static auto* texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    // A null text is stored as the empty string. For a repeated text, insert returns the existing
    // entry, so the same pointer comes back.
    return texts->insert(text ? text : "").first->c_str();
}

} // namespace

void BusConnection::Throw(DBusError& error)
{
    ::DBus::Error thrown(Intern(error.name), Intern(error.message));
    // The texts are interned before freeing, because freeing releases the buffers that error.name
    // and error.message point into.
    dbus_error_free(&error);
    throw thrown;
}

BusConnection::BusConnection(const std::string& address, MainLoop& loop) : loop_(&loop)
{
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    if (!connection_)
        Throw(error);
    // A bus disconnect must not end the process.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    if (!dbus_bus_register(connection_, &error)) {
        // Registration failed, so the private connection is closed before its last reference is
        // dropped.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        Throw(error);
    }
    dbus_connection_set_watch_functions(connection_, AddWatch, RemoveWatch, ToggleWatch, this, nullptr);
    loop_->Attach(*this);
}

BusConnection::~BusConnection()
{
    if (loop_) {
        // The watch callbacks reach the loop through loop_, so they are cleared before the loop is
        // told to forget this connection.
        dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
        loop_->Detach(*this);
    }
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

void BusConnection::LoopGone()
{
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    loop_ = nullptr;
}

std::string BusConnection::UniqueName() const
{
    const char* name = dbus_bus_get_unique_name(connection_);
    return name ? name : "";
}

bool BusConnection::Connected() const
{
    return dbus_connection_get_is_connected(connection_);
}

MessagePtr BusConnection::Call(DBusMessage* call)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = nullptr;
    {
        const WaitingCall::Mark waiting(call);
        reply = dbus_connection_send_with_reply_and_block(connection_, call, DBUS_TIMEOUT_USE_DEFAULT, &error);
    }
    if (!reply)
        Throw(error);
    return MessagePtr(reply);
}

DBusPendingCall* BusConnection::Start(DBusMessage* call)
{
    DBusPendingCall* pending = nullptr;
    // This returns false only for lack of memory; a null pending call means the connection was
    // already closed.
    if (!dbus_connection_send_with_reply(connection_, call, &pending, DBUS_TIMEOUT_USE_DEFAULT))
        throw ::DBus::ErrorNoMemory("Out of memory");
    if (!pending)
        throw ::DBus::ErrorDisconnected("Connection is closed");
    return pending;
}

MessagePtr BusConnection::Finish(DBusPendingCall* pending)
{
    {
        const WaitingCall::Mark waiting(nullptr);
        dbus_pending_call_block(pending);
    }
    // Stealing hands the reply to MessagePtr, so unreffing the pending call afterwards leaves the
    // reply in place.
    MessagePtr reply(dbus_pending_call_steal_reply(pending));
    dbus_pending_call_unref(pending);
    if (!reply)
        throw ::DBus::ErrorNoReply("Did not receive a reply");
    DBusError error;
    dbus_error_init(&error);
    // An error reply is turned into an exception.
    if (dbus_set_error_from_message(&error, reply.get()))
        Throw(error);
    return reply;
}

void BusConnection::Post(DBusMessage* message)
{
    dbus_message_set_no_reply(message, TRUE);
    dbus_connection_send(connection_, message, nullptr);
}

bool BusConnection::DispatchOne()
{
    if (dbus_connection_get_dispatch_status(connection_) != DBUS_DISPATCH_DATA_REMAINS)
        return false;
    // True means more messages are waiting, so a caller can loop until this returns false.
    return dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS;
}

// The loop watches the socket as it watches the bus library's own connections.
dbus_bool_t BusConnection::AddWatch(DBusWatch* watch, void* data)
{
    auto* self = static_cast<BusConnection*>(data);
    self->loop_->add_watch(reinterpret_cast<::DBus::Watch::Internal*>(watch));
    return TRUE;
}

void BusConnection::RemoveWatch(DBusWatch* watch, void* data)
{
    auto* self = static_cast<BusConnection*>(data);
    // Only watches that the loop has attached data to are removed from it; the data is cleared in
    // every case.
    if (auto* loopWatch = static_cast<::DBus::Watch*>(dbus_watch_get_data(watch)))
        self->loop_->rem_watch(loopWatch);
    dbus_watch_set_data(watch, nullptr, nullptr);
}

void BusConnection::ToggleWatch(DBusWatch* watch, void*)
{
    if (auto* loopWatch = static_cast<::DBus::Watch*>(dbus_watch_get_data(watch)))
        loopWatch->toggle();
}

} // namespace CoreData::DBus
