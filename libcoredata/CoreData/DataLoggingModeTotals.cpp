/*
 * Field-by-field equality, sum and rounding for the speed totals of one period; the three time
 * spans go through the timespec operators and RoundTimespecToSeconds from TimeFunctions.
 */
#include "CoreData/DataLoggingModeTotals.h"

#include "CoreData/TimeFunctions.h"

namespace CoreData {

bool DataLoggingModeTotals::operator==(const DataLoggingModeTotals& other) const
{
    // Equal only when all four fields match; speed_quantity is compared exactly, so a sum of 0.1 +
    // 0.2 does not equal 0.3.
    return speed_quantity == other.speed_quantity && ::operator==(closed_loop_time_ts, other.closed_loop_time_ts) &&
           ::operator==(open_loop_time_ts, other.open_loop_time_ts) &&
           ::operator==(manual_time_ts, other.manual_time_ts);
}

DataLoggingModeTotals operator+(const DataLoggingModeTotals& a, const DataLoggingModeTotals& b)
{
    DataLoggingModeTotals sum;
    sum.speed_quantity = a.speed_quantity + b.speed_quantity;
    sum.closed_loop_time_ts = a.closed_loop_time_ts + b.closed_loop_time_ts;
    sum.open_loop_time_ts = a.open_loop_time_ts + b.open_loop_time_ts;
    sum.manual_time_ts = a.manual_time_ts + b.manual_time_ts;
    return sum;
}

// The three spans are rounded one by one, and speed_quantity is copied unchanged.
DataLoggingModeTotals RoundedToSeconds(const DataLoggingModeTotals& totals)
{
    DataLoggingModeTotals rounded = totals;
    rounded.closed_loop_time_ts = RoundTimespecToSeconds(totals.closed_loop_time_ts);
    rounded.open_loop_time_ts = RoundTimespecToSeconds(totals.open_loop_time_ts);
    rounded.manual_time_ts = RoundTimespecToSeconds(totals.manual_time_ts);
    return rounded;
}

} // namespace CoreData
