#pragma once

#include <dbus-c++/eventloop-integration.h>

#include <exception>
#include <vector>

namespace CoreData::DBus {

class BusConnection;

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
//   library's.
class MainLoop : public ::DBus::BusDispatcher {
public:
    MainLoop();
    ~MainLoop() override;

    void enter() override;
    void leave() override;
    void do_iteration() override;
    void dispatch() override;

    // Frees the watch at the end of the running pass, or at once outside a pass.
    void Discard(::DBus::DefaultWatch* watch);

    // Connections whose messages each pass delivers before it polls.
    void Attach(BusConnection& connection);
    void Detach(BusConnection& connection);

    // Keeps the exception to be thrown out of enter after the current dispatch.
    // Only the first one is kept.
    void Defer(std::exception_ptr error);

    // The bus library's default dispatcher as a MainLoop, or null.
    static MainLoop* Default();

private:
    void ReleaseDiscarded();
    void RethrowDeferred();

    bool running_ = false;
    int depth_ = 0;
    std::vector<::DBus::DefaultWatch*> discarded_;
    std::vector<BusConnection*> connections_;
    std::exception_ptr deferred_;
};

} // namespace CoreData::DBus
