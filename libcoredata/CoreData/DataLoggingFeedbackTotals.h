#pragma once

#include <ctime>

namespace CoreData {

// What one function accrued from its feedback counts during a report period.
struct DataLoggingFeedbackTotals {
    double feedback_quantity = 0;
    double spare = 0;
    timespec blast_time_ts{0, 0};

    // Time spans compare normalised; doubles by value.
    bool operator==(const DataLoggingFeedbackTotals& other) const;
    bool operator!=(const DataLoggingFeedbackTotals& other) const { return !(*this == other); }
};

DataLoggingFeedbackTotals operator+(const DataLoggingFeedbackTotals& a, const DataLoggingFeedbackTotals& b);
// A copy with every time span rounded to whole seconds.
DataLoggingFeedbackTotals RoundedToSeconds(const DataLoggingFeedbackTotals& totals);

} // namespace CoreData
