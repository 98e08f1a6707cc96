/*
 * Starts a daemon child that logs to this object's listener socket, and waits for its start-up
 * line.
 */
#include "support/ForegroundDaemon.h"

#include <stdexcept>

namespace coredata::test {

ForegroundDaemon::ForegroundDaemon() : logs_(std::make_unique<LogListener>(dir_.File("log.sock"))) {}

ForegroundDaemon::~ForegroundDaemon() = default;

void ForegroundDaemon::Start(const std::vector<std::string>& argv, Environment env, const std::string& what)
{
    // The listener's socket joins the environment before the process is made from it.
    env["COREDATA_LOG_SOCKET"] = logs_->SocketPath();
    process_ = std::make_unique<BackgroundProcess>(argv, env);
    if (!logs_->WaitFor("started", ProgramStartLimitMs))
        throw std::runtime_error(what + " did not start");
}

} // namespace coredata::test
