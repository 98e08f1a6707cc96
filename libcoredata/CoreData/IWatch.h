#pragma once

#include <functional>

namespace CoreData {

// Calls its handler whenever a file descriptor is readable, from the process's
// main loop. The descriptor belongs to the user and is never closed by the watch.
// A new watch is enabled; a disabled or destroyed watch never calls back. A watch
// may be destroyed inside its own handler.
class IWatch {
public:
    using Handler = std::function<void(IWatch&)>;

    virtual ~IWatch() = default;

    virtual void SetEnabled(bool on) = 0;

    // Called with the watch when the descriptor is readable; empty at construction.
    Handler handler;
};

} // namespace CoreData
