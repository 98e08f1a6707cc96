#pragma once

#include <cstdint>

// CRC-16 of block transfers: polynomial 0x1021, initial value 0, most significant bit
// first, no reflection, no final XOR. Some devices use a table with two wrong entries
// (0x7A and 0xA1); the legacy operations compute their variant.
class CRC16 {
public:
    // One step with the standard table.
    static void Update(std::uint8_t byte, std::uint16_t& crc);
    // One step with the legacy table.
    static void UpdateLegacy(std::uint8_t byte, std::uint16_t& crc);
    // The CRC of a buffer starting from 0; a length below 1 gives 0 without reading the buffer.
    static std::uint16_t Compute(const unsigned char* data, int length);
    static std::uint16_t ComputeLegacy(const unsigned char* data, int length);
};
