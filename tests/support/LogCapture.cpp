/*
 * LogCapture puts a sink on kit::Log for this process's lines, and LogListener binds a Unix
 * datagram socket that child processes send to. The listener's reader thread polls the socket and
 * a stop pipe, drains datagrams under the mutex and wakes waiters; Lines and WaitFor drain first
 * as well, so a line sent before the call is never missed. ParseSyslogLine splits a raw datagram
 * into priority, program and text.
 */
#include "support/LogCapture.h"

#include "kit/Log.h"

#include <chrono>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace coredata::test {

LogCapture::LogCapture()
{
    // The sink takes the same mutex as Lines and Clear, so capturing and reading can happen on
    // different threads.
    kit::Log::SetSink([this](int priority, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({priority, line});
    });
}

LogCapture::~LogCapture()
{
    // Removing the sink keeps any later log line from reaching this object once it is gone.
    kit::Log::SetSink(nullptr);
}

std::vector<LogLine> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Texts(int priority) const
{
    std::vector<std::string> texts;
    for (const auto& line : Lines())
        if (line.priority == priority)
            texts.push_back(line.text);
    return texts;
}

bool LogCapture::Contains(const std::string& text) const
{
    for (const auto& line : Lines())
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

LogListener::LogListener(const std::string& socketPath) : path_(socketPath)
{
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, so a path of its full size is refused; address
    // was zeroed, so the copy needs no terminator.
    if (fd_ < 0 || path_.size() >= sizeof(address.sun_path) || pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make log socket " + path_);
    path_.copy(address.sun_path, path_.size());
    // Removes a socket file left at the path, which would make bind fail.
    unlink(path_.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot bind log socket " + path_);
    reader_ = std::thread([this] { Receive(); });
}

LogListener::~LogListener()
{
    // One byte on the stop pipe wakes the reader's poll; if it cannot be written the join would
    // hang, so the process ends instead.
    if (write(stop_[1], "x", 1) != 1)
        std::terminate();
    reader_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(fd_);
    unlink(path_.c_str());
}

void LogListener::Receive()
{
    for (;;) {
        pollfd watched[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (poll(watched, 2, -1) < 0)
            continue;
        // The stop pipe is checked first, so a stop ends the thread even while datagrams wait.
        if (watched[1].revents)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            TakeIn();
        }
        arrived_.notify_all();
    }
}

void LogListener::TakeIn()
{
    std::vector<char> buffer(65536);
    for (;;) {
        // With MSG_DONTWAIT recv returns -1 once the queue is empty, which ends the drain; each
        // datagram becomes one line of at most 64 KiB.
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0)
            return;
        lines_.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
}

std::vector<std::string> LogListener::Lines()
{
    std::lock_guard<std::mutex> lock(mutex_);
    TakeIn();
    return lines_;
}

bool LogListener::WaitFor(const std::string& text, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    TakeIn();
    std::size_t looked = 0;
    // looked lives across wake-ups, so each wake scans only the lines added since the last one.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (; looked < lines_.size(); ++looked)
            if (ParseSyslogLine(lines_[looked]).text.find(text) != std::string::npos)
                return true;
        return false;
    });
}

LogLine ParseSyslogLine(const std::string& raw)
{
    LogLine line{-1, raw};
    if (raw.size() > 2 && raw[0] == '<') {
        auto end = raw.find('>');
        if (end != std::string::npos) {
            // For "<14>hoarvend: started" this gives priority 14, then program "hoarvend" and text
            // "started" below.
            line.priority = std::stoi(raw.substr(1, end - 1));
            line.text = raw.substr(end + 1);
        }
    }
    // The program's name: no space in it, then ": ".
    const auto colon = line.text.find(": ");
    // find gives npos when there is no space at all, which is greater than colon, so such a text
    // also has its program split off.
    if (colon != std::string::npos && colon > 0 && line.text.find(' ') > colon) {
        line.program = line.text.substr(0, colon);
        line.text.erase(0, colon + 2);
    }
    return line;
}

} // namespace coredata::test
