#include "CoreData/StringsFor.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace {

using Table = std::map<int, std::string>;

template <typename Kind>
struct KindTag {};

const Table& TableOf(KindTag<DataLoggingClearDataOptions>)
{
    static const Table table{
        {NO_CLEAR, "NO_CLEAR"},
        {CLEAR_SYSTEM_CURRENT, "CLEAR_SYSTEM_CURRENT"},
        {CLEAR_SYSTEM_SEASON, "CLEAR_SYSTEM_SEASON"},
        {CLEAR_DRIVER_CURRENT, "CLEAR_DRIVER_CURRENT"},
        {CLEAR_DRIVER_SEASON, "CLEAR_DRIVER_SEASON"},
    };
    return table;
}

const Table& TableOf(KindTag<TotalsPeriod>)
{
    static const Table table{
        {DAILY, "DAILY"},
        {SEASON, "SEASON"},
        {CURRENT, "CURRENT"},
    };
    return table;
}

std::string Lookup(const Table& table, int value)
{
    const auto found = table.find(value);
    if (found == table.end()) {
        std::ostringstream message;
        message << "StringsFor::Get(int): value " << value << " not in series";
        throw std::out_of_range(message.str());
    }
    return found->second;
}

} // namespace

template <typename Kind>
std::string StringsFor<Kind>::Get(int value)
{
    return Lookup(TableOf(KindTag<Kind>{}), value);
}

template class StringsFor<DataLoggingClearDataOptions>;
template class StringsFor<TotalsPeriod>;
