#pragma once

#include <ctime>

namespace CoreData {

// A value together with the moment it was taken. The stamp is whatever its producer
// set; nothing here sets or checks it.
template <typename T>
struct Timestamped {
    T value{};
    timespec stamp{0, 0};

    // Member by member; the stamps are compared as written, not normalised.
    bool operator==(const Timestamped& other) const
    {
        return value == other.value && stamp.tv_sec == other.stamp.tv_sec && stamp.tv_nsec == other.stamp.tv_nsec;
    }
    bool operator!=(const Timestamped& other) const { return !(*this == other); }
};

} // namespace CoreData
