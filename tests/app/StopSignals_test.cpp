// The stop signals while the control program starts: the start's steps learn of the
// stop and end the start; a step that does not come back is not waited for (a child
// process plays the program); once the start is over, a stop is the main loop's.
#include "app/StopSignals.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/TimerFactory.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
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

// A start that waits for ever after a stop signal: the last resort runs, then the
// process ends as the signal's default action ends it, within the deadline.
int LastResortPipe = -1;
void WriteLastResort() noexcept
{
    const char done = 1;
    const ssize_t written = write(LastResortPipe, &done, 1);
    (void)written;
}

TEST_P(StopSignalsStart, AStartThatDoesNotComeBackEndsAtTheDeadline)
{
    const int signal = GetParam().value;
    int lastResort[2];
    ASSERT_EQ(pipe(lastResort), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(lastResort[0]);
        LastResortPipe = lastResort[1];
        try {
            StopSignals stop([](int) {}, &WriteLastResort);
            raise(signal);
            // A step that does not come back.
            for (;;)
                pause();
        } catch (...) {
        }
        _exit(3);
    }
    close(lastResort[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    char done = 0;
    EXPECT_EQ(read(lastResort[0], &done, 1), 1) << "the last resort ran";
    close(lastResort[0]);
    EXPECT_GE(took, std::chrono::milliseconds(StopSignals::StartDeadlineMilliseconds));
}

const NamedCase<int> StopSignalCases[] = {
    {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsStart, ::testing::ValuesIn(StopSignalCases), CaseName());

} // namespace
} // namespace stop_signals_test
