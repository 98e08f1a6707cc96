#pragma once

#include <dbus-c++/dbus.h>

#include <string>

namespace CoreData::DBus {

// One item of the store as a bus object: T is the value in its wire form, A
// the adaptor of the item's interface. From construction on, the object
// answers "Read" and "Write" at its path.
template <typename T, typename A>
class DBusDatum : public A, public ::DBus::IntrospectableAdaptor, public ::DBus::ObjectAdaptor {
public:
    DBusDatum(::DBus::Connection& connection, const std::string& path, const T& initial)
        : ::DBus::ObjectAdaptor(connection, path), value(initial)
    {
    }

    T Read() override { return value; }

    // Every write sends "Changed", also when the value stays the same.
    void Write(const T& newValue) override
    {
        value = newValue;
        this->Changed(value);
    }

private:
    T value;
};

} // namespace CoreData::DBus
