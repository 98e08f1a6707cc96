#include "support/LogCapture.h"

#include "kit/Log.h"

#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace coredata::test {

LogCapture::LogCapture()
{
    kit::Log::SetSink([this](int priority, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({priority, line});
    });
}

LogCapture::~LogCapture()
{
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
    if (fd_ < 0 || path_.size() >= sizeof(address.sun_path))
        throw std::runtime_error("cannot make log socket " + path_);
    path_.copy(address.sun_path, path_.size());
    unlink(path_.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot bind log socket " + path_);
}

LogListener::~LogListener()
{
    if (fd_ >= 0)
        close(fd_);
    unlink(path_.c_str());
}

void LogListener::Drain()
{
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0)
            return;
        lines_.emplace_back(buffer, static_cast<size_t>(n));
    }
}

std::vector<std::string> LogListener::Lines()
{
    Drain();
    return lines_;
}

bool LogListener::WaitFor(const std::string& text, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Drain();
        for (const auto& line : lines_)
            if (ParseSyslogLine(line).text.find(text) != std::string::npos)
                return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

LogLine ParseSyslogLine(const std::string& raw)
{
    LogLine line{-1, raw};
    if (raw.size() > 2 && raw[0] == '<') {
        auto end = raw.find('>');
        if (end != std::string::npos) {
            line.priority = std::stoi(raw.substr(1, end - 1));
            line.text = raw.substr(end + 1);
        }
    }
    return line;
}

} // namespace coredata::test
