#pragma once

#include <dbus-c++/eventloop.h>

#include <functional>

namespace CoreData::DBus {

// A readability watch on a descriptor, registered in a DefaultMainLoop; the one
// building block of timers and watches. Destroying it, also from inside its own
// callback, stops the callbacks at once; the loop object is freed when the loop's
// current pass ends (in a MainLoop) or stays registered and disabled (in any other
// loop). When the loop goes first, the watch simply becomes inert.
class LoopWatch {
public:
    // closeDescriptor: the descriptor is closed with the loop object.
    LoopWatch(::DBus::DefaultMainLoop& loop, int descriptor, bool closeDescriptor, std::function<void()> ready);
    ~LoopWatch();
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    void SetEnabled(bool on);
    bool IsEnabled() const;
    // The descriptor, or -1 once the loop has gone (and closed it, if it was to).
    int Descriptor() const;

private:
    class Entry;
    friend class Entry;
    Entry* entry_;
};

} // namespace CoreData::DBus
