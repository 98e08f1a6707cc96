#pragma once

#include "kit/Application.h"

#include <dbus-c++/dbus.h>

// The data-store server: takes the service name on the bus, exports the
// control object, daemonises and serves until the process is ended.
class QuindeladApp : public kit::Application {
public:
    int Run(const Arguments& args) override;

    // What the bus daemon answered to the name request.
    enum class NameReply : unsigned { PrimaryOwner = 1, InQueue = 2, Exists = 3, AlreadyOwner = 4 };

    // Asks for the service name without flags (queueing allowed, no
    // replacement); an error reply is raised as the bus library's error.
    static NameReply RequestName(::DBus::Connection& connection);
};
