#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/Timer.h"
#include "CoreData/DBus/Watch.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// The real timers and watches in the real main loop. Nothing here measures how
// late the loop is: timers of a monotonic clock never fire early, so every check
// is a lower bound, an order or a count that no load can change.
namespace {

using CoreData::ITimer;
using CoreData::IWatch;
using CoreData::DBus::MainLoop;

double NowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

class RealLoop : public ::testing::Test {
protected:
    void SetUp() override { ::DBus::default_dispatcher = &loop; }
    void TearDown() override { ::DBus::default_dispatcher = nullptr; }

    // Runs the loop until a handler calls Leave(); a stuck test fails instead of hanging.
    void Run()
    {
        auto guard = CoreData::TimerFactory::Make(20000, false);
        guard->handler = [this](ITimer&) {
            ADD_FAILURE() << "the loop did not finish";
            loop.leave();
        };
        loop.enter();
    }
    void Leave() { loop.leave(); }

    MainLoop loop;
};

TEST(TimerWithoutLoop, NeedsADefaultMainLoop)
{
    ::DBus::default_dispatcher = nullptr;
    try {
        CoreData::DBus::Timer timer(10, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot use a CoreData::DBus::Timer with a DBus dispatcher that is not derived from DBus::DefaultMainLoop.");
    }
    try {
        CoreData::DBus::Watch::Create(0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot use a CoreData::DBus::Watch with a DBus dispatcher that is not derived from DBus::DefaultMainLoop.");
    }
}

TEST_F(RealLoop, RepeatingTimerKeepsItsPeriod)
{
    double start = NowMs(); // before the timer: the thread may be held up in between
    auto timer = CoreData::TimerFactory::Make(15, true);
    EXPECT_TRUE(timer->IsEnabled());
    EXPECT_EQ(timer->Interval(), 15);
    EXPECT_TRUE(timer->IsRepeating());
    std::vector<double> fires;
    timer->handler = [&](ITimer&) {
        fires.push_back(NowMs() - start);
        if (fires.size() == 4)
            Leave();
    };
    Run();
    ASSERT_EQ(fires.size(), 4u);
    for (size_t i = 0; i < fires.size(); ++i)
        EXPECT_GE(fires[i], 15.0 * (i + 1) - 0.5) << "expiry " << i;
    EXPECT_TRUE(timer->IsEnabled());
}

TEST_F(RealLoop, OneShotFiresOnceAndDisablesItself)
{
    auto oneShot = CoreData::TimerFactory::Make(5, false);
    auto silent = CoreData::TimerFactory::Make(5, false); // no handler: expiring does nothing
    int fires = 0;
    oneShot->handler = [&](ITimer& t) {
        ++fires;
        EXPECT_FALSE(t.IsEnabled());
    };
    // The pacer is due long after the one-shot, so both are seen by its last pass.
    auto pacer = CoreData::TimerFactory::Make(10, true);
    int passes = 0;
    pacer->handler = [&](ITimer&) {
        if (++passes == 5)
            Leave();
    };
    Run();
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(oneShot->IsEnabled());
    EXPECT_FALSE(silent->IsEnabled());
}

// At 20 ms, a 40 ms timer is restarted in one of three ways; its first expiry
// must then come a full (new) interval later, not at 40 ms.
TEST_F(RealLoop, RestartingStartsANewPeriod)
{
    struct Case {
        const char* name;
        std::function<void(ITimer&)> restart;
        double period;
    } cases[] = {
        {"disable and enable", [](ITimer& t) { t.SetEnabled(false); t.SetEnabled(true); }, 40},
        {"SetInterval while enabled", [](ITimer& t) { t.SetInterval(50); }, 50},
        {"SetInterval while disabled, then enable", [](ITimer& t) { t.SetEnabled(false); t.SetInterval(45); EXPECT_FALSE(t.IsEnabled()); t.SetEnabled(true); }, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The restarter first: due before the timer however long the thread is held up
        // between the two.
        auto restarter = CoreData::TimerFactory::Make(20, false);
        auto timer = CoreData::TimerFactory::Make(40, false);
        double restartedAt = 0, firedAt = 0;
        restarter->handler = [&](ITimer&) {
            restartedAt = NowMs();
            c.restart(*timer);
        };
        timer->handler = [&](ITimer&) {
            firedAt = NowMs();
            Leave();
        };
        Run();
        ASSERT_GT(restartedAt, 0);
        EXPECT_GE(firedAt - restartedAt, c.period - 0.5);
    }
}

// Enabling a timer starts a full period from that moment, also when it is already
// enabled. One table, run on the virtual clock to the millisecond and on the real
// loop at a tenth of the times, to keep it short. The real loop checks lower bounds
// only (a timer never fires early); a timer that kept its old period fires before
// its bound.
struct RestartCase {
    const char* name;
    int interval;
    bool repeat;
    std::vector<std::int64_t> enableAt; // SetEnabled(true) at these times
    std::int64_t until;
    std::vector<std::int64_t> fires;
};

std::vector<RestartCase> RestartCases()
{
    std::vector<std::int64_t> heartbeats; // every 300 ms for 5 s
    for (std::int64_t at = 300; at < 5000; at += 300)
        heartbeats.push_back(at);
    return {
        {"re-enabled at +200, a 300 ms timer fires at +500", 300, true, {200}, 900, {500, 800}},
        {"a one-shot re-enabled before expiry fires once, a period after the re-enable", 300, false, {200}, 1500,
         {500}},
        {"a one-shot re-enabled twice fires once, after the last", 300, false, {100, 250}, 1500, {550}},
        {"a 1000 ms one-shot fed every 300 ms never expires in 5 s", 1000, false, heartbeats, 5000, {}},
        {"once the feeding stops it expires a period after the last", 1000, false, heartbeats, 6000, {5800}},
    };
}

// The case's timers, made through TimerFactory with every time divided by
// `divisor`. One step timer restarts the case's timer at each time of the case and is
// armed for the next by its own handler, so that a thread held up while the timers are
// made (or between two steps) cannot let a step fall due after the expiry it is to put
// off. The step is made first, so that a step due at the same instant as the timer it
// restarts comes first.
struct RestartRun {
    RestartRun(const RestartCase& c, int divisor, std::function<double()> now) : enableAt(c.enableAt)
    {
        if (!enableAt.empty()) {
            step = CoreData::TimerFactory::Make(static_cast<int>(enableAt.front() / divisor), false);
            step->handler = [this, divisor](ITimer& self) {
                timer->SetEnabled(true);
                if (++next < enableAt.size()) {
                    self.SetInterval(static_cast<int>((enableAt[next] - enableAt[next - 1]) / divisor));
                    self.SetEnabled(true);
                }
            };
        }
        timer = CoreData::TimerFactory::Make(c.interval / divisor, c.repeat);
        timer->handler = [this, now](ITimer&) { fires.push_back(now()); };
    }
    RestartRun(const RestartRun&) = delete;
    RestartRun& operator=(const RestartRun&) = delete;

    const std::vector<std::int64_t> enableAt; // SetEnabled(true) at these times
    std::size_t next = 0;                     // the time the step waits for
    std::shared_ptr<ITimer> step;
    std::shared_ptr<ITimer> timer;
    std::vector<double> fires;
};

TEST(TimerRestart, OnTheVirtualClock)
{
    for (const auto& c : RestartCases()) {
        SCOPED_TRACE(c.name);
        coredata::test::VirtualClock clock;
        RestartRun run(c, 1, [&] { return static_cast<double>(clock.NowMilliseconds()); });
        clock.Advance(c.until);
        EXPECT_EQ(run.fires, std::vector<double>(c.fires.begin(), c.fires.end()));
    }
}

TEST_F(RealLoop, TimerRestartOnTheRealLoop)
{
    constexpr int divisor = 10;
    for (const auto& c : RestartCases()) {
        SCOPED_TRACE(c.name);
        const double start = NowMs();
        // Ends at the case's end, or later while an expected expiry is still to come. Made
        // before the case's timers, so that it is never due after their end: a thread held
        // up between the makings would let the timer expire before an end made after it.
        auto end = CoreData::TimerFactory::Make(static_cast<int>(c.until / divisor), false);
        std::optional<RestartRun> started;
        end->handler = [&](ITimer& t) {
            if (started->fires.size() >= c.fires.size()) {
                Leave();
            } else {
                t.SetInterval(5);
                t.SetEnabled(true);
            }
        };
        const RestartRun& run = started.emplace(c, divisor, [&] { return NowMs() - start; });
        Run();
        ASSERT_GE(run.fires.size(), c.fires.size());
        if (!c.repeat) {
            EXPECT_EQ(run.fires.size(), c.fires.size());
        }
        for (size_t i = 0; i < c.fires.size(); ++i)
            EXPECT_GE(run.fires[i], static_cast<double>(c.fires[i]) / divisor - 0.5) << "expiry " << i;
    }
}

// The loop is left by a pacer made at the last expiry and due well after the timer's
// next period: a fourth expiry, were there one, is due first and fires no later than in
// the pacer's pass, however late the loop comes round.
TEST_F(RealLoop, SetRepeatingFalseEndsAfterTheRunningPeriod)
{
    auto timer = CoreData::TimerFactory::Make(5, true);
    int fires = 0;
    std::shared_ptr<ITimer> pacer;
    timer->handler = [&](ITimer& t) {
        if (++fires == 2)
            t.SetRepeating(false); // this period has ended; the next one is the last
        if (fires == 3) {
            pacer = CoreData::TimerFactory::Make(30, false);
            pacer->handler = [&](ITimer&) { Leave(); };
        }
    };
    Run();
    EXPECT_EQ(fires, 3);
    EXPECT_FALSE(timer->IsEnabled());
}

TEST_F(RealLoop, DisabledTimerNeverFires)
{
    auto timer = CoreData::TimerFactory::Make(5, true);
    int fires = 0;
    timer->handler = [&](ITimer&) { ++fires; };
    timer->SetEnabled(false);
    auto pacer = CoreData::TimerFactory::Make(30, false);
    pacer->handler = [&](ITimer&) { Leave(); };
    Run();
    EXPECT_EQ(fires, 0);
}

// As above, the pacer is made at the expiry it waits behind, so that a loop held up
// cannot see it due in the starter's pass.
TEST_F(RealLoop, ZeroIntervalFiresOnceOnTheNextPass)
{
    auto starter = CoreData::TimerFactory::Make(1, false);
    std::shared_ptr<ITimer> zero;
    std::shared_ptr<ITimer> pacer;
    std::vector<std::string> events;
    starter->handler = [&](ITimer&) {
        zero = CoreData::TimerFactory::Make(0, false);
        zero->handler = [&](ITimer&) {
            events.push_back("zero");
            if (!pacer) {
                pacer = CoreData::TimerFactory::Make(30, false);
                pacer->handler = [&](ITimer&) { Leave(); };
            }
        };
        events.push_back("starter done");
    };
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"starter done", "zero"}));
}

TEST_F(RealLoop, TimerDestroyedInsideItsOwnHandlerIsFreedAfterThePass)
{
    // Due only once the timer has fired: a thread held up between the makings cannot
    // see the pacer due first.
    auto pacer = CoreData::TimerFactory::Make(60000, false);
    pacer->handler = [&](ITimer&) { Leave(); };
    int before = OpenDescriptors();
    std::shared_ptr<ITimer> self = CoreData::TimerFactory::Make(2, true);
    std::shared_ptr<ITimer> sibling = CoreData::TimerFactory::Make(2, true);
    int selfFires = 0, siblingFires = 0;
    self->handler = [&](ITimer&) {
        ++selfFires;
        pacer->SetInterval(30);
        self.reset();
        sibling.reset(); // possibly due in this very pass
    };
    sibling->handler = [&](ITimer&) { ++siblingFires; };
    Run();
    EXPECT_EQ(selfFires, 1);
    EXPECT_LE(siblingFires, 1);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(RealLoop, ManyShortLivedTimersLeaveNothingBehind)
{
    int before = OpenDescriptors();
    auto churn = CoreData::TimerFactory::Make(0, true);
    int rounds = 0;
    churn->handler = [&](ITimer&) {
        for (int i = 0; i < 20; ++i) {
            auto t = CoreData::TimerFactory::Make(1000, true);
            t->handler = [](ITimer&) {};
        }
        if (++rounds == 100) {
            churn->SetEnabled(false);
            Leave();
        }
    };
    Run();
    EXPECT_EQ(OpenDescriptors(), before + 1); // only the churn timer itself
}

class PipeWatch : public RealLoop {
protected:
    void SetUp() override
    {
        RealLoop::SetUp();
        ASSERT_EQ(pipe(fds), 0);
    }
    void TearDown() override
    {
        close(fds[0]);
        close(fds[1]);
        RealLoop::TearDown();
    }
    void Send(const char* bytes) { ASSERT_GT(write(fds[1], bytes, strlen(bytes)), 0); }
    std::string Drain()
    {
        char buffer[64];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    int fds[2] = {-1, -1};
};

TEST_F(PipeWatch, FiresWhenReadable)
{
    auto watch = CoreData::DBus::Watch::Create(fds[0]);
    std::string received;
    watch->handler = [&](IWatch&) {
        received += Drain();
        Leave();
    };
    auto writer = CoreData::TimerFactory::Make(5, false);
    writer->handler = [&](ITimer&) { Send("abc"); };
    Run();
    EXPECT_EQ(received, "abc");
}

TEST_F(PipeWatch, DisabledWatchStaysQuietUntilEnabledAgain)
{
    auto watch = CoreData::DBus::Watch::Create(fds[0]);
    std::vector<std::string> events;
    watch->handler = [&](IWatch&) {
        events.push_back("read " + Drain());
        Leave();
    };
    watch->SetEnabled(false);
    Send("x");
    auto enabler = CoreData::TimerFactory::Make(20, false);
    enabler->handler = [&](ITimer&) {
        events.push_back("enable");
        watch->SetEnabled(true);
    };
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"enable", "read x"}));
}

TEST_F(PipeWatch, DestroyedWatchCallsBackNoMoreAndLeavesTheDescriptorOpen)
{
    std::shared_ptr<IWatch> watch = CoreData::DBus::Watch::Create(fds[0]);
    int calls = 0;
    watch->handler = [&](IWatch&) {
        ++calls;
        watch.reset(); // inside its own handler, with the data still unread
    };
    Send("y");
    auto pacer = CoreData::TimerFactory::Make(30, false);
    pacer->handler = [&](ITimer&) { Leave(); };
    Run();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(IsOpen(fds[0]));
    EXPECT_EQ(Drain(), "y");
}

// The loop was held up (a stopped process, a handler that blocked): its timer fell due
// and the input has data. The timers are watched before the input, so the loop's own
// pass would fire them first; an input watch is read before each timer fires, so that
// what came in is there before a timer judges it missing. A disabled input waits.
TEST_F(PipeWatch, AnInputThatWaitsIsReadBeforeAnyTimerFires)
{
    std::vector<std::string> events;
    auto due = CoreData::TimerFactory::Make(0, false);
    due->handler = [&](ITimer&) {
        events.push_back("timer");
        Leave();
    };
    // As a bus's device, the input never blocks: its readiness from the loop's own poll
    // may come after the data was read.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    auto input = CoreData::DBus::Watch::CreateInput(fds[0]);
    input->handler = [&](IWatch&) {
        const std::string data = Drain();
        if (!data.empty())
            events.push_back("read " + data);
    };
    Send("a");
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"read a", "timer"}));

    // Held up between two timers of a pass: what came in meanwhile is read before the
    // second fires.
    events.clear();
    auto first = CoreData::TimerFactory::Make(0, false);
    first->handler = [&](ITimer&) {
        events.push_back("first");
        Send("c");
    };
    due->SetEnabled(true);
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "read c", "timer"}));

    events.clear();
    input->SetEnabled(false);
    Send("b");
    due->SetEnabled(true);
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"timer"}));
    EXPECT_EQ(Drain(), "b");
}

TEST_F(RealLoop, EnterAndLeaveMayRepeat)
{
    for (int round = 0; round < 3; ++round) {
        auto timer = CoreData::TimerFactory::Make(1, false);
        bool fired = false;
        timer->handler = [&](ITimer&) {
            fired = true;
            Leave();
        };
        Run();
        EXPECT_TRUE(fired) << "round " << round;
    }
}

TEST_F(RealLoop, HandlerExceptionLeavesTheLoop)
{
    auto timer = CoreData::TimerFactory::Make(1, true);
    timer->handler = [](ITimer&) { throw std::runtime_error("boom"); };
    EXPECT_THROW(loop.enter(), std::runtime_error);
    // The loop is still usable afterwards.
    timer->handler = [&](ITimer&) { Leave(); };
    Run();
}

TEST_F(RealLoop, TimersOutlivingTheirLoopBecomeInert)
{
    std::shared_ptr<ITimer> stale;
    {
        MainLoop other;
        ::DBus::default_dispatcher = &other;
        stale = CoreData::TimerFactory::Make(10, true);
        ::DBus::default_dispatcher = &loop;
    }
    // A new timer may well get the descriptor the stale one had; it must not be touched.
    auto fresh = CoreData::TimerFactory::Make(5, false);
    fresh->handler = [&](ITimer&) { Leave(); };
    stale->SetEnabled(false);
    stale->SetInterval(3);
    EXPECT_FALSE(stale->IsEnabled());
    Run();
}

// All timers of a loop share one descriptor: 5,000 of them fit under a limit of
// 64 descriptors, and they fire in order of their due times.
TEST_F(RealLoop, ThousandsOfTimersShareOneDescriptorAndFireInOrder)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    constexpr int count = 5000;
    struct Made {
        double earliestDue; // the due time lies between these two
        double latestDue;
    };
    std::vector<Made> made;
    std::vector<std::shared_ptr<ITimer>> timers;
    std::vector<int> order;
    const int before = OpenDescriptors();
    for (int i = 0; i < count; ++i) {
        const int interval = 1 + (i * 7919) % 60; // scattered over 1 to 60 ms
        const double earliest = NowMs();
        timers.push_back(CoreData::TimerFactory::Make(interval, false));
        made.push_back({earliest + interval, NowMs() + interval});
        timers.back()->handler = [&order, i](ITimer&) { order.push_back(i); };
    }
    EXPECT_LE(OpenDescriptors(), before + 1);
    auto end = CoreData::TimerFactory::Make(10, true);
    end->handler = [&](ITimer&) {
        if (order.size() == count)
            Leave();
    };
    Run();

    ASSERT_EQ(order.size(), static_cast<size_t>(count));
    std::vector<int> each = order;
    std::sort(each.begin(), each.end());
    std::vector<int> all(count);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(each, all) << "every timer fires once";
    // No timer fires after one that was due later for certain.
    int outOfOrder = 0;
    for (size_t k = 1; k < order.size(); ++k)
        if (made[static_cast<size_t>(order[k])].latestDue < made[static_cast<size_t>(order[k - 1])].earliestDue &&
            outOfOrder++ == 0)
            ADD_FAILURE() << "timer " << order[k] << " fired after " << order[k - 1];
    EXPECT_EQ(outOfOrder, 0);
}

// The timers of a loop made where a destroyed loop was are that loop's own, and
// those of the destroyed loop stay inert.
TEST(TimerLoops, ALoopInTheSamePlaceAsAGoneOneRunsItsOwnTimers)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    std::optional<MainLoop> place;
    place.emplace();
    ::DBus::default_dispatcher = &*place;
    auto stale = CoreData::TimerFactory::Make(1, true);
    place.reset();
    place.emplace();
    ::DBus::default_dispatcher = &*place;
    auto fresh = CoreData::TimerFactory::Make(1, false);
    bool fired = false;
    fresh->handler = [&](ITimer&) {
        fired = true;
        place->leave();
    };
    stale->SetEnabled(true);
    // A descriptor that is always ready ends the wait should the timer never fire.
    auto budget = CoreData::DBus::Watch::Create(fds[0]);
    const double start = NowMs();
    budget->handler = [&](IWatch&) {
        if (NowMs() - start > 5000)
            place->leave();
    };
    place->enter();
    EXPECT_TRUE(fired);
    budget.reset();
    fresh.reset();
    place.reset();
    ::DBus::default_dispatcher = nullptr;
    close(fds[0]);
    close(fds[1]);
}

} // namespace
