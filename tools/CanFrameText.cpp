/*
 * Converts between can_frame structures and the text form of candump and cansend, and strips the
 * prefix from a device name. FormatFrame picks the identifier width from the frame's flags and
 * appends the data as hex pairs. ParseFrame does the reverse: it zeroes the frame first, then sets
 * it up from the text, and reports the first problem it meets in error.
 */
#include "tools/CanFrameText.h"

#include <cstdio>
#include <cstring>

namespace tools {

namespace {

// The value of one hex digit of either case, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates digits most significant first and stops with false at the first non-hex character.
// An empty string gives true with 0, so the caller checks the length itself. Eight digits fit,
// since unsigned long holds at least 32 bits.
bool ParseHex(const std::string& digits, unsigned long& value)
{
    value = 0;
    for (char c : digits) {
        int digit = HexDigit(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return true;
}

} // namespace

std::string FormatFrame(const can_frame& frame)
{
    char text[64];
    int n;
    // Extended and error frames both get eight digits. The error flag stays in the printed value,
    // while the RTR flag is masked off.
    if (frame.can_id & (CAN_EFF_FLAG | CAN_ERR_FLAG))
        n = std::snprintf(text, sizeof text, "%08X#", static_cast<unsigned>(frame.can_id & (CAN_EFF_MASK | CAN_ERR_FLAG)));
    else
        n = std::snprintf(text, sizeof text, "%03X#", static_cast<unsigned>(frame.can_id & CAN_SFF_MASK));
    std::string line(text, static_cast<size_t>(n));
    // A remote request prints R and no data, whatever its length.
    if (frame.can_id & CAN_RTR_FLAG)
        return line + "R";
    // The count is capped at CAN_MAX_DLEN even when can_dlc claims more, so data is not read past
    // its end.
    for (unsigned i = 0; i < frame.can_dlc && i < CAN_MAX_DLEN; ++i) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(frame.data[i]));
        line += text;
    }
    return line;
}

bool ParseFrame(const std::string& text, can_frame& frame, std::string& error)
{
    // Zeroing first leaves can_dlc at 0, which the data loop then uses as its write position.
    std::memset(&frame, 0, sizeof frame);
    size_t hash = text.find('#');
    if (hash == std::string::npos) {
        error = "no '#' between identifier and data";
        return false;
    }
    const std::string id = text.substr(0, hash);
    const std::string data = text.substr(hash + 1);
    unsigned long value = 0;
    // A three-digit identifier above 7FF, such as 800, passes this test and is refused just below.
    if (!ParseHex(id, value) || (id.size() != 3 && id.size() != 8)) {
        error = "the identifier must be 3 hex digits (standard) or 8 (extended)";
        return false;
    }
    if (id.size() == 3) {
        if (value > CAN_SFF_MASK) {
            error = "a standard identifier is at most 7FF";
            return false;
        }
        frame.can_id = static_cast<canid_t>(value);
    } else {
        if (value > CAN_EFF_MASK) {
            error = "an extended identifier is at most 1FFFFFFF";
            return false;
        }
        frame.can_id = static_cast<canid_t>(value) | CAN_EFF_FLAG;
    }
    // Remote frames (R) and CAN FD frames (a second '#') are refused. "181#" alone is a data frame
    // with no bytes.
    if (!data.empty() && (data[0] == 'R' || data[0] == 'r' || data[0] == '#')) {
        error = "only data frames can be sent";
        return false;
    }
    size_t i = 0;
    while (i < data.size()) {
        // Dots may stand anywhere, even first or doubled: "181#01.02" and "181#.0102" both give 01
        // 02.
        if (data[i] == '.') {
            ++i;
            continue;
        }
        // This is checked before the pair, so a ninth byte is reported as one too many even when
        // it is malformed.
        if (frame.can_dlc == CAN_MAX_DLEN) {
            error = "more than 8 data bytes";
            return false;
        }
        // An odd digit count fails here: "181#012" reads 01, then finds 2 without a partner.
        if (i + 1 >= data.size() || HexDigit(data[i]) < 0 || HexDigit(data[i + 1]) < 0) {
            error = "data bytes must be pairs of hex digits";
            return false;
        }
        frame.data[frame.can_dlc++] = static_cast<__u8>(HexDigit(data[i]) * 16 + HexDigit(data[i + 1]));
        i += 2;
    }
    return true;
}

std::string InterfaceName(const std::string& device)
{
    // Returns everything after the first colon; a name without a colon is returned whole.
    size_t colon = device.find(':');
    return colon == std::string::npos ? device : device.substr(colon + 1);
}

} // namespace tools
