#include "server/InterfaceFilter.h"

#include <dbus/dbus-protocol.h>

namespace CoreData::DBus {

InterfaceFilter::InterfaceFilter(::DBus::Connection& connection) : connection_(connection)
{
    slot_ = new ::DBus::Callback<InterfaceFilter, bool, const ::DBus::Message&>(this, &InterfaceFilter::Filter);
    connection_.add_filter(slot_);
}

InterfaceFilter::~InterfaceFilter()
{
    connection_.remove_filter(slot_);
}

// True when the message is answered here.
bool InterfaceFilter::Filter(const ::DBus::Message& message)
{
    try {
        if (message.type() != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return false;
        const auto& call = static_cast<const ::DBus::CallMessage&>(message);
        if (call.interface() != nullptr)
            return false;
        connection_.send(::DBus::ErrorMessage(call, DBUS_ERROR_UNKNOWN_METHOD, "a method call must name its interface"));
        return true;
    } catch (...) {
        // Nothing may leave a handler of the bus library; the call is dropped unanswered.
        return true;
    }
}

} // namespace CoreData::DBus
