#pragma once

#include <dbus-c++/eventloop-integration.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <vector>

namespace CoreData::DBus {

class BusConnection;
class SocketWatch;

// The process's main loop: the bus library's dispatcher and default main loop,
// with these mends:
// - enter and leave may be used any number of times (the library's leave closes
//   the loop's wake-up pipe, so a second leave throws);
// - loop objects that their owners give up while a pass runs are freed when the
//   pass ends (the library walks its watch list while it calls back);
// - an exception raised by a handler inside the bus library's message dispatch is
//   held there and thrown out of enter once the library is back in a sound state,
//   so it reaches the caller of enter instead of stalling the loop;
// - it runs the data-store clients' own connections (BusConnection) beside the
//   library's; a connection the bus has closed (or whose socket failed) ends enter
//   with CoreData::Factory::ConnectionError once what arrived before has been
//   delivered, at every enter from then on: no message can reach the process again;
//   so does a connection of the bus library that is attached to it;
// - it keeps a "busy since" stamp that another thread may read, to tell a loop that
//   does not come back to its wait from one that waits;
// - the bus library's watches of one descriptor (a connection's socket has one that
//   reads and one that writes) are watched as one (SocketWatch), so that a connection
//   reads what arrives also while messages wait to go out.
class MainLoop : public ::DBus::BusDispatcher {
public:
    MainLoop();
    ~MainLoop() override;

    void enter() override;
    void leave() override;
    void do_iteration() override;
    void dispatch() override;

    // The bus library's watches, those of the bus library's connections (BusConnection
    // hands its own here too): each descriptor's watched as one.
    ::DBus::Watch* add_watch(::DBus::Watch::Internal* watch) override;
    void rem_watch(::DBus::Watch* watch) override;

    // Frees the watch at the end of the running pass, or at once outside a pass.
    void Discard(::DBus::DefaultWatch* watch);

    // Connections whose messages each pass delivers before it polls.
    void Attach(BusConnection& connection);
    void Detach(BusConnection& connection);
    // A connection of the bus library (the data-store server's) whose end the loop tells
    // as it tells its own connections': a pass after the bus closed it ends enter with
    // CoreData::Factory::ConnectionError (the library hands such a connection no message
    // of its end). The connection must stay until it is detached or the loop is gone.
    void Attach(::DBus::Connection& connection);
    void Detach(::DBus::Connection& connection);

    // Keeps the exception to be thrown out of enter after the current dispatch.
    // Only the first one is kept.
    void Defer(std::exception_ptr error);

    // The bus library's default dispatcher as a MainLoop, or null.
    static MainLoop* Default();

    // When the running pass left its wait: CLOCK_MONOTONIC in nanoseconds (Now); 0
    // while the loop waits and before it first ran. Readable from any thread: a stamp
    // that stays the same and old tells a pass that does not end (a call that does not
    // return, a handler that blocks), while an idle loop is never busy. The loop pays
    // one clock reading and two stores per pass.
    const std::atomic<std::int64_t>& BusySince() const { return busySince_; }
    // Stamps the pass busy from now unless it is already: every handler of the loop's
    // watches calls it as it starts.
    void Woken() noexcept
    {
        if (busySince_.load(std::memory_order_relaxed) == 0)
            busySince_.store(Now(), std::memory_order_relaxed);
    }
    // CLOCK_MONOTONIC in nanoseconds, the time of the stamp; async-signal-safe.
    static std::int64_t Now() noexcept;

private:
    void ReleaseDiscarded();
    void RethrowDeferred();

    bool running_ = false;
    int depth_ = 0;
    std::vector<::DBus::DefaultWatch*> discarded_;
    std::vector<BusConnection*> connections_;
    std::vector<::DBus::Connection*> libraryConnections_;
    std::map<int, SocketWatch*> sockets_; // by descriptor
    std::exception_ptr deferred_;
    std::atomic<std::int64_t> busySince_{0};
};

} // namespace CoreData::DBus
