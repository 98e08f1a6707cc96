/*
 * Field-by-field equality, sum and rounding for one function's feedback totals; the time span goes
 * through the timespec operators and RoundTimespecToSeconds from TimeFunctions.
 */
#include "CoreData/DataLoggingFeedbackTotals.h"

#include "CoreData/TimeFunctions.h"

namespace CoreData {

bool DataLoggingFeedbackTotals::operator==(const DataLoggingFeedbackTotals& other) const
{
    // The doubles compare exactly, so totals holding 0.1 + 0.2 and 0.3 count as different.
    return feedback_quantity == other.feedback_quantity && spare == other.spare &&
           ::operator==(blast_time_ts, other.blast_time_ts);
}

DataLoggingFeedbackTotals operator+(const DataLoggingFeedbackTotals& a, const DataLoggingFeedbackTotals& b)
{
    DataLoggingFeedbackTotals sum;
    sum.feedback_quantity = a.feedback_quantity + b.feedback_quantity;
    sum.spare = a.spare + b.spare;
    sum.blast_time_ts = a.blast_time_ts + b.blast_time_ts;
    return sum;
}

// Only blast_time_ts is rounded; feedback_quantity and spare are copied unchanged.
DataLoggingFeedbackTotals RoundedToSeconds(const DataLoggingFeedbackTotals& totals)
{
    DataLoggingFeedbackTotals rounded = totals;
    rounded.blast_time_ts = RoundTimespecToSeconds(totals.blast_time_ts);
    return rounded;
}

} // namespace CoreData
