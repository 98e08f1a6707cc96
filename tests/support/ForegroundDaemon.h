#pragma once

#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace coredata::test {

// A built daemon of this system running in the foreground, with its log lines
// received here. The constructor returns once the daemon has logged "started",
// and throws when it does not.
class ForegroundDaemon {
public:
    ForegroundDaemon(const ForegroundDaemon&) = delete;
    ForegroundDaemon& operator=(const ForegroundDaemon&) = delete;

    LogListener& Logs() { return *logs_; }
    BackgroundProcess& Process() { return *process_; }

protected:
    ForegroundDaemon();
    ~ForegroundDaemon();
    // Runs argv with env plus the log socket; `what` names the daemon in the error.
    void Start(const std::vector<std::string>& argv, Environment env, const std::string& what);
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::unique_ptr<LogListener> logs_;
    std::unique_ptr<BackgroundProcess> process_;
};

} // namespace coredata::test
