#include "kit/Log.h"

#include "kit/Settings.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kit {

namespace {

std::mutex sinkMutex;
Log::Sink& CurrentSink()
{
    static Log::Sink sink;
    return sink;
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

} // namespace

Log::Log()
{
    openlog(nullptr, 0, LOG_DAEMON);
}

Log::~Log() = default;

Log* Log::Instance()
{
    static std::shared_ptr<Log> instance(new Log());
    return instance.get();
}

void Log::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    CurrentSink() = std::move(sink);
}

void Log::Write(int priority, const std::string& format, va_list args)
{
    Deliver(priority, format.c_str(), args);
}

void Log::Send(int priority, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Deliver(priority, format, args);
    va_end(args);
}

void Log::Deliver(int priority, const char* format, va_list args)
{
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = CurrentSink();
    }
    if (sink) {
        sink(priority, Format(format, args));
        return;
    }
    if (!Settings::LogSocket().empty())
        Mirror(priority, Format(format, args));
    vsyslog(priority, format, args);
}

namespace {

// How long a line's copy waits for room in the listener's queue (a datagram socket
// queues only a few lines). Once a line was lost, the copies wait no more until the
// listener takes one again, so a listener that reads nothing costs the program one wait.
constexpr long CopyWaitMs = 500;

// The copies' one socket and the count of the lines lost since the last copy that went.
struct Copies {
    std::mutex mutex;
    int fd = -1;
    unsigned long lost = 0;
};

Copies& TheCopies()
{
    static Copies* copies = new Copies(); // used up to the process's very end
    return *copies;
}

} // namespace

// A copy of the line, in syslog's "<facility|priority>program: text" form, for a
// listener named by COREDATA_LOG_SOCKET (the demo shows the lines, tests of daemonised
// programs read them there). The copy waits up to CopyWaitMs for room; a line that
// still finds none is lost to the listener (syslog has it), and the next copy that goes
// is preceded by one that says how many were lost.
void Log::Mirror(int priority, const std::string& line)
{
    const std::string path = Settings::LogSocket();
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const auto* to = reinterpret_cast<const sockaddr*>(&address);

    Copies& copies = TheCopies();
    std::lock_guard<std::mutex> lock(copies.mutex);
    if (copies.fd < 0) {
        copies.fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (copies.fd < 0)
            return;
        const timeval wait{CopyWaitMs / 1000, (CopyWaitMs % 1000) * 1000};
        setsockopt(copies.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    }
    const auto send = [&](int linePriority, const std::string& text, int flags) {
        const std::string datagram =
            "<" + std::to_string(LOG_DAEMON | linePriority) + ">" + program_invocation_short_name + ": " + text;
        ssize_t sent;
        do
            sent = sendto(copies.fd, datagram.data(), datagram.size(), flags | MSG_NOSIGNAL, to, sizeof address);
        while (sent < 0 && errno == EINTR);
        return sent == static_cast<ssize_t>(datagram.size());
    };
    if (copies.lost > 0) {
        const std::string note = std::to_string(copies.lost) + (copies.lost == 1 ? " log line" : " log lines") +
                                 " lost here before this one: the listener's queue stayed full (the system log has " +
                                 (copies.lost == 1 ? "it)" : "them)");
        if (!send(LOG_WARNING, note, MSG_DONTWAIT)) {
            ++copies.lost;
            return;
        }
        copies.lost = 0;
    }
    if (!send(priority, line, 0))
        ++copies.lost;
}

} // namespace kit
