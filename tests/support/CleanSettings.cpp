// Linked into every test program (tests/CMakeLists.txt): the program starts without
// the COREDATA_* settings of the shell that runs it. A shell beside a running demo has
// the demo's root, bus and CAN folder exported; a test that took them would start its
// processes on the demo's bus, remove its sockets or join its CAN buses. Each test sets
// what it needs, and the processes it starts get that and nothing else of the kind.
// A switch of the tests themselves (COREDATA_RECORD_*, which re-records expected runs)
// stays.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Before any static object of the program is made, so that none reads a setting of the
// shell.
__attribute__((constructor(101))) void ClearInheritedSettings()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* text = *entry;
        const char* equals = std::strchr(text, '=');
        if (std::strncmp(text, "COREDATA_", 9) == 0 && std::strncmp(text, "COREDATA_RECORD_", 16) != 0 && equals)
            names.emplace_back(text, equals);
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
}

} // namespace
