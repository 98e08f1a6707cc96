#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace coredata::test {

struct LogLine {
    int priority;
    std::string text;
};

// Captures every kit::Log line of this process while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // The texts of the lines with this priority.
    std::vector<std::string> Texts(int priority) const;
    bool Contains(const std::string& text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// Receives the log lines of child processes through COREDATA_LOG_SOCKET.
// Each line arrives as "<facility|priority>text".
class LogListener {
public:
    explicit LogListener(const std::string& socketPath);
    ~LogListener();
    LogListener(const LogListener&) = delete;
    LogListener& operator=(const LogListener&) = delete;

    const std::string& SocketPath() const { return path_; }
    // Everything received so far, oldest first (the raw datagrams).
    std::vector<std::string> Lines();
    // Waits until a line contains the text; the text of lines is without the "<n>" head.
    bool WaitFor(const std::string& text, int timeoutMs = 20000);
    // Takes in what has arrived. The programs do not wait for a full queue, so a test
    // that runs long between the calls above takes in the lines as it goes.
    void Drain();

private:

    std::string path_;
    int fd_ = -1;
    std::vector<std::string> lines_;
};

// Strips "<n>" from a received line, returning the priority (facility bits kept) and text.
LogLine ParseSyslogLine(const std::string& raw);

} // namespace coredata::test
