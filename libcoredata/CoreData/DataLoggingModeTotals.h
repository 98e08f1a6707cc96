#pragma once

#include <ctime>

namespace CoreData {

// What one function did in each control mode during a report period.
struct DataLoggingModeTotals {
    double speed_quantity = 0;
    timespec closed_loop_time_ts{0, 0};
    timespec open_loop_time_ts{0, 0};
    timespec manual_time_ts{0, 0};

    // Time spans compare normalised; doubles by value.
    bool operator==(const DataLoggingModeTotals& other) const;
    bool operator!=(const DataLoggingModeTotals& other) const { return !(*this == other); }
};

DataLoggingModeTotals operator+(const DataLoggingModeTotals& a, const DataLoggingModeTotals& b);
// A copy with every time span rounded to whole seconds.
DataLoggingModeTotals RoundedToSeconds(const DataLoggingModeTotals& totals);

} // namespace CoreData
