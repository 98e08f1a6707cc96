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

} // namespace coredata::test
