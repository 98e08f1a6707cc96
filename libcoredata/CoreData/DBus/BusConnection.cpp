#include "CoreData/DBus/BusConnection.h"

#include "CoreData/DBus/MainLoop.h"

#include <dbus-c++/error.h>
#include <mutex>
#include <poll.h>
#include <set>

namespace CoreData::DBus {

namespace {

// The bus library's errors keep the texts they are given, not copies, so every
// text is kept here for the rest of the run. There are few distinct ones.
const char* Intern(const char* text)
{
    static std::mutex mutex;
    static auto* texts = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    return texts->insert(text ? text : "").first->c_str();
}

// The loop's side of one of the connection's descriptors.
class SocketWatch : public ::DBus::DefaultWatch {
public:
    SocketWatch(DBusWatch* watch, MainLoop& loop)
        : DefaultWatch(dbus_watch_get_unix_fd(watch), PollFlags(dbus_watch_get_flags(watch)), &loop), watch_(watch),
          loop_(loop)
    {
        enabled(dbus_watch_get_enabled(watch));
        ready = new Slot;
    }

private:
    static int PollFlags(unsigned int flags)
    {
        return ((flags & DBUS_WATCH_READABLE) ? POLLIN : 0) | ((flags & DBUS_WATCH_WRITABLE) ? POLLOUT : 0);
    }

    struct Slot : ::DBus::Callback_Base<void, ::DBus::DefaultWatch&> {
        void call(::DBus::DefaultWatch& loopWatch) const override
        {
            auto& self = static_cast<SocketWatch&>(loopWatch);
            self.loop_.Woken();
            int state = loopWatch.state();
            unsigned int flags = ((state & POLLIN) ? DBUS_WATCH_READABLE : 0) | ((state & POLLOUT) ? DBUS_WATCH_WRITABLE : 0) |
                                 ((state & POLLHUP) ? DBUS_WATCH_HANGUP : 0) | ((state & POLLERR) ? DBUS_WATCH_ERROR : 0);
            dbus_watch_handle(self.watch_, flags);
        }
    };

    DBusWatch* watch_;
    MainLoop& loop_;
};

} // namespace

void BusConnection::Throw(DBusError& error)
{
    ::DBus::Error thrown(Intern(error.name), Intern(error.message));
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
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    if (!dbus_bus_register(connection_, &error)) {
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
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, DBUS_TIMEOUT_USE_DEFAULT, &error);
    if (!reply)
        Throw(error);
    return MessagePtr(reply);
}

DBusPendingCall* BusConnection::Start(DBusMessage* call)
{
    DBusPendingCall* pending = nullptr;
    if (!dbus_connection_send_with_reply(connection_, call, &pending, DBUS_TIMEOUT_USE_DEFAULT))
        throw ::DBus::ErrorNoMemory("Out of memory");
    if (!pending)
        throw ::DBus::ErrorDisconnected("Connection is closed");
    return pending;
}

MessagePtr BusConnection::Finish(DBusPendingCall* pending)
{
    dbus_pending_call_block(pending);
    MessagePtr reply(dbus_pending_call_steal_reply(pending));
    dbus_pending_call_unref(pending);
    if (!reply)
        throw ::DBus::ErrorNoReply("Did not receive a reply");
    DBusError error;
    dbus_error_init(&error);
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
    return dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS;
}

dbus_bool_t BusConnection::AddWatch(DBusWatch* watch, void* data)
{
    auto* self = static_cast<BusConnection*>(data);
    dbus_watch_set_data(watch, new SocketWatch(watch, *self->loop_), nullptr);
    return TRUE;
}

void BusConnection::RemoveWatch(DBusWatch* watch, void* data)
{
    auto* self = static_cast<BusConnection*>(data);
    if (auto* loopWatch = static_cast<SocketWatch*>(dbus_watch_get_data(watch)))
        self->loop_->Discard(loopWatch);
    dbus_watch_set_data(watch, nullptr, nullptr);
}

void BusConnection::ToggleWatch(DBusWatch* watch, void*)
{
    if (auto* loopWatch = static_cast<SocketWatch*>(dbus_watch_get_data(watch)))
        loopWatch->enabled(dbus_watch_get_enabled(watch));
}

} // namespace CoreData::DBus
