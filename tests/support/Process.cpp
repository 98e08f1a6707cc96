/*
 * Starts other programs with posix_spawnp, either run to their end with output and error collected
 * through pipes (RunProcess) or in the background sharing the test's streams (Spawn,
 * BackgroundProcess). ChildImage builds the argument and environment arrays for both paths.
 * BackgroundProcess learns of the child's end only through Running, which Wait and the destructor
 * call, and keeps the status once the child is reaped. WaitUntil and TakeInFor poll every 5 ms on
 * the steady clock.
 */
#include "support/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace coredata::test {

namespace {

// What a child runs, started with posix_spawn: the child shares the test's memory until it
// executes instead of copying the page tables of a large instrumented process (a start in
// half the time of fork and exec), and it runs none of the test's code, so it cannot wait
// for a lock another thread held when it was made.
class ChildImage {
public:
    // The strings live in argvText and envText, and args and envp point into them. The pointers
    // are taken only after both string vectors are complete, because a later push_back could move
    // the strings and leave the pointers dangling.
    ChildImage(const std::vector<std::string>& argv, const Environment& env) : argvText(argv)
    {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            // A name is the text up to the first '='; an entry without '=' counts whole as its
            // name.
            const std::string name = text.substr(0, text.find('='));
            // A variable that `env` also sets is dropped here and added again below with the new
            // value. For example, with env {"COREDATA_ROOT": "/tmp/t"}, the inherited
            // COREDATA_ROOT entry is left out and "COREDATA_ROOT=/tmp/t" is appended at the end.
            bool replaced = false;
            for (const auto& setting : env)
                replaced = replaced || setting.first == name;
            if (!replaced)
                envText.push_back(text);
        }
        for (const auto& [name, value] : env)
            envText.push_back(name + "=" + value);
        for (const auto& a : argvText)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : envText)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }

    // Starts it with standard output and error on the given descriptors (-1: the test's).
    pid_t Spawn(int out = -1, int err = -1) const
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The dup2 actions run in the child. The duplicated descriptors 1 and 2 stay open across
        // exec even though the pipe ends carry O_CLOEXEC, since dup2 does not copy that flag.
        if (out >= 0)
            posix_spawn_file_actions_adddup2(&actions, out, 1);
        if (err >= 0)
            posix_spawn_file_actions_adddup2(&actions, err, 2);
        pid_t pid = -1;
        // posix_spawnp returns an error number instead of setting errno, and searches PATH when
        // the program name has no slash.
        const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + argvText.front() + ": " + std::strerror(error));
        return pid;
    }

private:
    std::vector<std::string> argvText;
    std::vector<std::string> envText;
    std::vector<char*> args;
    std::vector<char*> envp;
};

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const Environment& env)
{
    int out[2], err[2];
    // O_CLOEXEC keeps these ends out of any program spawned meanwhile, so end of file arrives as
    // soon as this child and its own descendants close them.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = -1;
    try {
        pid = ChildImage(argv, env).Spawn(out[1], err[1]);
    } catch (...) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        throw;
    }
    // The parent closes its write ends; otherwise the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    // Both pipes are polled together, so a child that fills one pipe while the test waits on the
    // other cannot stall.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            // A read of 0 (end of file) or an error closes that pipe and stops polling it; the
            // loop ends when both are closed.
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // The child is reaped only after both pipes have closed, and the wait is retried when a signal
    // interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // If waitpid failed, neither test holds and the result keeps exitStatus -1 and signal 0.
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

pid_t Spawn(const std::vector<std::string>& argv, const Environment& env)
{
    return ChildImage(argv, env).Spawn();
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const Environment& env)
    : pid_(Spawn(argv, env))
{
}

// A child that is still running gets SIGTERM and up to 5 s to end, then SIGKILL and another 5 s.
BackgroundProcess::~BackgroundProcess()
{
    if (!Running())
        return;
    Kill(SIGTERM);
    if (Wait(std::chrono::seconds(5)) == -2) {
        Kill(SIGKILL);
        Wait(std::chrono::seconds(5));
    }
}

bool BackgroundProcess::Running()
{
    if (reaped_)
        return false;
    // WNOHANG returns at once; status_ is filled only when the child was actually reaped (r ==
    // pid_).
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_)
        reaped_ = true;
    return !reaped_;
}

void BackgroundProcess::Kill(int signal)
{
    // Once the child is reaped its pid may belong to another process, so no signal is sent.
    if (!reaped_)
        ::kill(pid_, signal);
}

int BackgroundProcess::Wait(std::chrono::milliseconds limit)
{
    if (!WaitUntil([this] { return !Running(); }, limit))
        return -2;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int BackgroundProcess::Signal() const
{
    return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

// The condition is tested before the deadline, so a condition that already holds returns true even
// with a zero limit.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// `take` runs at least once, even when `time` is zero, and once more after the end has passed.
void TakeInFor(std::chrono::milliseconds time, const std::function<void()>& take)
{
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        take();
        if (std::chrono::steady_clock::now() >= end)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string BuiltProgram(const std::string& relativePath)
{
    // COREDATA_BINARY_DIR is a macro supplied by the build.
    return std::string(COREDATA_BINARY_DIR) + "/" + relativePath;
}

} // namespace coredata::test
