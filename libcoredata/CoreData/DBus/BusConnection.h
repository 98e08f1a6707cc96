#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>

namespace CoreData::DBus {

class MainLoop;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection to a bus, registered with it and run by a MainLoop: the
// loop watches its socket and dispatches what arrives. Closed and released when
// destroyed, also after its loop is gone. The blocking calls dispatch nothing;
// what arrives meanwhile waits for the loop.
class BusConnection {
public:
    // Throws DBus::Error when the bus cannot be reached or refuses the client.
    BusConnection(const std::string& address, MainLoop& loop);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    DBusConnection* Raw() const { return connection_; }
    std::string UniqueName() const;
    // False once the bus has closed the connection or the socket has failed; it
    // does not come back.
    bool Connected() const;

    // Sends the call and waits for its reply, as long as the bus library allows by
    // default; the wait is marked (WaitingCall). An error reply or a failure throws
    // DBus::Error.
    MessagePtr Call(DBusMessage* call);
    // Sends the call without waiting; Finish waits for its reply later. The
    // bus keeps the order of a connection's calls.
    DBusPendingCall* Start(DBusMessage* call);
    // Waits for the reply of a started call (a marked wait, as Call's) and releases
    // the call; an error reply or a failure throws DBus::Error, as Call does.
    MessagePtr Finish(DBusPendingCall* pending);
    // Sends without waiting; the message is marked as wanting no reply.
    void Post(DBusMessage* message);

    // Called by the loop: delivers the next message that has arrived, if any, and
    // tells whether more are waiting.
    bool DispatchOne();
    // Called by the loop when it goes first.
    void LoopGone();

    // Throws the error as DBus::Error and frees it.
    [[noreturn]] static void Throw(DBusError& error);

private:
    static dbus_bool_t AddWatch(DBusWatch* watch, void* data);
    static void RemoveWatch(DBusWatch* watch, void* data);
    static void ToggleWatch(DBusWatch* watch, void* data);

    DBusConnection* connection_ = nullptr;
    MainLoop* loop_;
};

} // namespace CoreData::DBus
