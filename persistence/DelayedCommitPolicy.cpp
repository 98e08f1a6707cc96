/*
 * Turns a delay in whole seconds into timer milliseconds, limited to the range of int.
 */
#include "persistence/DelayedCommitPolicy.h"

#include <climits>
#include <cstdint>

namespace CoreData {
namespace Persistence {

int DelayMilliseconds(int seconds)
{
    // Multiplied in 64 bits: 3,000,000 seconds gives 3,000,000,000, which is then cut to INT_MAX.
    std::int64_t milliseconds = static_cast<std::int64_t>(seconds) * 1000;
    if (milliseconds > INT_MAX)
        return INT_MAX;
    if (milliseconds < INT_MIN)
        return INT_MIN;
    return static_cast<int>(milliseconds);
}

} // namespace Persistence
} // namespace CoreData
