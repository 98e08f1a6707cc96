/*
 * Prints a timestamped counter sample as its value, seconds and nanoseconds, followed by a
 * trailing space.
 */
#include "Control/model/SampleOutput.h"

namespace CoreData {

std::ostream& operator<<(std::ostream& stream, const Timestamped<int>& sample)
{
    return stream << "Value: " << sample.value << " tv_sec: " << sample.stamp.tv_sec << " tv_nsec: " << sample.stamp.tv_nsec
                  << ' ';
}

} // namespace CoreData
