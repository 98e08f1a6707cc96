#pragma once

#include <dbus-c++/dbus.h>

#include <functional>
#include <vector>

namespace CoreData::DBus {

// Runs the body of one method call so that nothing but a reply leaves it.
//
// The arguments are checked against the expected signatures first; a call
// that does not fit is answered with "org.freedesktop.DBus.Error.InvalidArgs"
// and the body does not run. Every exception of the body becomes an error
// reply: an exception other than the bus library's own error that escapes a
// method would leave the bus loop stuck.
class MethodGuard {
public:
    using Body = std::function<::DBus::Message(::DBus::MessageIter& arguments)>;

    static ::DBus::Message Answer(const ::DBus::CallMessage& call, const std::vector<const char*>& expected, const Body& body);
};

} // namespace CoreData::DBus
