#pragma once

#include <cstdint>

// The fields of a 29-bit J1939 identifier: priority in bits 26 to 28, the 18-bit
// parameter group number in bits 8 to 25 (data page bits, PDU format and PDU
// specific), the source address in bits 0 to 7. The group number always keeps the
// PDU specific, also for PDU format 1 messages.
namespace J1939Ids {

inline std::uint32_t Pgn(std::uint32_t id) { return (id >> 8) & 0x3FFFF; }
inline unsigned SourceAddress(std::uint32_t id) { return id & 0xFF; }
inline unsigned Priority(std::uint32_t id) { return (id >> 26) & 7; }
inline unsigned PduFormat(std::uint32_t id) { return (id >> 16) & 0xFF; }
inline unsigned PduSpecific(std::uint32_t id) { return (id >> 8) & 0xFF; }

// Electronic transmission controller 2: the current gear.
const std::uint32_t Etc2Pgn = 61445;
// Cruise control / vehicle speed 1: the wheel-based vehicle speed.
const std::uint32_t Ccvs1Pgn = 65265;

// Group numbers that count as vehicle-bus traffic.
const std::uint32_t FirstTrafficPgn = 50000;
const std::uint32_t LastTrafficPgn = 66000;

} // namespace J1939Ids
