#pragma once

#include "support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace coredata::test {

// A real dbus-daemon on a private unix socket in a temp folder: custom bus type,
// EXTERNAL authentication, everything allowed, and the limits of the truck's bus.
// Stopped by its pid.
class DBusDaemon {
public:
    // `policy`: rules of the bus's policy after those that allow everything, such
    // as one that drops signals: <deny receive_member="Changed" receive_path="..."/>.
    explicit DBusDaemon(const std::string& policy = "");
    ~DBusDaemon();
    DBusDaemon(const DBusDaemon&) = delete;
    DBusDaemon& operator=(const DBusDaemon&) = delete;

    // The limits of the truck's bus, which this bus includes.
    static std::string LimitsFile();
    // One of them ("max_message_size"); throws when the file does not set it.
    static long long Limit(const std::string& name);

    // "unix:path=..." as COREDATA_BUS_ADDRESS takes it.
    const std::string& Address() const { return address_; }
    pid_t Pid() const { return pid_; }
    void Stop();

private:
    TempDir dir_;
    std::string address_;
    pid_t pid_ = -1;
};

} // namespace coredata::test
