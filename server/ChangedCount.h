#pragma once

#include <cstdint>

namespace CoreData::DBus {

// The "Changed" signals the server has sent, every item's together. Each carries
// its number (from 1, in the order sent) after its value, and "Sequence" answers
// the number of the last one: a client that hears every "Changed" and finds a
// number missing knows that the bus dropped a signal to it. The server runs on
// one thread.
class ChangedCount {
public:
    // The number of the "Changed" about to be sent.
    static std::uint64_t Next() { return ++sent; }
    // The number of the last "Changed" sent; 0 before the first.
    static std::uint64_t Sent() { return sent; }

private:
    static inline std::uint64_t sent = 0;
};

} // namespace CoreData::DBus
