/*
 * Defines the stored text of six of the header's value types and instantiates their converters
 * explicitly, so other units, which see only the header's extern declarations, link against these
 * definitions. Each ToText is read back by the FromText beside it. The time-stamped number and the
 * file command lose everything but their value and file name on the way.
 */
#include "persistence/ValueConverter.h"

#include <boost/lexical_cast.hpp>

namespace CoreData {
namespace Persistence {

template <>
std::string ValueConverter<bool>::ToText(const bool& value) const
{
    // lexical_cast<bool> accepts exactly "1" and "0", so this form reads back; any other text,
    // such as "true", throws boost::bad_lexical_cast.
    return value ? "1" : "0";
}

template <>
bool ValueConverter<bool>::FromText(const std::string& text) const
{
    return boost::lexical_cast<bool>(text);
}

template <>
std::string ValueConverter<int>::ToText(const int& value) const
{
    return std::to_string(value);
}

template <>
int ValueConverter<int>::FromText(const std::string& text) const
{
    // The whole text must be an int in range: "", "12x" or "99999999999" throw
    // boost::bad_lexical_cast.
    return boost::lexical_cast<int>(text);
}

template <>
std::string ValueConverter<double>::ToText(const double& value) const
{
    // lexical_cast writes enough digits for FromText to read back the same double.
    return boost::lexical_cast<std::string>(value);
}

template <>
double ValueConverter<double>::FromText(const std::string& text) const
{
    return boost::lexical_cast<double>(text);
}

template <>
std::string ValueConverter<std::string>::ToText(const std::string& value) const
{
    return value;
}

template <>
std::string ValueConverter<std::string>::FromText(const std::string& text) const
{
    return text;
}

template <>
std::string ValueConverter<Timestamped<int>>::ToText(const Timestamped<int>& value) const
{
    return std::to_string(value.value);
}

template <>
Timestamped<int> ValueConverter<Timestamped<int>>::FromText(const std::string& text) const
{
    // Only the value is set; every other member keeps its default, so a stamp that was written is
    // not recovered.
    Timestamped<int> value;
    value.value = boost::lexical_cast<int>(text);
    return value;
}

template <>
std::string ValueConverter<FileCommand>::ToText(const FileCommand& value) const
{
    return value.Filename;
}

template <>
FileCommand ValueConverter<FileCommand>::FromText(const std::string& text) const
{
    FileCommand command;
    // Every command read back gets TransferType 1, whatever it was when written, because ToText
    // keeps only the file name.
    command.TransferType = 1;
    command.Filename = text;
    return command;
}

// These explicit instantiations match the header's extern declarations for the same six types.
template class ValueConverter<bool>;
template class ValueConverter<int>;
template class ValueConverter<double>;
template class ValueConverter<std::string>;
template class ValueConverter<Timestamped<int>>;
template class ValueConverter<FileCommand>;

} // namespace Persistence
} // namespace CoreData
