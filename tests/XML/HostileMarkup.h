#pragma once

#include <string>

namespace coredata::test {

// count attributes "a<i>=''", i from 0, each after the separator.
inline std::string ManyAttributes(int count, const std::string& separator = " ")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += separator + "a" + std::to_string(i) + "=''";
    return text;
}

// An attribute-list declaration giving the element count attributes with a default.
inline std::string AttributeList(const std::string& element, int count)
{
    std::string text = "<!ATTLIST " + element;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + " CDATA \"d\"";
    return text + ">";
}

} // namespace coredata::test
