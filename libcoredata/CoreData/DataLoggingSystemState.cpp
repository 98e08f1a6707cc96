/*
 * Implements comparison, summing, rounding and printing of the data-logging record by walking the
 * member tables of DataLoggingSystemStateLayout, so every operation visits the unload times, ids
 * and totals in one shared order. The clear flag, system time and distance lie outside the tables
 * and are handled by hand first.
 */
#include "CoreData/DataLoggingSystemState.h"

#include "CoreData/DataLoggingSystemStateLayout.h"
#include "CoreData/Enumerations.h"
#include "CoreData/StringsFor.h"
#include "CoreData/TimeFunctions.h"

#include <ostream>

namespace CoreData {

using namespace DataLoggingSystemStateLayout;

namespace {

// Stops at the first differing id. operator== and SameIdsWithoutClear share it, so both test the
// same five members.
bool SameIds(const DataLoggingSystemState& a, const DataLoggingSystemState& b)
{
    for (const auto& id : Ids)
        if (a.*id.member != b.*id.member)
            return false;
    return true;
}

} // namespace

bool DataLoggingSystemState::operator==(const DataLoggingSystemState& other) const
{
    // Called in function form with the :: prefix because an unqualified operator== inside this
    // member would find the class's own operator== and stop there, never reaching the global
    // timespec overload.
    if (delta_clear_flags != other.delta_clear_flags ||
        !::operator==(delta_system_time_ts, other.delta_system_time_ts) ||
        delta_system_distance_km != other.delta_system_distance_km)
        return false;
    for (const auto& unload : UnloadTimes)
        if (!::operator==(this->*unload.member, other.*unload.member))
            return false;
    if (!SameIds(*this, other))
        return false;
    // Each slot carries one pointer, and the null tests pick which totals type this member has.
    for (const auto& slot : Totals) {
        if (slot.feedback && this->*slot.feedback != other.*slot.feedback)
            return false;
        if (slot.modes && this->*slot.modes != other.*slot.modes)
            return false;
    }
    return true;
}

bool DataLoggingSystemState::SameIdsWithoutClear(const DataLoggingSystemState& other) const
{
    return SameIds(*this, other) && delta_clear_flags == NO_CLEAR && other.delta_clear_flags == NO_CLEAR;
}

bool DataLoggingSystemState::IsClearRequested(const std::string& scope, int period) const
{
    // The match is exact and case-sensitive, and any other scope counts as a driver. Example: a
    // flag of CLEAR_DRIVER_SEASON (4) is true only for a non-System scope with SEASON (1), and
    // DAILY always gives false.
    bool system = scope == "System";
    if (period == CURRENT)
        return delta_clear_flags == (system ? CLEAR_SYSTEM_CURRENT : CLEAR_DRIVER_CURRENT);
    if (period == SEASON)
        return delta_clear_flags == (system ? CLEAR_SYSTEM_SEASON : CLEAR_DRIVER_SEASON);
    return false;
}

DataLoggingSystemState operator+(const DataLoggingSystemState& a, const DataLoggingSystemState& b)
{
    DataLoggingSystemState sum;
    sum.delta_system_time_ts = a.delta_system_time_ts + b.delta_system_time_ts;
    for (const auto& unload : UnloadTimes)
        sum.*unload.member = a.*unload.member + b.*unload.member;
    sum.delta_system_distance_km = a.delta_system_distance_km + b.delta_system_distance_km;
    // b's ids are dropped even when they differ; SameIdsWithoutClear tells whether they match.
    for (const auto& id : Ids)
        sum.*id.member = a.*id.member;
    for (const auto& slot : Totals) {
        if (slot.feedback)
            sum.*slot.feedback = a.*slot.feedback + b.*slot.feedback;
        if (slot.modes)
            sum.*slot.modes = a.*slot.modes + b.*slot.modes;
    }
    return sum;
}

DataLoggingSystemState RoundedToSeconds(const DataLoggingSystemState& state)
{
    // Starting from a copy keeps the clear flag, distance and ids unchanged; only time spans are
    // rounded, including those inside each totals member.
    DataLoggingSystemState rounded = state;
    rounded.delta_system_time_ts = RoundTimespecToSeconds(state.delta_system_time_ts);
    for (const auto& unload : UnloadTimes)
        rounded.*unload.member = RoundTimespecToSeconds(state.*unload.member);
    for (const auto& slot : Totals) {
        if (slot.feedback)
            rounded.*slot.feedback = RoundedToSeconds(state.*slot.feedback);
        if (slot.modes)
            rounded.*slot.modes = RoundedToSeconds(state.*slot.modes);
    }
    return rounded;
}

std::ostream& operator<<(std::ostream& stream, const DataLoggingSystemState& state)
{
    // The label goes out before the lookup, which throws for a flag without a text.
    stream << "delta_clear_flags = ";
    stream << StringsFor<DataLoggingClearDataOptions>::Get(state.delta_clear_flags) << std::endl;
    stream << "delta_system_time_ts = " << state.delta_system_time_ts << std::endl;
    stream << "delta_system_distance_km = " << state.delta_system_distance_km << std::endl;
    // Unload times come first, then ids, in table order; the 18 totals members are not printed.
    for (const auto& unload : UnloadTimes)
        stream << unload.label << " = " << state.*unload.member << std::endl;
    for (const auto& id : Ids)
        stream << id.label << " = " << state.*id.member << std::endl;
    return stream;
}

} // namespace CoreData
