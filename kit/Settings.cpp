#include "kit/Settings.h"

#include <cerrno>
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
std::string Settings::CanSimDir() { return Get("COREDATA_CAN_SIM_DIR", "/tmp/coredata-can"); }
std::string Settings::HaltCommand() { return Get("COREDATA_HALT_COMMAND", "init 0"); }
std::string Settings::LogSocket() { return Get("COREDATA_LOG_SOCKET", ""); }
unsigned char Settings::DisplayWriteGuardByte() { return GetByte("COREDATA_DISPLAY_WRITE_GUARD", 0xA5); }
unsigned char Settings::DisplayKeepAliveByte() { return GetByte("COREDATA_DISPLAY_KEEPALIVE", 0x5A); }

std::uint64_t Settings::J1939LogLimit()
{
    const std::uint64_t builtIn = 16u * 1024 * 1024;
    const char* value = std::getenv("COREDATA_J1939_LOG_LIMIT");
    if (!value || *value < '1' || *value > '9')
        return builtIn;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0')
        return builtIn;
    return parsed;
}

std::size_t Settings::SdoBlockUploadLimit()
{
    const std::size_t builtIn = 64 * 1024;
    const char* value = std::getenv("COREDATA_SDO_BLOCK_UPLOAD_LIMIT");
    if (!value || !*value || value[0] == '-')
        return builtIn;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(value, &end, 0);
    return (errno != 0 || *end != '\0') ? builtIn : static_cast<std::size_t>(parsed);
}

unsigned char Settings::GetByte(const char* name, unsigned char builtIn)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return builtIn;
    char* end = nullptr;
    errno = 0;
    const unsigned long parsed = std::strtoul(value, &end, 0);
    if (errno != 0 || *end != '\0' || parsed > 0xFF || value[0] == '-')
        return builtIn;
    return static_cast<unsigned char>(parsed);
}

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
