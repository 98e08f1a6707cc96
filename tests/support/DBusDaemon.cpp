/*
 * Starts dbus-daemon in the foreground on a socket in the object's temp folder, waits until it
 * accepts connections, and stops it with SIGTERM and a wait. Limit reads single values from the
 * shared limits file that the generated bus config includes.
 */
#include "support/DBusDaemon.h"

#include "support/Process.h"

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace coredata::test {

std::string DBusDaemon::LimitsFile()
{
    // The folder is fixed at build time by COREDATA_SOURCE_DIR.
    return std::string(COREDATA_SOURCE_DIR) + "/scripts/bus-limits.conf";
}

long long DBusDaemon::Limit(const std::string& name)
{
    const std::string text = ReadFile(LimitsFile());
    const std::string opening = "<limit name=\"" + name + "\">";
    const std::string::size_type at = text.find(opening);
    if (at == std::string::npos)
        throw std::runtime_error(LimitsFile() + " sets no " + name);
    // std::stoll skips leading blanks and stops at the closing tag, so <limit
    // name="x">1024</limit> gives 1024; a body that is not a number throws std::invalid_argument.
    return std::stoll(text.substr(at + opening.size()));
}

DBusDaemon::DBusDaemon(const std::string& policy)
{
    std::string socket = dir_.File("bus");
    address_ = "unix:path=" + socket;
    std::string config = dir_.File("bus.conf");
    // The caller's policy rules come after the allow-everything rules, so a deny rule given there
    // wins over them.
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>custom</type>\n"
              "  <listen>" + address_ + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow user=\"*\"/>\n"
              "    <allow own=\"*\"/>\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow receive_sender=\"*\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n" +
                  policy +
              "  </policy>\n"
              "  <include>" + LimitsFile() + "</include>\n"
              "</busconfig>\n");
    pid_ = Spawn({"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config});
    // The socket file appears before the daemon accepts: wait until a connection goes through.
    auto accepts = [&] {
        sockaddr_un address{};
        // The path must leave room for the terminating NUL, which the zero-initialized address
        // supplies.
        if (socket.size() >= sizeof(address.sun_path) || !FileExists(socket))
            return false;
        address.sun_family = AF_UNIX;
        socket.copy(address.sun_path, socket.size());
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    };
    if (!WaitUntil(accepts, std::chrono::milliseconds(ProgramStartLimitMs))) {
        // Stopping first keeps a half-started daemon from outliving the failed constructor.
        Stop();
        throw std::runtime_error("dbus-daemon did not start");
    }
}

DBusDaemon::~DBusDaemon()
{
    Stop();
}

void DBusDaemon::Stop()
{
    // pid_ is -1 after a stop, so the destructor does nothing after an explicit Stop.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // waitpid reaps the child so it does not linger as a zombie.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

} // namespace coredata::test
