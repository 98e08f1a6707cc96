#include "support/QuindeladProcess.h"

#include <stdexcept>

namespace coredata::test {

std::string QuindeladProcess::Program()
{
    return BuiltProgram("server/quindelad");
}

QuindeladProcess::QuindeladProcess(const std::string& busAddress, const Environment& extra)
{
    logs_ = std::make_unique<LogListener>(dir_.File("log.sock"));
    Environment env = extra;
    env["COREDATA_BUS_ADDRESS"] = busAddress;
    env["COREDATA_LOG_SOCKET"] = logs_->SocketPath();
    // Should the server fail, the frame's fatal-error command stays in the test folder.
    env.emplace("COREDATA_ROOT", dir_.Path());
    process_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{Program(), "--no-daemon"}, env);
    if (!logs_->WaitFor("started"))
        throw std::runtime_error("quindelad did not start on " + busAddress);
}

QuindeladProcess::~QuindeladProcess() = default;

} // namespace coredata::test
