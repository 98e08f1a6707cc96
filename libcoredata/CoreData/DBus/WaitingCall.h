#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <string>

namespace CoreData::DBus {

// The answer from the bus that the process waits for, as any thread sees it: since when
// (CLOCK_MONOTONIC in nanoseconds, MainLoop::Now) and for which call ("Write on
// GranularActual_kg_km"). BusConnection marks each of its blocking waits (Call, Finish),
// so that another thread (the control program's stop deadline) tells a program that
// waits for a data store that does not answer from one that works, and names the call.
//
// Work given to BeforeEachWait runs on the waiting thread as each wait begins, so that
// what the program holds is readable from another thread for as long as it waits (the
// control program's amounts not yet in a record). Waits within that work (a store call
// of its own) are neither marked apart nor given to it again.
//
// The programs make their calls on one thread. The marks of two threads waiting at once
// show either one's call.
class WaitingCall {
public:
    struct Seen {
        std::int64_t since = 0; // 0: none
        std::string what;
    };

    // Marks a wait for the answer to the call (null: to calls started before) from its
    // construction to its destruction, after the work of BeforeEachWait.
    class Mark {
    public:
        explicit Mark(DBusMessage* call);
        ~Mark();
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        bool m_Outer;
    };

    // The wait under way; `since` 0 when there is none. Any thread.
    static Seen Current();
    // Work run as each wait begins, on the waiting thread; empty: none. Set from that
    // thread. An exception it throws is logged and goes no further.
    static void BeforeEachWait(std::function<void()> work);
};

} // namespace CoreData::DBus
