#pragma once

#include <linux/can.h>
#include <string>

namespace tools {

// A frame as the candump log shows it: "181#0102" (standard identifier, three hex digits),
// "12345678#11" (extended, eight digits), "181#R" (remote request).
std::string FormatFrame(const can_frame& frame);

// Reads a frame written as for cansend: a standard identifier of three hex digits or an
// extended one of eight, '#', then up to eight data bytes as hex pairs, optionally
// separated by '.'. Returns false, with the reason, on anything else.
bool ParseFrame(const std::string& text, can_frame& frame, std::string& error);

// "can0" for "sim:can0" or "socketcan:can0".
std::string InterfaceName(const std::string& device);

} // namespace tools
