#include "kit/Log.h"

#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <optional>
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
    explicit HeldListener(const std::string& path)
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
        char buffer[8192];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? ParseSyslogLine(std::string(buffer, static_cast<size_t>(n))).text : "";
    }

private:
    int fd_ = -1;
};

// Whether a system log takes lines here (the C library's syslog keeps nothing where no
// socket at /dev/log accepts).
bool SystemLogListens()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string("/dev/log").copy(address.sun_path, 8);
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        if (connected)
            return true;
    }
    return false;
}

// How many copies a listener that takes none holds in its socket's queue.
int SocketQueue()
{
    int length = 10;
    std::ifstream("/proc/sys/net/unix/max_dgram_qlen") >> length;
    return length + 1;
}

// What a listener got of a burst of lines "line N": the numbers in the order they came,
// the counts of the lines said lost and the reasons said with them, and whether "last"
// came.
struct Got {
    std::vector<int> numbers;
    std::vector<int> counts;
    std::vector<std::string> reasons;
    bool last = false;

    int Lost() const { return std::accumulate(counts.begin(), counts.end(), 0); }
    int Accounted() const { return static_cast<int>(numbers.size()) + Lost(); }

    void Add(const std::string& text)
    {
        int number = 0, count = 0;
        if (std::sscanf(text.c_str(), "line %d", &number) == 1) {
            EXPECT_TRUE(numbers.empty() || number > numbers.back()) << "out of order: " << text;
            EXPECT_FALSE(last) << text << " after \"last\"";
            numbers.push_back(number);
        } else if (std::sscanf(text.c_str(), "%d log line", &count) == 1) {
            // A system log is promised only where one takes the lines.
            const std::string promise = count == 1 ? " (the system log has it)" : " (the system log has them)";
            const std::string head = std::to_string(count) + (count == 1 ? " log line" : " log lines") + " lost here: ";
            const std::string tail = SystemLogListens() ? promise : "";
            const bool framed = text.compare(0, head.size(), head) == 0 && text.size() >= head.size() + tail.size() &&
                                text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
            EXPECT_TRUE(framed) << text;
            if (framed)
                reasons.push_back(text.substr(head.size(), text.size() - head.size() - tail.size()));
            counts.push_back(count);
        } else {
            EXPECT_EQ(text, "last");
            last = true;
        }
    }
};

const std::string QueueFull = "the listener's queue stayed full";
const std::string NoListener = "no listener was bound to the socket";

enum class Listener {
    TakesALineEvery300ms, // from the burst's start
    TakesNone,            // until the burst is through, then takes what comes
    TakesNoneToTheEnd,    // until the program ends, then takes a line every 5 ms
    NotThere,             // no socket until the burst is through
};

// A program logs a burst of long lines, beyond what a listener's queue and the copies
// held in the program hold. Whatever the listener does, no call that logs holds the
// program up (a generous bound a line, of the time the call ran or was blocked; a wait
// for room took 500 ms), every line comes in order or is counted in a warning where it
// would have come, and that warning comes once the listener takes lines again, before
// the program's next line: here the program logs nothing until the test has seen the
// whole burst accounted for. A program that ends lets the copies it holds go first, or
// says how many did not.
class LogCopies : public ::testing::TestWithParam<Listener> {};

TEST_P(LogCopies, ABurstNeverHoldsTheProgramAndEveryLineComesOrIsCounted)
{
    const int burst = 50;
    const int lineBytes = 2000;
    // As many as the program holds of them, and the listener's socket.
    const int room = static_cast<int>(kit::Log::HeldBytes) / lineBytes + SocketQueue();
    const Listener listener = GetParam();
    TempDir dir;
    const std::string socketPath = dir.File("log.sock");
    std::optional<HeldListener> socket;
    if (listener != Listener::NotThere)
        socket.emplace(socketPath);
    const std::string marker = dir.File("burst-done");
    BackgroundProcess probe({BuiltProgram("tests/kit/frame_probe")},
                            {{"PROBE_MODE", "burst"}, {"PROBE_LINES", std::to_string(burst)},
                             {"PROBE_LINE_PAD", std::to_string(lineBytes)}, {"PROBE_MARKER", marker},
                             {"COREDATA_LOG_SOCKET", socketPath}});
    Got got;
    const auto take = [&](std::chrono::milliseconds wait) {
        const std::string text = socket->Take(wait);
        if (!text.empty())
            got.Add(text);
        return !text.empty();
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    const auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
    if (listener == Listener::TakesALineEvery300ms) {
        while ((got.Accounted() < burst || !FileExists(marker)) && probe.Running() && inTime()) {
            std::this_thread::sleep_for(300ms);
            take(0ms);
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return FileExists(marker) || !probe.Running(); }, 60s));
    ASSERT_TRUE(FileExists(marker)) << "the probe ended with " << probe.Wait();
    const std::string longest = ReadFile(marker);
    EXPECT_LT(std::stol(longest), 50000) << "the longest call to log held the program " << longest << " us";

    switch (listener) {
    case Listener::TakesALineEvery300ms:
        break;
    case Listener::TakesNone:
        while (got.Accounted() < burst && inTime())
            take(1s);
        break;
    case Listener::TakesNoneToTheEnd:
        // The program's next line and its end come while every copy it holds waits; it
        // logs "last" into the full room (held or counted) and ends.
        WriteFile(marker + ".go", "");
        while (probe.Running() && inTime()) {
            std::this_thread::sleep_for(5ms);
            while (take(0ms)) {
            }
        }
        EXPECT_EQ(probe.Wait(60s), 0);
        // What it sent is in the socket's queue now.
        while (take(0ms)) {
        }
        EXPECT_EQ(got.Accounted() + got.last, burst + 1) << got.numbers.size() << " lines and \"last\"=" << got.last
                                                         << " came, " << got.Lost() << " were said lost";
        break;
    case Listener::NotThere:
        socket.emplace(socketPath);
        break;
    }
    if (listener != Listener::TakesNoneToTheEnd) {
        // With nobody there, the count goes before the next line that finds a listener.
        EXPECT_EQ(got.Accounted(), listener == Listener::NotThere ? 0 : burst)
            << got.numbers.size() << " lines came, " << got.Lost() << " were said lost";
        EXPECT_FALSE(take(0ms)) << "nothing more before the program's next line";
        WriteFile(marker + ".go", "");
        while (!got.last && inTime())
            take(1s);
        EXPECT_TRUE(got.last);
        EXPECT_EQ(got.Accounted(), burst);
        EXPECT_EQ(probe.Wait(60s), 0);
    }

    if (listener == Listener::TakesNone || listener == Listener::TakesNoneToTheEnd) {
        EXPECT_LE(static_cast<int>(got.numbers.size()), room);
        if (burst > room) {
            EXPECT_GT(got.Lost(), 0) << "the held copies and the socket's queue hold " << got.numbers.size();
        }
    }
    // Each warning says why its lines were lost: no line of a burst is too long here.
    if (listener == Listener::NotThere) {
        EXPECT_EQ(got.counts, std::vector<int>{burst}) << "one warning, before the next line that finds the listener";
        EXPECT_EQ(got.reasons, std::vector<std::string>{NoListener});
    } else {
        EXPECT_EQ(got.reasons, std::vector<std::string>(got.counts.size(), QueueFull));
    }
}

// A line longer than a datagram may be is lost to the listener alone, and said so; the
// lines before and after it come.
TEST(Log, ALineTooLongForADatagramIsSaidLostAsSuch)
{
    TempDir dir;
    const std::string socketPath = dir.File("log.sock");
    HeldListener socket(socketPath);
    const std::string marker = dir.File("burst-done");
    // Far beyond the largest datagram a unix socket takes (the socket's send buffer).
    BackgroundProcess probe({BuiltProgram("tests/kit/frame_probe")},
                            {{"PROBE_MODE", "burst"}, {"PROBE_LINES", "1"}, {"PROBE_LINE_PAD", "4000000"},
                             {"PROBE_MARKER", marker}, {"COREDATA_LOG_SOCKET", socketPath}});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(marker) || !probe.Running(); }, 60s));
    WriteFile(marker + ".go", "");
    Got got;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!got.last && std::chrono::steady_clock::now() < deadline) {
        const std::string text = socket.Take(1s);
        if (!text.empty())
            got.Add(text);
    }
    EXPECT_TRUE(got.last);
    EXPECT_TRUE(got.numbers.empty());
    EXPECT_EQ(got.counts, std::vector<int>{1});
    EXPECT_EQ(got.reasons, std::vector<std::string>{"too long for a datagram"});
    EXPECT_EQ(probe.Wait(60s), 0);
}

// A daemon whose listener took none of the lines it logged before it went into the
// background: the copies it held go from the background process, with its later lines.
TEST(Log, CopiesHeldAtADaemonsStartGoFromTheDaemon)
{
    const int burst = 50;
    TempDir dir;
    HeldListener socket(dir.File("log.sock"));
    const std::string marker = dir.File("daemon-pid");
    ProcessResult parent =
        RunProcess({BuiltProgram("tests/kit/frame_probe")},
                   {{"PROBE_MODE", "daemon"}, {"PROBE_LINES", std::to_string(burst)}, {"PROBE_LINE_PAD", "2000"},
                    {"PROBE_MARKER", marker}, {"COREDATA_LOG_SOCKET", dir.File("log.sock")}});
    EXPECT_EQ(parent.exitStatus, 0);
    EXPECT_TRUE(WaitUntil([&] { return !ReadFile(marker).empty(); }, 60s));
    Got got;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!got.last && std::chrono::steady_clock::now() < deadline) {
        const std::string text = socket.Take(1s);
        if (!text.empty())
            got.Add(text);
    }
    EXPECT_TRUE(got.last);
    EXPECT_EQ(got.Accounted(), burst) << got.numbers.size() << " lines came, " << got.Lost() << " were said lost";
}

INSTANTIATE_TEST_SUITE_P(Log, LogCopies,
                         ::testing::Values(Listener::TakesALineEvery300ms, Listener::TakesNone,
                                           Listener::TakesNoneToTheEnd, Listener::NotThere),
                         [](const ::testing::TestParamInfo<Listener>& info) {
                             switch (info.param) {
                             case Listener::TakesALineEvery300ms:
                                 return "ListenerTakesALineEvery300ms";
                             case Listener::TakesNone:
                                 return "ListenerTakesNoneDuringTheBurst";
                             case Listener::TakesNoneToTheEnd:
                                 return "ListenerTakesNoneUntilTheProgramEnded";
                             case Listener::NotThere:
                                 return "NoListenerDuringTheBurst";
                             }
                             return "";
                         });

} // namespace
