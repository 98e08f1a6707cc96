#include "kit/Log.h"

#include "kit/Settings.h"

#include <cstdio>
#include <mutex>
#include <sys/socket.h>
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

// A copy of the line, in syslog's "<facility|priority>text" form, for a listener
// named by COREDATA_LOG_SOCKET (tests of daemonised programs read it there).
void Log::Mirror(int priority, const std::string& line)
{
    std::string path = Settings::LogSocket();
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    std::string datagram = "<" + std::to_string(LOG_DAEMON | priority) + ">" + line;
    sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    close(fd);
}

} // namespace kit
