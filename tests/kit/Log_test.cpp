#include "kit/Log.h"

#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace coredata::test;

TEST(Log, EachOperationUsesItsPriority)
{
    LogCapture capture;
    kit::Log::Emergency("e");
    kit::Log::Alert("a");
    kit::Log::Critical("c");
    kit::Log::Error("r");
    kit::Log::Warning("w");
    kit::Log::Notice("n");
    kit::Log::Info("i");
    kit::Log::Debug("d");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 8u);
    const char* texts[] = {"e", "a", "c", "r", "w", "n", "i", "d"};
    for (int priority = LOG_EMERG; priority <= LOG_DEBUG; ++priority) {
        EXPECT_EQ(lines[priority].priority, priority);
        EXPECT_EQ(lines[priority].text, texts[priority]);
    }
}

TEST(Log, TextWithoutArgumentsIsNeverAFormat)
{
    LogCapture capture;
    kit::Log::Error("file %s%n 100% done");
    kit::Log::Notice("value %d of %s", 5, "x");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "file %s%n 100% done");
    EXPECT_EQ(lines[1].text, "value 5 of x");
}

TEST(Log, WriteTakesAVaList)
{
    LogCapture capture;
    struct Caller {
        static void Call(int priority, const char* format, ...)
        {
            va_list args;
            va_start(args, format);
            kit::Log::Instance()->Write(priority, format, args);
            va_end(args);
        }
    };
    Caller::Call(LOG_WARNING, "%d-%s", 3, "z");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, "3-z");
}

// A separate process reports with facility daemon through the mirror socket.
TEST(Log, ChildProcessLinesCarryTheDaemonFacility)
{
    TempDir dir;
    // A client that sets the fatal-error flag: its failure would be a line of its own.
    KelvquinRecorder recorder;
    LogListener listener(dir.File("log.sock"));
    ProcessResult r = RunProcess({BuiltProgram("tests/kit/frame_probe")},
                                 {{"PROBE_MODE", "runtime"}, {"COREDATA_ROOT", recorder.Root()},
                                  {"COREDATA_LOG_SOCKET", listener.SocketPath()}});
    EXPECT_EQ(r.exitStatus, 255);
    auto lines = listener.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ParseSyslogLine(lines[0]).priority, LOG_DAEMON | LOG_CRIT);
}

} // namespace
