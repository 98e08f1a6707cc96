/*
 * Turns one method call into exactly one reply. A call whose arguments do not fit the expected
 * signatures gets an error reply, and so does any exception thrown by the body.
 */
#include "server/MethodGuard.h"

#include "server/ArgumentCheck.h"

#include <exception>
#include <string>

namespace CoreData::DBus {

namespace {

const char* const InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
const char* const Failed = "org.freedesktop.DBus.Error.Failed";

} // namespace

::DBus::Message MethodGuard::Answer(const ::DBus::CallMessage& call, const std::vector<const char*>& expected, const Body& body)
{
    try {
        const char* signature = call.signature();
        // A call that carries no signature is checked as if its signature were empty.
        std::string fault = ArgumentCheck::Fault(expected, signature ? signature : "");
        if (!fault.empty())
            return ::DBus::ErrorMessage(call, InvalidArgs, fault.c_str());
        ::DBus::MessageIter arguments = call.reader();
        return body(arguments);
    } catch (const ::DBus::Error& e) {
        // An error of the bus library keeps its own error name and message in the reply.
        return ::DBus::ErrorMessage(call, e.name(), e.message());
    } catch (const std::exception& e) {
        return ::DBus::ErrorMessage(call, Failed, e.what());
    } catch (...) {
        return ::DBus::ErrorMessage(call, Failed, "unknown failure");
    }
}

} // namespace CoreData::DBus
