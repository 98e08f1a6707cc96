#pragma once

#include "support/ForegroundDaemon.h"

#include <string>

namespace coredata::test {

// The built data-store server running in the foreground ("--no-daemon") on a
// test bus. The constructor returns once the server has logged "started", that
// is once it owns its name or waits in the queue for it, and serves its control
// object. Suites that use it name `quindelad` among their DEPENDS.
class QuindeladProcess : public ForegroundDaemon {
public:
    explicit QuindeladProcess(const std::string& busAddress, const Environment& extra = {});

    static std::string Program();
};

} // namespace coredata::test
