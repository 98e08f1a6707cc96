#pragma once

// scripts/start-truck of the source tree and what it leaves under the root of a demo:
// for the tests that start the demo as a user does.
#include "support/Process.h"
#include "support/TempDir.h"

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
