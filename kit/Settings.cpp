#include "kit/Settings.h"

#include <cstdlib>

namespace kit {

std::string Settings::Get(const char* name, const char* builtIn)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string(builtIn);
}

std::string Settings::BusAddress() { return Get("COREDATA_BUS_ADDRESS", "unix:path=/tmp/coredata-dbus"); }
std::string Settings::Root() { return Get("COREDATA_ROOT", ""); }
std::string Settings::Path(const std::string& fixedPath) { return Root() + fixedPath; }
std::string Settings::Can0() { return Get("COREDATA_CAN0", "socketcan:can0"); }
std::string Settings::Can1() { return Get("COREDATA_CAN1", "socketcan:can1"); }
std::string Settings::HaltCommand() { return Get("COREDATA_HALT_COMMAND", "init 0"); }
std::string Settings::LogSocket() { return Get("COREDATA_LOG_SOCKET", ""); }

std::string Settings::FatalSystemErrorCommand()
{
    return ShellQuote(Path("/8350/rc/kelvquin")) + " set bool FatalSystemError \"1\"";
}

std::string Settings::ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

} // namespace kit
