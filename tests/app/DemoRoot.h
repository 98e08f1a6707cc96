#pragma once

// scripts/start-truck of the source tree and what it leaves under the root of a demo:
// for the tests that start the demo as a user does.
#include "support/Process.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace coredata::test {

inline const std::string& StartTruckScript()
{
    static const std::string path = std::string(COREDATA_SOURCE_DIR) + "/scripts/start-truck";
    return path;
}

// The starter on the build folder, in the background, its output (both streams) in the file.
inline std::unique_ptr<BackgroundProcess> StartDemo(const std::string& build, const std::string& output,
                                                    const Environment& env)
{
    return std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$1\" >\"$2\" 2>&1", StartTruckScript(), build, output},
        env);
}

// How long the starter waits for each program it starts to be ready, and for the control
// program to say how it runs, before it gives up on the demo: a test waits as long.
inline constexpr std::chrono::seconds ProgramReadyLimit{300};
// How long the starter gives each program to end at the stop, before it kills it; with
// the log printer, the bus daemon, the data store, the persistence daemon, the simulated
// truck and the control program, six times as long. Besides, it gives the persistence
// daemon's shutdown phase and a program that ends by itself (its bus or its data store
// gone) each ProgramEndLimit: the persistence daemon and the control program together
// at most four (the phase, a question on the bus in flight, the daemon's end after the
// data store's; or each one's end by itself). The stop of the whole demo takes at most
// all that, and a little more for the kills.
inline constexpr std::chrono::seconds ProgramStopLimit{5};
inline constexpr std::chrono::seconds ProgramEndLimit{10};
inline constexpr std::chrono::seconds DemoStopLimit{6 * ProgramStopLimit + 4 * ProgramEndLimit +
                                                    std::chrono::seconds(30)};
// A stop ends within this of its signal whatever one program does (stalled, killed,
// gone): the control program's end, one question to the data store that is not
// answered, then the bus and the data store's ends, with which the persistence daemon
// ends.
inline constexpr std::chrono::seconds StalledStopLimit{25};

// The starter's lines "start-truck: <name> started (pid N)" in its output so far: one per
// program.
inline std::size_t StartedPrograms(const std::string& output)
{
    std::size_t count = 0;
    std::istringstream lines(ReadFile(output));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("start-truck: ", 0) == 0 && line.find(" started (pid ") != std::string::npos)
            ++count;
    return count;
}

// Waits until the condition holds or the starter has ended, as long as the starter itself
// may take: each program it starts gets ProgramReadyLimit from the start of the one
// before it, as the starter gives it. Whether the condition holds in the end.
inline bool WaitForTheStarter(BackgroundProcess& starter, const std::string& output, const std::function<bool()>& condition)
{
    for (std::size_t seen = StartedPrograms(output);;) {
        std::size_t count = seen;
        const bool moved = WaitUntil(
            [&] { return condition() || !starter.Running() || (count = StartedPrograms(output)) > seen; },
            ProgramReadyLimit);
        if (condition())
            return true;
        if (!moved || !starter.Running())
            return false;
        seen = count;
    }
}

// The processes of run/pids under the root: name and pid, in start order.
inline std::vector<std::pair<std::string, pid_t>> DemoPids(const std::string& root)
{
    std::vector<std::pair<std::string, pid_t>> pids;
    std::istringstream lines(ReadFile(root + "/run/pids"));
    std::string name;
    for (pid_t pid; lines >> name >> pid;)
        pids.emplace_back(name, pid);
    return pids;
}

// The file's inode, 0 when there is none: a socket made again has another.
inline ino_t Inode(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

} // namespace coredata::test
