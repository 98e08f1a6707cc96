#include "CoreData/DBus/WireCheck.h"

#include <cstring>
#include <dbus-c++/error.h>

namespace CoreData::DBus {

// A complete type is never the beginning of another, so the first argument has the
// signature exactly when the message's signature begins with it.
const char* ArgumentMismatch(DBusMessage* message, const std::string& signature)
{
    const char* actual = dbus_message_get_signature(message);
    if (std::strncmp(actual, signature.c_str(), signature.size()) == 0)
        return nullptr;
    if (signature == "ay" && actual[0] == 'a')
        return "byte-array expected";
    std::size_t at = 0;
    while (actual[at] != '\0' && at < signature.size() && actual[at] == signature[at])
        ++at;
    if (at < signature.size() && signature[at] == 'a')
        return "array expected";
    return "type mismatch";
}

void CheckText(const std::string& text)
{
    if (!dbus_validate_utf8(text.c_str(), nullptr))
        throw ::DBus::ErrorInvalidArgs("string is not valid UTF-8");
}

} // namespace CoreData::DBus
