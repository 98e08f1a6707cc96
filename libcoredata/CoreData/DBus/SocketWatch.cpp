/*
 * Merges the bus library's watches on one descriptor into a single loop watch. Add makes each
 * library watch a Member, stores that Member as the watch's data, and recomputes what the loop
 * polls for. A Member's toggle and Remove recompute it too, so the loop polls for all that the
 * enabled watches want and is disabled when none wants anything. When the descriptor is ready,
 * Ready gives each enabled watch that is still present the part of the poll result it asked for.
 */
#include "CoreData/DBus/SocketWatch.h"

#include "CoreData/DBus/MainLoop.h"

#include <algorithm>
#include <poll.h>
#include <utility>

namespace CoreData::DBus {

namespace {

// The bus library's watch behind the loop's handle of it (the library hands its own
// watch under that name).
DBusWatch* Raw(::DBus::Watch::Internal* watch)
{
    return reinterpret_cast<DBusWatch*>(watch);
}

} // namespace

SocketWatch::Member::Member(::DBus::Watch::Internal* watch, SocketWatch* socket) : ::DBus::Watch(watch), socket_(socket)
{
}

void SocketWatch::Member::toggle()
{
    if (socket_)
        socket_->Update();
}

struct SocketWatch::Slot : ::DBus::Callback_Base<void, ::DBus::DefaultWatch&> {
    void call(::DBus::DefaultWatch& watch) const override { static_cast<SocketWatch&>(watch).Ready(); }
};

SocketWatch::SocketWatch(int descriptor, MainLoop& loop) : DefaultWatch(descriptor, 0, &loop), loop_(loop)
{
    // Starts disabled with no events; the first Add sets the flags from the watch it brings.
    enabled(false);
    ready = new Slot;
}

SocketWatch::~SocketWatch()
{
    // Members can outlive this watch; clearing their back pointer makes a later toggle do nothing.
    for (const Entry& entry : entries_)
        entry.member->socket_ = nullptr;
}

SocketWatch::Member* SocketWatch::Add(::DBus::Watch::Internal* watch)
{
    auto* member = new Member(watch, this);
    // No free function is given, so the library frees nothing here; Remove deletes the member.
    dbus_watch_set_data(Raw(watch), static_cast<::DBus::Watch*>(member), nullptr);
    entries_.push_back(Entry{nextId_++, Raw(watch), member});
    Update();
    return member;
}

bool SocketWatch::Remove(Member* member)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [member](const Entry& entry) { return entry.member == member; }),
                   entries_.end());
    delete member;
    Update();
    return entries_.empty();
}

void SocketWatch::Update()
{
    int events = 0;
    for (const Entry& entry : entries_) {
        if (!dbus_watch_get_enabled(entry.watch))
            continue;
        const unsigned int wants = dbus_watch_get_flags(entry.watch);
        // E.g. one enabled reading watch and one enabled writing watch give POLLIN|POLLOUT; a
        // disabled one adds nothing.
        events |= ((wants & DBUS_WATCH_READABLE) ? POLLIN : 0) | ((wants & DBUS_WATCH_WRITABLE) ? POLLOUT : 0);
    }
    flags(events);
    enabled(events != 0);
}

void SocketWatch::Ready()
{
    loop_.Woken();
    // Read once, so every watch in the pass is judged by the same poll result.
    const int state = this->state();
    // A watch handled may remove or add watches, this one's too: each is looked up again
    // before it is handled.
    std::vector<std::pair<std::uint64_t, DBusWatch*>> now;
    for (const Entry& entry : entries_)
        now.emplace_back(entry.id, entry.watch);
    for (const auto& [id, watch] : now) {
        const bool present = std::any_of(entries_.begin(), entries_.end(), [id = id](const Entry& entry) { return entry.id == id; });
        if (!present || !dbus_watch_get_enabled(watch))
            continue;
        const unsigned int wants = dbus_watch_get_flags(watch);
        unsigned int happened = 0;
        if ((wants & DBUS_WATCH_READABLE) && (state & POLLIN))
            happened |= DBUS_WATCH_READABLE;
        if ((wants & DBUS_WATCH_WRITABLE) && (state & POLLOUT))
            happened |= DBUS_WATCH_WRITABLE;
        // Hangup and error go to every enabled watch, whatever it asked for.
        if (state & POLLHUP)
            happened |= DBUS_WATCH_HANGUP;
        if (state & POLLERR)
            happened |= DBUS_WATCH_ERROR;
        if (happened != 0)
            dbus_watch_handle(watch, happened);
    }
}

} // namespace CoreData::DBus
