#pragma once

#include <functional>

namespace CoreData {

// A notification without a value and with a single handler, which its consumer
// assigns.
class Signal {
public:
    // Calls the handler if one is set.
    void Emit();

    std::function<void()> handler;
};

} // namespace CoreData
