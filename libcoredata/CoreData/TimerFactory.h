#pragma once

#include "CoreData/ITimer.h"

#include <functional>
#include <memory>

namespace CoreData {

// Where every timer of the system comes from. By default it makes
// CoreData::DBus::Timer objects in the loop of the bus library's default dispatcher;
// a test installs another maker (tests/support/VirtualClock.h) to run time by hand.
//
//   auto timer = CoreData::TimerFactory::Make(100, true);
//   timer->handler = [](CoreData::ITimer&) { ... };
class TimerFactory {
public:
    using Maker = std::function<std::shared_ptr<ITimer>(int intervalMilliseconds, bool repeat)>;

    // A new enabled timer whose first expiry is one interval from now.
    static std::shared_ptr<ITimer> Make(int intervalMilliseconds, bool repeat);

    // Replaces the maker and returns the previous one; an empty maker restores the
    // real timers.
    static Maker SetMaker(Maker maker);
};

} // namespace CoreData
