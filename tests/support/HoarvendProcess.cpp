#include "support/HoarvendProcess.h"

#include <stdexcept>
#include <vector>

namespace coredata::test {

std::string HoarvendProcess::Program()
{
    return BuiltProgram("persistence/hoarvend");
}

HoarvendProcess::HoarvendProcess(const std::string& root, const Environment& env)
{
    logs_ = std::make_unique<LogListener>(dir_.File("log.sock"));
    Environment own = env;
    own["COREDATA_LOG_SOCKET"] = logs_->SocketPath();
    // It works in the root folder, so nothing it leaves behind lands in the build tree.
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --no-daemon", root, Program()}, own);
    if (!logs_->WaitFor("started"))
        throw std::runtime_error("hoarvend did not start in " + root);
}

HoarvendProcess::~HoarvendProcess() = default;

} // namespace coredata::test
