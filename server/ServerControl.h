#pragma once

#include "server/ServerControlAdaptor.h"

#include <dbus-c++/dbus.h>

#include <string>

namespace CoreData::DBus {

// The control interface as a bus object: once constructed, it answers at its
// path on the connection, with introspection.
class ServerControl : public com::quillanverto::CoreData::ServerControl,
                      public ::DBus::IntrospectableAdaptor,
                      public ::DBus::ObjectAdaptor {
public:
    ServerControl(::DBus::Connection& connection, const std::string& path) : ::DBus::ObjectAdaptor(connection, path) {}
};

} // namespace CoreData::DBus
