#pragma once

#include <dbus-c++/dbus.h>

namespace CoreData::DBus {

// Answers method calls that name no interface with an error, before any
// object sees them: the bus library's object dispatch cannot take such a call
// and would end the server.
class InterfaceFilter {
public:
    explicit InterfaceFilter(::DBus::Connection& connection);
    ~InterfaceFilter();
    InterfaceFilter(const InterfaceFilter&) = delete;
    InterfaceFilter& operator=(const InterfaceFilter&) = delete;

private:
    bool Filter(const ::DBus::Message& message);

    ::DBus::Connection& connection_;
    ::DBus::MessageSlot slot_;
};

} // namespace CoreData::DBus
