/*
 * Records all bus traffic for tests. The constructor opens a private connection, registers it with
 * the bus, and asks the bus to make it a monitor with no match rules, so every message is copied
 * to it. Recording happens only inside WaitFor, which drains the connection's queue into the list
 * before each check. So Messages() holds what earlier WaitFor calls have pulled in, not everything
 * that has crossed the bus. Make the monitor before the traffic it is meant to count, because
 * nothing earlier is delivered to it.
 */
#pragma once

#include "support/RawBusClient.h"

#include <chrono>
#include <dbus/dbus.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace coredata::test {

// Sees every message on a bus from the moment it is made (the bus's monitoring
// interface), to count what clients really send.
class BusMonitor {
public:
    struct Seen {
        int type;  // DBUS_MESSAGE_TYPE_...
        std::string sender, path, interface, member;
        std::vector<std::string> args; // text forms, as RawBusClient gives them
    };

    explicit BusMonitor(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        // The connection is private, so it is not shared with the library's cached connections.
        // That is why the destructor must close it before dropping the last reference.
        // dbus_bus_register performs the Hello call, which must come before any call to the bus.
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (!connection_ || !dbus_bus_register(connection_, &error))
            throw std::runtime_error("monitor cannot connect: " + std::string(error.message ? error.message : ""));
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
        DBusMessageIter iter, rules;
        dbus_message_iter_init_append(call, &iter);
        // An empty array of match rules means no filtering: the monitor receives every message on
        // the bus.
        dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &rules);
        dbus_message_iter_close_container(&iter, &rules);
        // BecomeMonitor accepts only zero for its flags argument.
        dbus_uint32_t flags = 0;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &flags);
        // This blocks for up to 20 s. Once the reply arrives, the connection only receives the
        // copied traffic.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, 20000, &error);
        dbus_message_unref(call);
        if (!reply)
            throw std::runtime_error("cannot monitor: " + std::string(error.message ? error.message : ""));
        dbus_message_unref(reply);
    }
    ~BusMonitor()
    {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // Reads until the condition holds over all messages seen so far.
    bool WaitFor(const std::function<bool(const std::vector<Seen>&)>& condition, int timeoutMs = 20000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Drains everything already read from the socket, so each check of the condition
            // covers all messages that have arrived so far.
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                auto text = [](const char* s) { return std::string(s ? s : ""); };
                seen_.push_back({dbus_message_get_type(message), text(dbus_message_get_sender(message)),
                                 text(dbus_message_get_path(message)), text(dbus_message_get_interface(message)),
                                 text(dbus_message_get_member(message)), RawBusClient::ArgumentTexts(message)});
                dbus_message_unref(message);
            }
            // The condition is tested before any blocking read. A condition that already holds on
            // the recorded messages returns at once.
            if (condition(seen_))
                return true;
            // The time left is recomputed on every pass, so repeated short reads still stop at the
            // one deadline. The result is false if the deadline has passed or if read_write
            // reports that the connection is closed.
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !dbus_connection_read_write(connection_, static_cast<int>(left)))
                return false;
        }
    }

    const std::vector<Seen>& Messages() const { return seen_; }

private:
    DBusConnection* connection_ = nullptr;
    // This list only grows; WaitFor is its only writer.
    std::vector<Seen> seen_;
};

} // namespace coredata::test
