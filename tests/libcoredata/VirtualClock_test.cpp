/*
 * Tests VirtualClock, which makes TimerFactory::Make return timers driven by simulated
 * milliseconds while the clock is alive. Advance moves time forward and fires due handlers in
 * order of due time, then creation, and NowMilliseconds reads each timer's due time inside its
 * handler. A table of cases checks the ITimer contract for enable, interval and repeat by applying
 * steps at chosen times. Other tests cover handlers that destroy or create timers, stalls in which
 * only KeepRunning timers fire on time, the error raised by a repeating zero interval, and what
 * happens to timers and the factory after the clock is gone.
 */
#include "support/VirtualClock.h"

#include "CoreData/TimerFactory.h"

#include <dbus-c++/dispatcher.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::VirtualClock;
using CoreData::ITimer;
using CoreData::TimerFactory;

// `at` is an absolute time in simulated milliseconds at which `action` is applied to the timer.
struct Step {
    std::int64_t at;
    std::function<void(ITimer&)> action;
};

// `interval` and `repeat` are passed to Make. `runUntil` is the final absolute time. `fires` lists
// the expected time of each handler call, and `enabledAtEnd` is the expected IsEnabled result.
struct Case {
    const char* name;
    int interval;
    bool repeat;
    std::vector<Step> steps;
    std::int64_t runUntil;
    std::vector<std::int64_t> fires;
    bool enabledAtEnd;
};

const auto Off = [](ITimer& t) { t.SetEnabled(false); };
const auto On = [](ITimer& t) { t.SetEnabled(true); };
std::function<void(ITimer&)> Interval(int ms) { return [ms](ITimer& t) { t.SetInterval(ms); }; }
std::function<void(ITimer&)> Repeating(bool on) { return [on](ITimer& t) { t.SetRepeating(on); }; }

TEST(VirtualClock, KeepsTheTimerContract)
{
    // Worked rows: turning the timer off and on at 70 restarts the period, giving fires at 170,
    // 270 and 370. A new interval of 50 set at 70 gives 120, 170 and 220. An interval set while
    // disabled is only stored, so enabling at 50 gives 80 and 110. SetRepeating(false) at 150
    // still lets the period that ends at 200 fire.
    const Case cases[] = {
        {"repeating fires every interval", 100, true, {}, 350, {100, 200, 300}, true},
        {"one-shot fires once and disables itself", 100, false, {}, 1000, {100}, false},
        {"enabling again starts a new period", 100, true, {{70, Off}, {70, On}}, 400, {170, 270, 370}, true},
        {"SetInterval restarts the period", 100, true, {{70, Interval(50)}}, 230, {120, 170, 220}, true},
        {"SetInterval on a disabled timer only stores it", 100, true, {{10, Off}, {20, Interval(30)}, {50, On}}, 120,
         {80, 110}, true},
        {"SetRepeating(false) lets the period run out", 100, true, {{150, Repeating(false)}}, 500, {100, 200}, false},
        {"SetRepeating(true) turns a one-shot into a repeating timer", 100, false, {{50, Repeating(true)}}, 350,
         {100, 200, 300}, true},
        {"disabled just before its expiry never fires", 100, false, {{99, Off}}, 500, {}, false},
        {"a one-shot enabled again after it fired runs a new period", 100, false, {{150, On}}, 400, {100, 250}, false},
        {"zero interval fires at once", 0, false, {}, 0, {0}, false},
        {"negative interval fires at once", -5, false, {}, 10, {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        auto timer = TimerFactory::Make(c.interval, c.repeat);
        std::vector<std::int64_t> fires;
        // Records the clock inside the handler, which reads the timer's due time rather than the
        // time Advance was asked to reach.
        timer->handler = [&](ITimer&) { fires.push_back(clock.NowMilliseconds()); };
        for (const auto& step : c.steps) {
            // Advance takes a relative amount, so subtracting the current time turns absolute step
            // times into deltas. Two steps at the same time give Advance(0).
            clock.Advance(step.at - clock.NowMilliseconds());
            step.action(*timer);
        }
        clock.Advance(c.runUntil - clock.NowMilliseconds());
        EXPECT_EQ(fires, c.fires);
        EXPECT_EQ(timer->IsEnabled(), c.enabledAtEnd);
        // The clock must finish exactly at runUntil even when the last fire came earlier.
        EXPECT_EQ(clock.NowMilliseconds(), c.runUntil);
    }
}

// first and second are due together at 20 and fire in creation order. late was created first but
// fires last because it is due at 30.
TEST(VirtualClock, FiresInOrderOfDueTimeThenCreation)
{
    VirtualClock clock;
    std::vector<std::string> order;
    auto late = TimerFactory::Make(30, false);
    auto first = TimerFactory::Make(20, false);
    auto second = TimerFactory::Make(20, false);
    late->handler = [&](ITimer&) { order.push_back("late@" + std::to_string(clock.NowMilliseconds())); };
    first->handler = [&](ITimer&) { order.push_back("first@" + std::to_string(clock.NowMilliseconds())); };
    second->handler = [&](ITimer&) { order.push_back("second@" + std::to_string(clock.NowMilliseconds())); };
    clock.Advance(100);
    EXPECT_EQ(order, (std::vector<std::string>{"first@20", "second@20", "late@30"}));
}

// Both repeating timers are due at 10. self's handler destroys both, so victim never fires. The
// zero-interval one-shot it creates fires in the same instant. At the end one timer remains alive,
// and it is disabled because a one-shot disables itself once it has fired.
TEST(VirtualClock, HandlersMayDestroyAndCreateTimers)
{
    VirtualClock clock;
    std::vector<std::string> events;
    std::shared_ptr<ITimer> self = TimerFactory::Make(10, true);
    std::shared_ptr<ITimer> victim = TimerFactory::Make(10, true);
    std::shared_ptr<ITimer> spawned;
    self->handler = [&](ITimer&) {
        events.push_back("self");
        self.reset();   // destroys the running timer
        victim.reset(); // and one due at the same instant
        spawned = TimerFactory::Make(0, false);
        spawned->handler = [&](ITimer&) { events.push_back("spawned@" + std::to_string(clock.NowMilliseconds())); };
    };
    victim->handler = [&](ITimer&) { events.push_back("victim"); };
    clock.Advance(50);
    EXPECT_EQ(events, (std::vector<std::string>{"self", "spawned@10"}));
    EXPECT_EQ(clock.LiveTimers(), 1);
    EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST(VirtualClock, HandlerSeesItsDueTimeAndMayReEnable)
{
    VirtualClock clock;
    auto timer = TimerFactory::Make(40, false);
    std::vector<std::int64_t> fires;
    // A one-shot is already disabled inside its handler. Re-enabling it starts a new 40 ms period
    // from the due time, giving 40, 80 and 120. Once Advance has carried the clock to 1000 ms, Now
    // reports 1 s 0 ns.
    timer->handler = [&](ITimer& t) {
        fires.push_back(clock.NowMilliseconds());
        EXPECT_FALSE(t.IsEnabled());
        if (fires.size() < 3)
            t.SetEnabled(true);
    };
    clock.Advance(1000);
    EXPECT_EQ(fires, (std::vector<std::int64_t>{40, 80, 120}));
    timespec now = clock.Now();
    EXPECT_EQ(now.tv_sec, 1);
    EXPECT_EQ(now.tv_nsec, 0);
}

// While the program stalls only the world's timers fire; the program's fire once,
// late, when the clock moves again, and a repeating one then runs a full interval on,
// as on the real loop.
TEST(VirtualClock, AStalledProgramsTimersFireLateOnceTheWorldsOnTime)
{
    // Trace: Advance(150) fires program and then world at 100. Stall(300) runs from 150 to 450 and
    // fires only world, at 200, 300 and 400. Advance(150) then fires the held program and one-shot
    // at 450, after which program's next period ends at 550 and world keeps firing at 500 and 600.
    VirtualClock clock;
    auto program = TimerFactory::Make(100, true);
    auto oneShot = TimerFactory::Make(250, false);
    auto world = TimerFactory::Make(100, true);
    clock.KeepRunning(*world);
    std::vector<std::string> events;
    program->handler = [&](ITimer&) { events.push_back("program@" + std::to_string(clock.NowMilliseconds())); };
    oneShot->handler = [&](ITimer&) { events.push_back("one-shot@" + std::to_string(clock.NowMilliseconds())); };
    world->handler = [&](ITimer&) { events.push_back("world@" + std::to_string(clock.NowMilliseconds())); };
    clock.Advance(150);
    clock.Stall(300);
    events.push_back("runs again");
    clock.Advance(150);
    EXPECT_EQ(events, (std::vector<std::string>{"program@100", "world@100", "world@200", "world@300", "world@400",
                                                "runs again", "program@450", "one-shot@450", "world@500",
                                                "program@550", "world@600"}));
    // KeepRunning on the first clock is expected to reject, with std::logic_error, a timer made
    // while a second clock is alive.
    VirtualClock other;
    auto foreign = TimerFactory::Make(10, false);
    EXPECT_THROW(clock.KeepRunning(*foreign), std::logic_error);
}

// A repeating timer with a zero interval is due again at the same instant after every fire.
// Advance is expected to throw std::logic_error after firing it more than once.
TEST(VirtualClock, RepeatingZeroIntervalCannotLetTimeMoveOn)
{
    VirtualClock clock;
    auto timer = TimerFactory::Make(0, true);
    int fires = 0;
    timer->handler = [&](ITimer&) { ++fires; };
    EXPECT_THROW(clock.Advance(10), std::logic_error);
    EXPECT_GT(fires, 1);
}

TEST(VirtualClock, RestoresTheRealTimersWhenGone)
{
    // No default dispatcher may be set here, so a Make that succeeds can only come from the
    // virtual clock.
    ASSERT_EQ(::DBus::default_dispatcher, nullptr);
    {
        VirtualClock clock;
        EXPECT_NO_THROW(TimerFactory::Make(10, true));
    }
    // The real timers need a main loop, and there is none.
    EXPECT_THROW(TimerFactory::Make(10, true), std::runtime_error);
}

// Calls on a timer that outlives its clock must not throw. The timer keeps its state, so it still
// reports itself enabled.
TEST(VirtualClock, TimersOutlivingTheClockAreInert)
{
    std::shared_ptr<ITimer> timer;
    {
        VirtualClock clock;
        timer = TimerFactory::Make(10, true);
    }
    timer->SetInterval(5);
    EXPECT_TRUE(timer->IsEnabled());
}

} // namespace
