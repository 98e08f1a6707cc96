#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

namespace kit {

// The one place where the system's fixed paths, addresses and commands are read.
// Each keeps its built-in value unless the environment overrides it:
//
//   COREDATA_BUS_ADDRESS   bus address                 "unix:path=/tmp/coredata-dbus"
//   COREDATA_ROOT          prefix of every fixed path  "" (paths stand as written)
//   COREDATA_CAN0          first CAN device            "socketcan:can0"
//   COREDATA_CAN1          second CAN device           "socketcan:can1"
//   COREDATA_CAN_SIM_DIR   folder of the simulated CAN buses ("sim:<name>" devices) "/tmp/coredata-can"
//   COREDATA_HALT_COMMAND  command that halts the board "init 0"
//   COREDATA_LOG_SOCKET    datagram socket that receives a copy of every log line (unset: none)
//   COREDATA_DISPLAY_WRITE_GUARD  byte the display module expects before a guarded register write "0xA5"
//   COREDATA_DISPLAY_KEEPALIVE    byte of the display module's keep-alive write "0x5A"
//   COREDATA_J1939_LOG_LIMIT      size in bytes at which the J1939 log starts anew "16777216" (16 MiB)
//   COREDATA_SDO_BLOCK_UPLOAD_LIMIT  largest block upload accepted from a CANopen node, bytes "65536"
//
// Values are read from the environment on every call, so a test may change them.
class Settings {
public:
    static std::string BusAddress();
    static std::string Root();
    // The fixed path with the root prefix in front, e.g. Path("/8350/etc/config.db").
    static std::string Path(const std::string& fixedPath);
    static std::string Can0();
    static std::string Can1();
    static std::string CanSimDir();
    static std::string HaltCommand();
    static std::string LogSocket();
    // Bytes of the display module's register protocol. A value that is not one byte
    // (decimal, 0x hexadecimal or 0 octal) gives the built-in value.
    static unsigned char DisplayWriteGuardByte();
    static unsigned char DisplayKeepAliveByte();
    // A value that is not a positive decimal number of bytes gives the built-in value.
    static std::uint64_t J1939LogLimit();
    // A value that is not a whole number gives the built-in value.
    static std::size_t SdoBlockUploadLimit();

    // The shell command that sets the bool item "FatalSystemError" through the
    // command-line data-item client.
    static std::string FatalSystemErrorCommand();

    // Quotes a text for the POSIX shell so that it stays one word, whatever it holds.
    static std::string ShellQuote(const std::string& text);

private:
    static std::string Get(const char* name, const char* builtIn);
    static unsigned char GetByte(const char* name, unsigned char builtIn);
};

} // namespace kit
