// The stop signals while the control program starts: the start's steps learn of the
// stop and end the start; a step that does not come back is not waited for (a child
// process plays the program); once the start is over, a stop is the main loop's.
#include "app/StopSignals.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/WaitingCall.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace stop_signals_test {
namespace {

using coredata::test::CaseName;
using coredata::test::NamedCase;

// The main loop, as the program's, and the log.
class WithTheLoop : public ::testing::Test {
protected:
    WithTheLoop() { ::DBus::default_dispatcher = &m_Loop; }
    ~WithTheLoop() override { ::DBus::default_dispatcher = nullptr; }

    coredata::test::LogCapture m_Log;
    CoreData::DBus::MainLoop m_Loop;
};

class StopSignalsStart : public WithTheLoop, public ::testing::WithParamInterface<NamedCase<int>> {};

// A stop signal during the start: the next step throws StartStopped with the signal;
// when the start was over before the signal, the loop's pass takes it.
TEST_P(StopSignalsStart, TheStartsNextStepEndsTheStartAndTheLoopTakesALaterOne)
{
    const int signal = GetParam().value;
    {
        StopSignals stop([](int) {});
        EXPECT_NO_THROW(StopSignals::ThrowIfStopped());
        raise(signal);
        EXPECT_EQ(StopSignals::StoppedDuringStart(), signal);
        try {
            StopSignals::ThrowIfStopped();
            ADD_FAILURE() << "the start goes on";
        } catch (const StopSignals::StartStopped& stopped) {
            EXPECT_EQ(stopped.signal, signal);
        }
        // The start ends here: its deadline goes with the object.
    }
    StopSignals stop([this](int) { m_Loop.leave(); });
    stop.StartIsOver();
    raise(signal);
    EXPECT_NO_THROW(StopSignals::ThrowIfStopped()) << "a stop of the loop";
    auto limit = CoreData::TimerFactory::Make(20000, false);
    limit->handler = [this](CoreData::ITimer&) {
        ADD_FAILURE() << "the loop did not end";
        m_Loop.leave();
    };
    m_Loop.enter();
    EXPECT_TRUE(m_Log.Contains("Stopping on signal " + std::to_string(signal) + " ("));
}

// What must hold from the stop signal on (the valves driven no more) runs in the
// handler of the first stop signal, once, however many follow: done when the signal's
// raise returns. A later object's work runs at its own first signal.
std::atomic<int> FirstSignalWork{0};
void AtFirstSignal() noexcept { ++FirstSignalWork; }

TEST_P(StopSignalsStart, TheWorkOfTheFirstSignalRunsInItsHandlerOnce)
{
    const int signal = GetParam().value;
    FirstSignalWork = 0;
    for (int object = 1; object <= 2; ++object) {
        StopSignals stop([](int) {}, nullptr, &AtFirstSignal);
        EXPECT_EQ(FirstSignalWork.load(), object - 1);
        raise(signal);
        EXPECT_EQ(FirstSignalWork.load(), object);
        raise(signal);
        raise(SIGINT);
        EXPECT_EQ(FirstSignalWork.load(), object);
    }
    StopSignals without([](int) {});
    raise(signal);
    EXPECT_EQ(FirstSignalWork.load(), 2) << "an object without the work";
}

// The code a stop signal interrupts may be between a failed call and its look at errno:
// the handler keeps it, whatever its work at the first signal (the zero frames' writes)
// or a later signal sets.
void FailAWrite() noexcept
{
    const ssize_t written = write(-1, "", 1);
    (void)written;
}

TEST_P(StopSignalsStart, TheHandlerKeepsErrno)
{
    const int signal = GetParam().value;
    StopSignals stop([](int) {}, nullptr, &FailAWrite);
    stop.StartIsOver();
    for (int raised = 1; raised <= 2; ++raised) {
        errno = ENXIO;
        raise(signal);
        EXPECT_EQ(errno, ENXIO) << "signal " << raised;
    }
}

// The stop is taken once: the loop left at the first signal runs again (the way out
// reads the motors' run-down in it), and a second signal meanwhile, of any kind, leaves
// it no more; the run-down ends it by itself. The second is logged.
TEST_P(StopSignalsStart, ALaterSignalLeavesNoLoopTheWayOutRuns)
{
    const int signal = GetParam().value;
    int stops = 0;
    StopSignals stop([&](int) {
        ++stops;
        m_Loop.leave();
    });
    stop.StartIsOver();
    raise(signal);
    m_Loop.enter();
    ASSERT_EQ(stops, 1);

    int passes = 0;
    auto runDown = CoreData::TimerFactory::Make(10, true);
    runDown->handler = [&](CoreData::ITimer&) {
        if (++passes == 2)
            raise(signal == SIGINT ? SIGTERM : SIGINT);
        if (passes == 3)
            raise(signal);
        if (passes == 10)
            m_Loop.leave();
    };
    m_Loop.enter();
    EXPECT_EQ(passes, 10) << "the run-down's loop was left";
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(m_Log.Contains("during the stop: the stop goes on as it was"));
}

// A child process plays the program: a stop signal during the start or once the loop
// runs, and then a step that does not come back: a pause that uses no CPU time, during
// the start, or a wait for the data store's answer to a call (marked as the store's
// client marks its calls) that never comes. What the parent sees of its end.
struct ForcedEnd {
    int status = 0;
    std::chrono::steady_clock::duration took{};
    bool lastResortRan = false;
    std::string logged;
};

int LastResortPipe = -1;
int LinesPipe = -1;
void WriteLastResort() noexcept
{
    const char done = 1;
    const ssize_t written = write(LastResortPipe, &done, 1);
    (void)written;
}

ForcedEnd StopAStepThatDoesNotComeBack(int signal, bool startIsOver, bool waitForTheStore = false)
{
    int lastResort[2], lines[2];
    EXPECT_EQ(pipe(lastResort), 0);
    EXPECT_EQ(pipe(lines), 0);
    ForcedEnd end;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        close(lastResort[0]);
        close(lines[0]);
        LastResortPipe = lastResort[1];
        LinesPipe = lines[1];
        kit::Log::SetSink([](int, const std::string& line) {
            const std::string text = line + "\n";
            const ssize_t written = write(LinesPipe, text.data(), text.size());
            (void)written;
        });
        try {
            StopSignals stop([](int) {}, &WriteLastResort);
            stop.TellAtForcedEnd([](std::int64_t) { return std::string("what the program tells"); });
            if (startIsOver)
                stop.StartIsOver();
            DBusMessage* call = dbus_message_new_method_call(
                "com.quillanverto.CoreData", "/com/quillanverto/CoreData/Datum/DataLogging_SystemState",
                "com.quillanverto.CoreData.DataLoggingSystemState", "Write");
            std::optional<CoreData::DBus::WaitingCall::Mark> waiting;
            if (waitForTheStore)
                waiting.emplace(call);
            raise(signal);
            for (;;)
                pause();
        } catch (...) {
        }
        _exit(3);
    }
    close(lastResort[1]);
    close(lines[1]);
    EXPECT_EQ(waitpid(child, &end.status, 0), child);
    end.took = std::chrono::steady_clock::now() - start;
    char done = 0;
    end.lastResortRan = read(lastResort[0], &done, 1) == 1;
    close(lastResort[0]);
    char buffer[512];
    for (ssize_t got; (got = read(lines[0], buffer, sizeof buffer)) > 0;)
        end.logged.append(buffer, static_cast<std::size_t>(got));
    close(lines[0]);
    return end;
}

// A start that waits for ever after a stop signal: the last resort runs, then the
// process ends as the signal's default action ends it, at the start's deadline.
TEST_P(StopSignalsStart, AStartThatDoesNotComeBackEndsAtTheDeadline)
{
    const int signal = GetParam().value;
    const ForcedEnd end = StopAStepThatDoesNotComeBack(signal, false);
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
    EXPECT_EQ(WTERMSIG(end.status), signal);
    EXPECT_TRUE(end.lastResortRan);
    EXPECT_NE(end.logged.find("Start-up ended on signal " + std::to_string(signal) + " ("), std::string::npos)
        << end.logged;
    EXPECT_GE(end.took, std::chrono::milliseconds(StopSignals::StartDeadlineMilliseconds));
}

// Once the loop runs, a stop whose way out waits for the data store's answer to a call
// that does not come: at the stop's deadline the last resort runs, the stop is logged
// and, in one line, said to be forced, naming the call and how long it waited, with what
// the program tells at such an end; the process ends as the signal's default action
// ends it.
class StopSignalsLoop : public StopSignalsStart {};

TEST_P(StopSignalsLoop, AWaitForTheDataStoreThatDoesNotEndIsForcedAtTheDeadlineNamingTheCall)
{
    const int signal = GetParam().value;
    const ForcedEnd end = StopAStepThatDoesNotComeBack(signal, true, true);
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
    EXPECT_EQ(WTERMSIG(end.status), signal);
    EXPECT_TRUE(end.lastResortRan);
    EXPECT_NE(end.logged.find("Stopping on signal " + std::to_string(signal) + " ("), std::string::npos) << end.logged;
    const std::string forced = "Stop forced: the program did not end within ";
    const auto at = end.logged.find(forced);
    ASSERT_NE(at, std::string::npos) << end.logged;
    const std::string line = end.logged.substr(at, end.logged.find('\n', at) - at);
    EXPECT_NE(line.find(" ms of signal " + std::to_string(signal) + " ("), std::string::npos) << line;
    EXPECT_NE(line.find("): the data store has not answered the call Write on DataLogging_SystemState for "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(" ms; the output ports' zero frames went out and the program ends without the data store; "
                        "what the program tells"),
              std::string::npos)
        << line;
    EXPECT_GE(std::atol(line.c_str() + forced.size()), StopSignals::StopDeadlineMilliseconds) << line;
    EXPECT_GE(end.took, std::chrono::milliseconds(StopSignals::StopDeadlineMilliseconds));
    EXPECT_LT(end.took, std::chrono::milliseconds(StopSignals::StopLimitMilliseconds));
}

// From the first stop signal on no SIGPIPE ends the program: neither one the handler's
// work raises (a peer of the bus that goes between the zero frames' open and write) nor
// one of the way out. The writes fail instead; the program ends as its way out ends it.
int BrokenPipe = -1;
void WriteToAPeerThatWent() noexcept
{
    const ssize_t written = write(BrokenPipe, "", 1);
    (void)written;
}

TEST_P(StopSignalsLoop, NoSigpipeEndsTheProgramDuringTheStop)
{
    const int signal = GetParam().value;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kit::Log::SetSink([](int, const std::string&) {});
        std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (pipe(ends) != 0)
            _exit(3);
        close(ends[0]);
        BrokenPipe = ends[1];
        int failed = 0;
        {
            StopSignals stop(
                [&](int) {
                    failed = write(BrokenPipe, "", 1) < 0 && errno == EPIPE ? 1 : 0;
                    m_Loop.leave();
                },
                nullptr, &WriteToAPeerThatWent);
            stop.StartIsOver();
            raise(signal);
            m_Loop.enter();
        }
        struct sigaction after = {};
        sigaction(SIGPIPE, nullptr, &after);
        _exit(failed == 1 && after.sa_handler == SIG_DFL ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "4: the way out's write did not fail with EPIPE, or SIGPIPE's handling "
                                         "was not given back with the object";
}

// A way out that works past the deadline (a long teardown that uses the CPU) is not cut:
// the process ends as it ends by itself.
TEST_P(StopSignalsLoop, AWayOutThatWorksPastTheDeadlineIsNotCut)
{
    const int signal = GetParam().value;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kit::Log::SetSink([](int, const std::string&) {});
        {
            StopSignals stop([](int) {});
            stop.StartIsOver();
            raise(signal);
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(StopSignals::StopDeadlineMilliseconds * 3 / 2);
            volatile unsigned long work = 0;
            while (std::chrono::steady_clock::now() < end)
                work = work + 1;
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The time the way out is judged from, on a timeline of its own: a run-down that is
// over moves the stop's deadline on by its length (at most the allowance), so that the
// rest of the way out keeps its time; one still read (a loop that may wait for a stalled
// data store) moves nothing, nor does a stop during the start.
TEST(StopSignalsRunDown, OnlyARunDownThatIsOverMovesTheDeadlineOn)
{
    constexpr std::int64_t Ms = 1000000;
    constexpr std::int64_t Signal = 5000 * Ms;
    constexpr std::int64_t Stop = Signal + StopSignals::StopDeadlineMilliseconds * Ms;
    struct Case {
        const char* name;
        bool duringStart;
        std::int64_t from, until, judgedFrom;
    };
    const Case cases[] = {
        {"no run-down", false, 0, 0, Stop},
        {"a run-down still read", false, Signal + 40 * Ms, 0, Stop},
        {"a run-down of 300 ms", false, Signal + 40 * Ms, Signal + 340 * Ms, Stop + 300 * Ms},
        {"a run-down of 5 s", false, Signal + 40 * Ms, Signal + 5040 * Ms,
         Stop + StopSignals::RunDownAllowanceMilliseconds * Ms},
        {"during the start", true, Signal + 40 * Ms, Signal + 340 * Ms,
         Signal + StopSignals::StartDeadlineMilliseconds * Ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StopSignals::JudgedFrom(Signal, c.duringStart, c.from, c.until), c.judgedFrom) << c.name;
}

// A run-down that waits for the counters' frames, using next to no CPU time, past the
// stop's deadline and by more than the windows in which a loop that waits used to be
// judged: it waits for no data store, so it is not forced; the process ends as it ends
// by itself.
class StopSignalsIdle : public WithTheLoop {};

TEST_F(StopSignalsIdle, ARunDownPastTheDeadlineIsNotForced)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kit::Log::SetSink([](int, const std::string&) {});
        {
            StopSignals stop([this](int) { m_Loop.leave(); });
            stop.StartIsOver();
            raise(SIGTERM);
            m_Loop.enter();
            StopSignals::RunDownBegins();
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(StopSignals::StopDeadlineMilliseconds +
                                                       3 * StopSignals::UnansweredMilliseconds + 300);
            auto look = CoreData::TimerFactory::Make(10, true);
            look->handler = [&](CoreData::ITimer&) {
                if (std::chrono::steady_clock::now() >= end)
                    m_Loop.leave();
            };
            m_Loop.enter();
            StopSignals::RunDownEnds();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The stop's verdict on a timeline of its own (milliseconds after an earlier moment):
// a start still on is forced at its deadline; a way out is forced once it waits for the
// data store, from the deadline on (moved on by a run-down it read), for a call that
// has not answered for the window; any way out at the limit; else the next look.
TEST(StopSignalsVerdict, TheStartAtItsDeadlineAWaitForTheStoreAfterItsAndAnyWayOutAtTheLimit)
{
    using Force = StopSignals::Force;
    constexpr std::int64_t Ms = 1000000;
    constexpr std::int64_t Signal = 5000;
    constexpr std::int64_t Deadline = Signal + StopSignals::StopDeadlineMilliseconds;
    constexpr std::int64_t Window = StopSignals::UnansweredMilliseconds;
    constexpr std::int64_t Limit = Signal + StopSignals::StopLimitMilliseconds;
    struct Case {
        const char* name;
        std::int64_t now;
        bool startStillOn;
        std::int64_t runDownFrom, runDownUntil, waitingSince;
        Force force;
        std::int64_t next; // without a force
    };
    const Case cases[] = {
        {"the start, before its deadline", Signal + 600, true, 0, 0, Signal + 100, Force::None,
         Signal + StopSignals::StartDeadlineMilliseconds},
        {"the start at its deadline", Signal + StopSignals::StartDeadlineMilliseconds, true, 0, 0, 0, Force::Start, 0},
        {"a wait for the store before the deadline", Deadline - 1, false, 0, 0, Signal - 500, Force::None, Deadline},
        {"a wait for the store at the deadline", Deadline, false, 0, 0, Signal - 500, Force::Store, 0},
        {"a wait begun just before the deadline", Deadline, false, 0, 0, Deadline - 50, Force::None,
         Deadline - 50 + Window},
        {"a wait begun just before the deadline, its window over", Deadline - 50 + Window, false, 0, 0,
         Deadline - 50, Force::Store, 0},
        {"no wait after the deadline", Deadline + 2000, false, 0, 0, 0, Force::None, Deadline + 2000 + Window},
        {"a run-down still read", Deadline + 500, false, Signal + 2900, 0, 0, Force::None, Deadline + 500 + Window},
        {"a wait during a run-down still read", Deadline + 500, false, Signal + 2900, 0, Deadline, Force::Store, 0},
        {"a wait after a run-down of 1 s", Deadline + 500, false, Signal + 100, Signal + 1100, Deadline, Force::None,
         Deadline + 1000},
        {"a way out at work before the limit", Limit - 1, false, 0, 0, 0, Force::None, Limit},
        {"a way out at work at the limit", Limit, false, 0, 0, 0, Force::Limit, 0},
        {"a wait for the store at the limit", Limit, false, 0, 0, Limit - 10, Force::Limit, 0},
    };
    for (const Case& c : cases) {
        const StopSignals::Verdict verdict =
            StopSignals::Judge(c.now * Ms, Signal * Ms, c.startStillOn, c.runDownFrom * Ms, c.runDownUntil * Ms,
                               c.waitingSince * Ms);
        EXPECT_EQ(verdict.force, c.force) << c.name;
        if (c.force == Force::None) {
            EXPECT_EQ(verdict.next, c.next * Ms) << c.name;
        }
    }
}

const NamedCase<int> StopSignalCases[] = {
    {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsStart, ::testing::ValuesIn(StopSignalCases), CaseName());
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsLoop, ::testing::ValuesIn(StopSignalCases), CaseName());

} // namespace
} // namespace stop_signals_test
