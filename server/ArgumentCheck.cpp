/*
 * Checks a message signature against the expected argument types before any reader touches the
 * message. Fault walks both one complete type at a time, using CompleteTypeLength. At the first
 * difference, Mismatch descends through arrays and structures to word the fault. It uses Members,
 * which splits a structure with the same length function.
 */
#include "server/ArgumentCheck.h"

namespace CoreData::DBus {

std::string ArgumentCheck::Fault(const std::vector<const char*>& expected, const std::string& actual)
{
    // Example: expected {"s", "a(ii)"} against "sa(ii)u". "s" matches, then the length at position
    // 1 is 5, so "a(ii)" matches, and "u" is never looked at. If actual runs out, the length is 0
    // and the empty type fails the comparison.
    std::string::size_type position = 0;
    for (const char* wanted : expected) {
        std::string::size_type length = CompleteTypeLength(actual, position);
        std::string given = actual.substr(position, length);
        if (given != wanted)
            return Mismatch(wanted, given);
        position += length;
    }
    return std::string();
}

std::string::size_type ArgumentCheck::CompleteTypeLength(const std::string& signature, std::string::size_type position)
{
    if (position >= signature.size())
        return 0;
    char code = signature[position];
    // An array is its 'a' plus one element type: "a{sv}" is 1 + 4 = 5.
    if (code == 'a')
        return 1 + CompleteTypeLength(signature, position + 1);
    if (code != '(' && code != '{')
        return 1;
    // A structure or dictionary entry runs to its matching close.
    int depth = 0;
    std::string::size_type end = position;
    for (; end < signature.size(); ++end) {
        char c = signature[end];
        if (c == '(' || c == '{')
            ++depth;
        else if ((c == ')' || c == '}') && --depth == 0)
            break;
    }
    // An unclosed structure runs to the end: "(ii" at 0 gives 3.
    return end < signature.size() ? end - position + 1 : signature.size() - position;
}

// Called only with two different signatures; names the first place where the
// given argument leaves the expected shape, reading it as the readers would.
std::string ArgumentCheck::Mismatch(const std::string& expected, const std::string& actual)
{
    if (expected[0] == 'a') {
        if (actual.empty() || actual[0] != 'a')
            return "array expected";
        // This is tested before the element types are compared, so "ay" against "as" reports a
        // byte array, not a type mismatch.
        if (expected == "ay")
            return "byte-array expected";
        // Both 'a's are dropped: "a(ii)" against "a(is)" compares "(ii)" with "(is)", then "i"
        // with "s", giving "type mismatch".
        return Mismatch(expected.substr(1), actual.substr(1));
    }
    if (expected[0] == '(') {
        if (actual.empty() || actual[0] != '(')
            return "structure expected";
        std::vector<std::string> wanted = Members(expected);
        std::vector<std::string> given = Members(actual);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // A missing member compares as empty, so a short structure is reported by the kind of
            // its first absent member.
            std::string member = i < given.size() ? given[i] : std::string();
            if (member != wanted[i])
                return Mismatch(wanted[i], member);
        }
        // Reached only when every expected member matched, so the given structure carries more
        // members.
        return "structure has extra members";
    }
    return "type mismatch";
}

std::vector<std::string> ArgumentCheck::Members(const std::string& structure)
{
    std::vector<std::string> members;
    // The outer brackets are dropped: "(ia{sv})" yields the members "i" and "a{sv}".
    std::string inner = structure.substr(1, structure.size() - 2);
    for (std::string::size_type position = 0; position < inner.size();) {
        std::string::size_type length = CompleteTypeLength(inner, position);
        members.push_back(inner.substr(position, length));
        position += length;
    }
    return members;
}

} // namespace CoreData::DBus
