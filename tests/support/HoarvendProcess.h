#pragma once

#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace coredata::test {

// The built persistence daemon running in the foreground ("--no-daemon") in the
// test's root folder, on the bus and root the environment names, with its log
// lines received here. The constructor returns once the daemon has logged
// "started", that is once every row of the store is declared. Suites that use
// it name `hoarvend` among their DEPENDS.
class HoarvendProcess {
public:
    HoarvendProcess(const std::string& root, const Environment& env);
    ~HoarvendProcess();
    HoarvendProcess(const HoarvendProcess&) = delete;
    HoarvendProcess& operator=(const HoarvendProcess&) = delete;

    LogListener& Logs() { return *logs_; }
    BackgroundProcess& Process() { return *process_; }

    static std::string Program();

private:
    TempDir dir_;
    std::unique_ptr<LogListener> logs_;
    std::unique_ptr<BackgroundProcess> process_;
};

} // namespace coredata::test
