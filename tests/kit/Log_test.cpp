#include "kit/Log.h"

#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace coredata::test;
using namespace std::chrono_literals;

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
    EXPECT_EQ(ParseSyslogLine(lines[0]).program, "frame_probe") << lines[0];
}

// A listener of COREDATA_LOG_SOCKET that takes a line when the test says so (the
// socket's queue holds only a few).
class HeldListener {
public:
    explicit HeldListener(const std::string& path) : path_(path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || path.size() >= sizeof address.sun_path)
            throw std::runtime_error("cannot make " + path);
        path.copy(address.sun_path, path.size());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + path);
    }
    ~HeldListener() { close(fd_); }
    HeldListener(const HeldListener&) = delete;
    HeldListener& operator=(const HeldListener&) = delete;

    // The text of the next line, waiting up to the time for it; empty when none came.
    std::string Take(std::chrono::milliseconds wait = 0ms)
    {
        pollfd readable{fd_, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(wait.count())) <= 0)
            return "";
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? ParseSyslogLine(std::string(buffer, static_cast<size_t>(n))).text : "";
    }

private:
    std::string path_;
    int fd_ = -1;
};

enum class Reader { Slow, Held };

// A program logs a burst of lines far beyond the listener's queue. A listener that
// reads, however slowly, gets every line; one that reads nothing for longer than a copy
// waits gets what its queue held, then, before the program's next line, a warning that
// says how many it lost, and the program is not held up a wait per line.
class LogCopies : public ::testing::TestWithParam<Reader> {};

TEST_P(LogCopies, ABurstReachesTheListenerWholeOrWithTheCountOfTheLinesLost)
{
    const int burst = 200;
    TempDir dir;
    HeldListener listener(dir.File("log.sock"));
    const std::string marker = dir.File("burst-done");
    BackgroundProcess probe({BuiltProgram("tests/kit/frame_probe")},
                            {{"PROBE_MODE", "burst"}, {"PROBE_LINES", std::to_string(burst)}, {"PROBE_MARKER", marker},
                             {"COREDATA_LOG_SOCKET", dir.File("log.sock")}});
    std::vector<std::string> texts;
    const auto take = [&](std::chrono::milliseconds wait) {
        std::string text = listener.Take(wait);
        if (!text.empty())
            texts.push_back(text);
        return !text.empty();
    };
    if (GetParam() == Reader::Slow) {
        // A line every 5 ms or so, far slower than the program logs them.
        while (take(100ms) || (!FileExists(marker) && probe.Running()))
            std::this_thread::sleep_for(5ms);
    } else {
        // Nothing read until the burst is through: 200 waits for room would take 100 s.
        EXPECT_TRUE(WaitUntil([&] { return FileExists(marker) || !probe.Running(); }, 60s));
        while (take(0ms)) {
        }
    }
    WriteFile(marker + ".go", "");
    while (texts.empty() || texts.back() != "last")
        ASSERT_TRUE(take(20s)) << "no line \"last\" after " << texts.size() << " lines";
    EXPECT_EQ(probe.Wait(20s), 0);

    int next = 1, lost = 0;
    for (const std::string& text : texts) {
        int number = 0, count = 0;
        if (std::sscanf(text.c_str(), "line %d", &number) == 1) {
            EXPECT_GE(number, next) << "out of order";
            next = number + 1;
        } else if (std::sscanf(text.c_str(), "%d log lines lost here before this one: ", &count) == 1) {
            EXPECT_EQ(&text, &texts[texts.size() - 2]) << "the warning comes with the next line after the burst";
            lost += count;
        } else {
            EXPECT_EQ(text, "last");
        }
    }
    EXPECT_EQ(static_cast<int>(texts.size()) - 1 - (lost > 0) + lost, burst) << "every line came, or is counted";
    if (GetParam() == Reader::Slow)
        EXPECT_EQ(lost, 0) << "a listener that reads gets every line";
    else
        EXPECT_GT(lost, 0) << "a queue of a few lines held them all";
}

INSTANTIATE_TEST_SUITE_P(Log, LogCopies, ::testing::Values(Reader::Slow, Reader::Held),
                         [](const ::testing::TestParamInfo<Reader>& info) {
                             return info.param == Reader::Slow ? "SlowListener" : "HeldListener";
                         });

} // namespace
