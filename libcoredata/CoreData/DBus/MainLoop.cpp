/*
 * Runs the process's bus loop: enter repeats do_iteration until leave, and each iteration first
 * delivers what the attached connections have queued, rethrows a held handler exception, checks
 * that every attached connection is still up, then polls through dispatch. Watches given up during
 * a pass wait in discarded_ and are deleted when the outermost pass ends, as depth_ counts, so the
 * library's walk of its watch list never meets freed memory. add_watch and rem_watch group the
 * library's watches by descriptor into one SocketWatch each.
 */
#include "CoreData/DBus/MainLoop.h"

#include "CoreData/DBus/BusConnection.h"
#include "CoreData/DBus/SocketWatch.h"
#include "CoreData/Factory.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace CoreData::DBus {

MainLoop::MainLoop() = default;

MainLoop::~MainLoop()
{
    // exchange empties connections_ before LoopGone is called, so a connection that detaches
    // itself there leaves the walked copy untouched.
    for (auto* connection : std::exchange(connections_, {}))
        connection->LoopGone();
    ReleaseDiscarded();
}

void MainLoop::Attach(BusConnection& connection)
{
    connections_.push_back(&connection);
}

void MainLoop::Detach(BusConnection& connection)
{
    connections_.erase(std::remove(connections_.begin(), connections_.end(), &connection), connections_.end());
}

void MainLoop::Attach(::DBus::Connection& connection)
{
    libraryConnections_.push_back(&connection);
}

void MainLoop::Detach(::DBus::Connection& connection)
{
    libraryConnections_.erase(std::remove(libraryConnections_.begin(), libraryConnections_.end(), &connection),
                              libraryConnections_.end());
}

MainLoop* MainLoop::Default()
{
    return dynamic_cast<MainLoop*>(::DBus::default_dispatcher);
}

std::int64_t MainLoop::Now() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void MainLoop::enter()
{
    // What is waiting from before the loop is handled before the first wait.
    Woken();
    running_ = true;
    while (running_)
        do_iteration();
}

void MainLoop::leave()
{
    running_ = false;
}

void MainLoop::do_iteration()
{
    dispatch_pending();
    // Delivery stops at a handler's exception; the rest waits for the next enter.
    for (std::size_t i = 0; i < connections_.size(); ++i)
        while (!deferred_ && i < connections_.size() && connections_[i]->DispatchOne()) {
        }
    RethrowDeferred();
    for (auto* connection : connections_)
        if (!connection->Connected())
            throw CoreData::Factory::ConnectionError("The connection to the DBus bus is lost");
    for (auto* connection : libraryConnections_)
        if (!connection->connected())
            throw CoreData::Factory::ConnectionError("The connection to the DBus bus is lost");
    // A handler that called leave during delivery skips the poll, so enter returns without waiting
    // again.
    if (running_)
        dispatch();
}

void MainLoop::dispatch()
{
    struct Pass {
        MainLoop& loop;
        // Passes may nest; only when the count returns to 0 are discarded watches freed, also when
        // the library's dispatch throws.
        explicit Pass(MainLoop& l) : loop(l) { ++loop.depth_; }
        ~Pass()
        {
            if (--loop.depth_ == 0)
                loop.ReleaseDiscarded();
        }
    } pass(*this);
    // The pass waits; its handlers stamp it busy again as they start.
    busySince_.store(0, std::memory_order_relaxed);
    DefaultMainLoop::dispatch();
}

::DBus::Watch* MainLoop::add_watch(::DBus::Watch::Internal* watch)
{
    const int descriptor = dbus_watch_get_unix_fd(reinterpret_cast<DBusWatch*>(watch));
    SocketWatch*& socket = sockets_[descriptor];
    // The first watch of a descriptor creates its SocketWatch; a later one of the same socket,
    // such as the writing one, joins it.
    if (!socket)
        socket = new SocketWatch(descriptor, *this);
    return socket->Add(watch);
}

void MainLoop::rem_watch(::DBus::Watch* watch)
{
    auto* member = dynamic_cast<SocketWatch::Member*>(watch);
    if (!member)
        return;
    SocketWatch* socket = member->Socket();
    if (!socket) {
        delete member;
        return;
    }
    if (!socket->Remove(member))
        return;
    auto it = sockets_.find(socket->descriptor());
    // The entry is erased only if it still names this socket, so a newer SocketWatch of the same
    // descriptor stays mapped.
    if (it != sockets_.end() && it->second == socket)
        sockets_.erase(it);
    Discard(socket);
}

void MainLoop::Discard(::DBus::DefaultWatch* watch)
{
    watch->enabled(false);
    // Inside a pass the library may still hold the watch in its list, so deletion waits for
    // ReleaseDiscarded; disabling it first keeps it from firing meanwhile.
    if (depth_ > 0)
        discarded_.push_back(watch);
    else
        delete watch;
}

void MainLoop::ReleaseDiscarded()
{
    std::vector<::DBus::DefaultWatch*> doomed;
    // Swapping into a local lets a destructor that discards another watch append to discarded_
    // without disturbing this walk.
    doomed.swap(discarded_);
    for (auto* watch : doomed)
        delete watch;
}

void MainLoop::Defer(std::exception_ptr error)
{
    if (!deferred_)
        deferred_ = std::move(error);
}

void MainLoop::RethrowDeferred()
{
    // deferred_ is cleared before the throw, so the next enter starts with nothing held.
    if (deferred_)
        std::rethrow_exception(std::exchange(deferred_, nullptr));
}

} // namespace CoreData::DBus
