#pragma once

// This test process as the persistence daemon's lines name a process that holds a lock.

#include <fstream>
#include <string>
#include <unistd.h>

namespace coredata::test {

// The program of this process, as the kernel names it (up to 15 characters).
inline std::string ThisProgram()
{
    std::ifstream comm("/proc/self/comm");
    std::string program;
    std::getline(comm, program);
    return program;
}

// "process <pid> (<program>)".
inline std::string ThisProcess()
{
    return "process " + std::to_string(getpid()) + " (" + ThisProgram() + ")";
}

} // namespace coredata::test
