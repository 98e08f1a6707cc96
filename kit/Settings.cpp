/*
 * Reads each setting from the environment on every call and falls back to a built-in value when
 * the variable is unset or, for the numeric settings, does not parse. Text settings go through
 * Get. The byte and size settings share ParseUnsigned, and each then applies its own range rules
 * on top.
 */
#include "kit/Settings.h"

#include <cerrno>
#include <cstdlib>

namespace kit {

namespace {

// An unsigned whole number in the given base (0: decimal, 0x hexadecimal or 0
// octal), the whole text and nothing else; no sign, nothing out of range.
bool ParseUnsigned(const char* value, int base, unsigned long long& parsed)
{
    // Rejects unset, empty and leading-minus texts first, because strtoull would accept "-1" as a
    // negated, huge value.
    if (!value || !*value || value[0] == '-')
        return false;
    char* end = nullptr;
    // errno is cleared first because strtoull sets it only on failure; an overflowing value then
    // sets ERANGE and is rejected.
    errno = 0;
    parsed = std::strtoull(value, &end, base);
    // A trailing character, as in "12k", leaves end short of the terminator, so the text is
    // rejected.
    return errno == 0 && *end == '\0';
}

} // namespace

std::string Settings::Get(const char* name, const char* builtIn)
{
    const char* value = std::getenv(name);
    // An unset variable gives the built-in value, but a variable set to an empty text gives an
    // empty string.
    return value ? std::string(value) : std::string(builtIn);
}

std::string Settings::BusAddress() { return Get("COREDATA_BUS_ADDRESS", "unix:path=/tmp/coredata-dbus"); }
std::string Settings::Root() { return Get("COREDATA_ROOT", ""); }
// With root "/sim", Path("/8350/etc/config.db") gives "/sim/8350/etc/config.db"; with no root the
// path stays unchanged.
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
    // The first-digit check rejects "0", "0100" and "+5" before parsing, so only texts starting
    // with 1 to 9 can count.
    const char* value = std::getenv("COREDATA_J1939_LOG_LIMIT");
    unsigned long long parsed = 0;
    // Positive and decimal only: no leading zero, sign or base prefix.
    if (!value || *value < '1' || *value > '9' || !ParseUnsigned(value, 10, parsed))
        return builtIn;
    return parsed;
}

std::size_t Settings::SdoBlockUploadLimit()
{
    const std::size_t builtIn = 64 * 1024;
    unsigned long long parsed = 0;
    // Base 0, so "0x10000" and "65536" both give 65536, and "0" is accepted as zero.
    return ParseUnsigned(std::getenv("COREDATA_SDO_BLOCK_UPLOAD_LIMIT"), 0, parsed) ? static_cast<std::size_t>(parsed)
                                                                                       : builtIn;
}

unsigned char Settings::GetByte(const char* name, unsigned char builtIn)
{
    unsigned long long parsed = 0;
    // "0x100" parses to 256 and falls back to the built-in value; "0377" is octal 255 and is kept.
    if (!ParseUnsigned(std::getenv(name), 0, parsed) || parsed > 0xFF)
        return builtIn;
    return static_cast<unsigned char>(parsed);
}

std::string Settings::FatalSystemErrorCommand()
{
    // Only the path is quoted, so a root with spaces or quotes still gives one shell word.
    return ShellQuote(Path("/8350/rc/kelvquin")) + " set bool FatalSystemError \"1\"";
}

std::string Settings::ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Each quote closes the quoting, adds an escaped quote and reopens it: a'b becomes
        // 'a'\''b', and an empty text becomes ''.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

} // namespace kit
