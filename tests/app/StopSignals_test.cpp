// The stop signals while the control program starts: the start's steps learn of the
// stop and end the start; a step that does not come back is not waited for (a child
// process plays the program); once the start is over, a stop is the main loop's.
#include "app/StopSignals.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace stop_signals_test {
namespace {

using coredata::test::CaseName;
using coredata::test::NamedCase;

class StopSignalsStart : public ::testing::TestWithParam<NamedCase<int>> {
protected:
    StopSignalsStart() { ::DBus::default_dispatcher = &m_Loop; }
    ~StopSignalsStart() override { ::DBus::default_dispatcher = nullptr; }

    coredata::test::LogCapture m_Log;
    CoreData::DBus::MainLoop m_Loop;
};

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
// runs, and then a step that does not come back (a call to a data store that does not
// answer, here a pause that uses no CPU time). What the parent sees of its end.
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

ForcedEnd StopAStepThatDoesNotComeBack(int signal, bool startIsOver)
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
            if (startIsOver)
                stop.StartIsOver();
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

// Once the loop runs, a stop whose pass does not come back: after the stop's deadline
// the last resort runs, the stop is logged and said to be forced, and the process ends
// as the signal's default action ends it.
class StopSignalsLoop : public StopSignalsStart {};

TEST_P(StopSignalsLoop, APassThatDoesNotComeBackEndsAtTheStopDeadline)
{
    const int signal = GetParam().value;
    const ForcedEnd end = StopAStepThatDoesNotComeBack(signal, true);
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
    EXPECT_EQ(WTERMSIG(end.status), signal);
    EXPECT_TRUE(end.lastResortRan);
    EXPECT_NE(end.logged.find("Stopping on signal " + std::to_string(signal) + " ("), std::string::npos) << end.logged;
    EXPECT_NE(end.logged.find("Stop forced: the program did not end within "), std::string::npos) << end.logged;
    EXPECT_NE(end.logged.find(" ms of signal " + std::to_string(signal) + " ("), std::string::npos) << end.logged;
    EXPECT_GE(end.took, std::chrono::milliseconds(StopSignals::StopDeadlineMilliseconds));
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

const NamedCase<int> StopSignalCases[] = {
    {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsStart, ::testing::ValuesIn(StopSignalCases), CaseName());
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsLoop, ::testing::ValuesIn(StopSignalCases), CaseName());

} // namespace
} // namespace stop_signals_test
