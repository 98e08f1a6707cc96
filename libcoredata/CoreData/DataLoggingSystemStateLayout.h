/*
 * Pointer-to-member tables over DataLoggingSystemState: each entry reaches one member of any
 * record through .* or ->*, and the time and id entries also carry its printed label. A member
 * left out of these tables is skipped by every walk that uses them.
 */
#pragma once

#include "CoreData/DataLoggingSystemState.h"

// Member tables of the data-logging record, in record order, shared by its operations
// and its wire form so that every walk over the record visits the same members.
namespace CoreData::DataLoggingSystemStateLayout {

using State = DataLoggingSystemState;

// label is the text operator<< prints, and in every entry it matches the member's name.
struct NamedTime {
    const char* label;
    timespec State::*member;
};

struct NamedId {
    const char* label;
    int State::*member;
};

// One totals member: exactly one of the two pointers is set.
struct TotalsSlot {
    // This is null in every modes slot, so walkers test each pointer before dereferencing it.
    DataLoggingFeedbackTotals State::*feedback;
    DataLoggingModeTotals State::*modes;
};

inline constexpr NamedTime UnloadTimes[] = {
    {"delta_granular_unload_time_ts", &State::delta_granular_unload_time_ts},
    {"delta_prewet_unload_time_ts", &State::delta_prewet_unload_time_ts},
    {"delta_direct_unload_time_ts", &State::delta_direct_unload_time_ts},
    {"delta_dust_control_unload_time_ts", &State::delta_dust_control_unload_time_ts},
    {"delta_herbicide_unload_time_ts", &State::delta_herbicide_unload_time_ts},
};

inline constexpr NamedId Ids[] = {
    {"delta_granular_id", &State::delta_granular_id},
    {"delta_prewet_id", &State::delta_prewet_id},
    {"delta_direct_id", &State::delta_direct_id},
    {"delta_dust_control_id", &State::delta_dust_control_id},
    {"delta_herbicide_id", &State::delta_herbicide_id},
};

// Holds 7 feedback and 11 mode totals in declaration order. Some mode members, such as
// delta_prewet_modes, have no feedback partner, which is why a slot holds one pointer rather than
// a pair.
inline constexpr TotalsSlot Totals[] = {
    {&State::delta_granular_feedback, nullptr},
    {nullptr, &State::delta_granular_modes},
    {&State::delta_granular_prewet_feedback, nullptr},
    {nullptr, &State::delta_granular_prewet_modes},
    {nullptr, &State::delta_prewet_modes},
    {&State::delta_direct_feedback, nullptr},
    {nullptr, &State::delta_direct_modes},
    {&State::delta_dust_control_feedback, nullptr},
    {nullptr, &State::delta_dust_control_modes},
    {&State::delta_herbicide_feedback, nullptr},
    {nullptr, &State::delta_herbicide_modes},
    {&State::delta_granular_direct_feedback, nullptr},
    {nullptr, &State::delta_granular_direct_modes},
    {nullptr, &State::delta_direct_granular_modes},
    {&State::delta_granular_prewet_direct_feedback, nullptr},
    {nullptr, &State::delta_granular_prewet_direct_modes},
    {nullptr, &State::delta_direct_granular_prewet_modes},
    {nullptr, &State::delta_prewet_direct_modes},
};

} // namespace CoreData::DataLoggingSystemStateLayout
