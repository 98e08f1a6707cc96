#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace CoreData::DBus {

// The "Changed" signals the server has sent, every item's together, numbered from
// 1 in the order sent. Right after each "Changed" its number goes out as well, by
// the announcer the control object sets: its signal "ChangedNumber". "Sequence"
// answers the number of the last one. A client that hears every "Changed" and
// every "ChangedNumber" finds a number missing, or a "ChangedNumber" without its
// "Changed", where the bus dropped a signal to it. "Changed" itself stays as
// every client knows it, one argument. The server runs on one thread.
class ChangedCount {
public:
    using Announcer = std::function<void(std::uint64_t)>;

    // Counts a "Changed" just sent and announces its number.
    static void Count()
    {
        ++sent;
        if (announcer)
            announcer(sent);
    }
    // The number of the last "Changed" sent; 0 before the first.
    static std::uint64_t Sent() { return sent; }
    // The announcer from now on (none: an empty one); returns the previous one.
    static Announcer SetAnnouncer(Announcer next) { return std::exchange(announcer, std::move(next)); }

private:
    static inline std::uint64_t sent = 0;
    static inline Announcer announcer;
};

} // namespace CoreData::DBus
