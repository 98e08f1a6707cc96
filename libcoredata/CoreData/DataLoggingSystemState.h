#pragma once

#include "CoreData/DataLoggingFeedbackTotals.h"
#include "CoreData/DataLoggingModeTotals.h"

#include <ctime>
#include <iosfwd>
#include <string>

namespace CoreData {

// One data-logging report: what the vehicle and its spreading functions did since the
// previous report. A fixed set of numbers with no heap-held parts.
struct DataLoggingSystemState {
    int delta_clear_flags = 0; // a DataLoggingClearDataOptions value
    timespec delta_system_time_ts{0, 0};
    double delta_system_distance_km = 0;
    timespec delta_granular_unload_time_ts{0, 0};
    timespec delta_prewet_unload_time_ts{0, 0};
    timespec delta_direct_unload_time_ts{0, 0};
    timespec delta_dust_control_unload_time_ts{0, 0};
    timespec delta_herbicide_unload_time_ts{0, 0};
    int delta_granular_id = -1;
    int delta_prewet_id = -1;
    int delta_direct_id = -1;
    int delta_dust_control_id = -1;
    int delta_herbicide_id = -1;
    DataLoggingFeedbackTotals delta_granular_feedback;
    DataLoggingModeTotals delta_granular_modes;
    DataLoggingFeedbackTotals delta_granular_prewet_feedback;
    DataLoggingModeTotals delta_granular_prewet_modes;
    DataLoggingModeTotals delta_prewet_modes;
    DataLoggingFeedbackTotals delta_direct_feedback;
    DataLoggingModeTotals delta_direct_modes;
    DataLoggingFeedbackTotals delta_dust_control_feedback;
    DataLoggingModeTotals delta_dust_control_modes;
    DataLoggingFeedbackTotals delta_herbicide_feedback;
    DataLoggingModeTotals delta_herbicide_modes;
    DataLoggingFeedbackTotals delta_granular_direct_feedback;
    DataLoggingModeTotals delta_granular_direct_modes;
    DataLoggingModeTotals delta_direct_granular_modes;
    DataLoggingFeedbackTotals delta_granular_prewet_direct_feedback;
    DataLoggingModeTotals delta_granular_prewet_direct_modes;
    DataLoggingModeTotals delta_direct_granular_prewet_modes;
    DataLoggingModeTotals delta_prewet_direct_modes;

    // Every member; time spans compare normalised, doubles by value (a NaN never equals).
    bool operator==(const DataLoggingSystemState& other) const;
    bool operator!=(const DataLoggingSystemState& other) const { return !(*this == other); }

    // The five ids pairwise equal and neither record asks for a clear.
    bool SameIdsWithoutClear(const DataLoggingSystemState& other) const;

    // Whether the clear flag asks to clear the totals of this scope ("System" or a
    // driver) and TotalsPeriod (current or season).
    bool IsClearRequested(const std::string& scope, int period) const;
};

// Sums of the time spans, distances and totals; the ids come from a, the clear flag is 0.
DataLoggingSystemState operator+(const DataLoggingSystemState& a, const DataLoggingSystemState& b);

// A copy with every time span rounded to whole seconds.
DataLoggingSystemState RoundedToSeconds(const DataLoggingSystemState& state);

// The thirteen header members, one line each. Throws std::out_of_range, after the first
// label, when the clear flag has no text.
std::ostream& operator<<(std::ostream& stream, const DataLoggingSystemState& state);

} // namespace CoreData
