#pragma once

#include <functional>

namespace CoreData {

// A timer of the process's main loop that calls its handler after an interval in
// milliseconds, once or repeatedly. All timings follow the monotonic clock.
//
// Contract (every implementation, the real one and the tests' virtual clock alike):
// - A new timer is enabled; its first expiry is one interval after its creation.
// - SetEnabled(true) starts a full period of the current interval from that moment,
//   also on a timer that is already enabled: the running period is dropped. A
//   watchdog that is fed by enabling it again therefore never expires while fed.
// - SetInterval on an enabled timer restarts the period at once with the new
//   interval; on a disabled timer it only stores the interval.
// - A non-repeating timer fires once per enabled period and then disables itself
//   (before its handler runs, so the handler may enable it again).
// - A repeating timer fires once per interval; SetRepeating takes effect at the end
//   of the running period.
// - An interval <= 0 expires at once: the handler runs on the next loop pass.
// - A disabled or destroyed timer never calls its handler, even when its period had
//   all but passed. A timer may be destroyed inside its own handler.
class ITimer {
public:
    using Handler = std::function<void(ITimer&)>;

    virtual ~ITimer() = default;

    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int milliseconds) = 0;
    virtual bool IsRepeating() const = 0;
    virtual void SetRepeating(bool on) = 0;

    // Called with the timer at each expiry; empty at construction.
    Handler handler;
};

} // namespace CoreData
