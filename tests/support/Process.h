#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace coredata::test {

struct ProcessResult {
    int exitStatus = -1;   // the exit code, or -1 when the process was killed by a signal
    int signal = 0;        // the signal that ended it, or 0
    std::string out;
    std::string err;
};

using Environment = std::map<std::string, std::string>;

// Runs a program to its end with extra environment settings, collecting its output.
ProcessResult RunProcess(const std::vector<std::string>& argv, const Environment& env = {});

// A program running in the background; killed (SIGTERM, then SIGKILL) when destroyed.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const Environment& env = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    void Kill(int signal);
    // Waits for the end; returns the exit status (or -1 for a signal, or -2 on time-out).
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The signal that ended the process once it has been reaped, else 0.
    int Signal() const;

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// Starts a program (searched on PATH) with the test's environment and `env` over it,
// its standard output and error the test's; its pid. Throws with the reason when it
// cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& env = {});

// How long a program may take to get ready on a loaded machine: what
// scripts/start-truck allows each (the bus daemon and the system's programs). A
// test that waits for a program's start waits this long.
constexpr int ProgramStartLimitMs = 300 * 1000;

// Polls a condition until it holds or the limit passes (for other processes only).
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Calls `take` every few milliseconds until the time has passed, and once at its end.
void TakeInFor(std::chrono::milliseconds time, const std::function<void()>& take);

// Path of a program built by this project.
std::string BuiltProgram(const std::string& relativePath);

} // namespace coredata::test
