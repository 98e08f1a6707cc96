#pragma once

#include "CoreData/TimerFactory.h"
#include "CoreData/TimeFunctions.h"

#include <cstdint>
#include <memory>

namespace coredata::test {

// A hand-driven monotonic clock for tests; nothing ever sleeps.
//
// While a VirtualClock lives, CoreData::TimerFactory::Make returns timers that run
// on it instead of the main loop (the previous maker comes back when it is
// destroyed). It is also an ITimeProvider for code that reads the time itself.
// Time starts at 0 ms and moves only in Advance.
//
//   coredata::test::VirtualClock clock;
//   auto timer = CoreData::TimerFactory::Make(100, true);
//   timer->handler = [&](CoreData::ITimer&) { ++fired; };
//   clock.Advance(250);    // fires at 100 and at 200; NowMilliseconds() is 250
//
// The timers keep the contract of CoreData::ITimer exactly. Advance fires every
// timer that falls due on the way, in order of due time and, at equal times, in
// order of creation; during a handler, the clock reads that timer's due time (the
// time it fires, when it fires late after a stall). A
// timer that becomes due at the current instant while handlers run (interval <= 0,
// the real loop's "next pass") fires in a further round at the same instant, so a
// repeating timer with interval <= 0 never lets time move on: Advance then throws
// std::logic_error.
//
// A program held up (a stopped process, a handler that blocks) is played by Stall:
// time moves on, and only the timers of the world around the program (KeepRunning:
// a vehicle, a module) fire meanwhile. The program's timers that fell due fire when
// the clock is next advanced, late, at that time; as on the real loop a repeating
// one fires once and then runs a full interval from there.
//
//   clock.KeepRunning(*engineTimer);
//   clock.Stall(1500);     // the engine goes on sending; nothing of the program runs
//   ...                    // what the program reads first when it runs again
//   clock.Advance(0);      // the program's timers that fell due, at 1500 ms late
class VirtualClock : public ITimeProvider {
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void Advance(std::int64_t milliseconds);
    void Stall(std::int64_t milliseconds);
    // The timer, made on this clock, goes on firing while the program stalls.
    void KeepRunning(const CoreData::ITimer& timer);
    std::int64_t NowMilliseconds() const;
    timespec Now() override;

    // Timers made on this clock that are alive, and those of them that are enabled.
    int LiveTimers() const;
    int EnabledTimers() const;

    struct State;

private:
    // Fires the timers due up to `milliseconds` from now; while the program stalls,
    // only those that keep running.
    void Run(std::int64_t milliseconds, bool stalled);

    std::shared_ptr<State> state_;
    CoreData::TimerFactory::Maker previous_;
};

} // namespace coredata::test
