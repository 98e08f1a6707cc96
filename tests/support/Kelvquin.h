#pragma once

#include "support/TempDir.h"

#include <string>
#include <vector>

namespace coredata::test {

// A root folder (for COREDATA_ROOT) whose "/8350/rc/kelvquin" only records
// its arguments, one call a line, so a test can see what the frame ran.
class KelvquinRecorder {
public:
    KelvquinRecorder();

    const std::string& Root() const { return dir_.Path(); }
    std::vector<std::string> Calls() const;

private:
    TempDir dir_;
    std::string record_;
};

// Runs the built kelvquin against the bus with the arguments: its output without the
// trailing line ends, or "<error>" when it failed.
std::string RunKelvquin(const std::string& busAddress, const std::vector<std::string>& args);

// Makes the store "<root>/8350/etc/config.db" from the SQL scripts (paths below the
// source folder, such as "persistence/demo-store.sql"), run in order. Throws
// std::runtime_error with sqlite3's message when one fails.
void MakeStore(const std::string& root, const std::vector<std::string>& scripts);

} // namespace coredata::test
