#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace coredata::test {

struct LogLine {
    int priority;
    std::string text;
    // The program that sent it (lines of another process only).
    std::string program = {};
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

// Receives the log lines of child processes through COREDATA_LOG_SOCKET, as they come:
// a thread of its own takes in every datagram at once, so the programs never find its
// queue full, and every call takes in what waits first, so it sees every line sent
// before it. Each line arrives as "<facility|priority>program: text".
class LogListener {
public:
    explicit LogListener(const std::string& socketPath);
    ~LogListener();
    LogListener(const LogListener&) = delete;
    LogListener& operator=(const LogListener&) = delete;

    const std::string& SocketPath() const { return path_; }
    // Everything received so far, oldest first (the raw datagrams).
    std::vector<std::string> Lines();
    // Waits until a line contains the text; the text of lines is without the "<n>program: " head.
    bool WaitFor(const std::string& text, int timeoutMs = 20000);

private:
    void Receive();
    // Takes in every datagram waiting on the socket; the mutex held.
    void TakeIn();

    std::string path_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
    std::thread reader_;
};

// Splits a received line into the priority of its "<n>" head (facility bits kept), the
// program that sent it and its text.
LogLine ParseSyslogLine(const std::string& raw);

} // namespace coredata::test
