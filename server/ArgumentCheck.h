#pragma once

#include <string>
#include <vector>

namespace CoreData::DBus {

// Compares the arguments of a call with the signatures a method expects,
// before anything is read from the message: the bus library's readers abort
// the process on a structure that is missing or of another kind, and accept
// an empty array of the wrong element type.
class ArgumentCheck {
public:
    // Empty when the leading arguments of `actual` (a message signature) are
    // exactly `expected`, one complete type each; arguments beyond them are
    // ignored. Otherwise the text of the invalid-arguments reply, worded as
    // the bus library's readers word it where they have a word for it:
    // "type mismatch" for a basic value, "array expected", "byte-array expected".
    static std::string Fault(const std::vector<const char*>& expected, const std::string& actual);

    // Length of the complete type that starts at `position`, 0 at the end.
    static std::string::size_type CompleteTypeLength(const std::string& signature, std::string::size_type position);

private:
    static std::string Mismatch(const std::string& expected, const std::string& actual);
    static std::vector<std::string> Members(const std::string& structure);
};

} // namespace CoreData::DBus
