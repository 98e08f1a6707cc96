#pragma once

#include "support/ForegroundDaemon.h"

#include <string>

namespace coredata::test {

// The built persistence daemon running in the foreground ("--no-daemon") in the
// test's root folder, on the bus and root the environment names. The
// constructor returns once the daemon has logged "started", that is once every
// row of the store is declared. Suites that use it name `hoarvend` among their
// DEPENDS.
class HoarvendProcess : public ForegroundDaemon {
public:
    HoarvendProcess(const std::string& root, const Environment& env);

    static std::string Program();
};

} // namespace coredata::test
