#pragma once

#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace coredata::test {

// The built data-store server running in the foreground ("--no-daemon") on a
// test bus, with its log lines received here. The constructor returns once the
// server has logged "started", that is once it owns its name or waits in the
// queue for it, and serves its control object. Suites that use it name
// `quindelad` among their DEPENDS.
class QuindeladProcess {
public:
    explicit QuindeladProcess(const std::string& busAddress, const Environment& extra = {});
    ~QuindeladProcess();
    QuindeladProcess(const QuindeladProcess&) = delete;
    QuindeladProcess& operator=(const QuindeladProcess&) = delete;

    LogListener& Logs() { return *logs_; }
    BackgroundProcess& Process() { return *process_; }

    static std::string Program();

private:
    TempDir dir_;
    std::unique_ptr<LogListener> logs_;
    std::unique_ptr<BackgroundProcess> process_;
};

} // namespace coredata::test
