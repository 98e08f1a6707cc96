#pragma once

#include <dbus-c++/dispatcher.h>
#include <dbus-c++/eventloop.h>
#include <dbus/dbus.h>

#include <cstdint>
#include <vector>

namespace CoreData::DBus {

class MainLoop;

// The bus library's watches of one descriptor, watched by the main loop as one.
//
// The library makes two watches for a connection's socket, one that reads and one that
// writes. The library's default loop hands what a descriptor is ready for to the first
// of its watches on that descriptor only: a reading watch behind a writing one never
// learns that messages arrived while others wait to go out. The connection would then
// read nothing until every message waiting had gone (a data store answering a client
// that does not read would take no call of any other client meanwhile), and its loop
// would poll without pause all that time. A SocketWatch polls for what its enabled
// watches wait for and hands each of them what concerns it.
class SocketWatch : public ::DBus::DefaultWatch {
public:
    // One of the library's watches, as the loop gives it back to the library.
    class Member : public ::DBus::Watch {
    public:
        Member(::DBus::Watch::Internal* watch, SocketWatch* socket);
        void toggle() override;
        // Null once the socket's watch has gone with its loop.
        SocketWatch* Socket() const { return socket_; }

    private:
        friend class SocketWatch;
        SocketWatch* socket_;
    };

    SocketWatch(int descriptor, MainLoop& loop);
    ~SocketWatch() override;
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // The library's watch `watch` (of this descriptor) as a member of this one.
    Member* Add(::DBus::Watch::Internal* watch);
    // Frees the member; true when no member is left.
    bool Remove(Member* member);

private:
    struct Slot;
    struct Entry {
        std::uint64_t id;
        DBusWatch* watch;
        Member* member;
    };

    // What the loop polls for: what the enabled members wait for.
    void Update();
    void Ready();

    MainLoop& loop_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 0;
};

} // namespace CoreData::DBus
