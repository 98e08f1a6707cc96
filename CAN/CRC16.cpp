/*
 * Table-driven CRC-16 with two lookup tables built at compile time in one array: the standard
 * table from polynomial 0x1021, and a legacy copy in which two entries are replaced. Each step
 * XORs the byte into the high byte of the CRC to pick an entry and shifts the rest up by eight.
 * The whole-buffer forms start from 0.
 */
#include "CAN/CRC16.h"

#include <array>

namespace {

// Both tables one after the other, the legacy table first.
using Tables = std::array<std::uint16_t, 512>;

constexpr std::uint16_t StandardEntry(unsigned byte)
{
    // Example: byte 1 starts as 0x100 and reaches 0x8000 after seven shifts. The eighth shift sets
    // bit 16 and XORs in 0x1021, and the cast drops bit 16, so entry 1 is 0x1021.
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    return static_cast<std::uint16_t>(crc);
}

constexpr Tables BuildTables()
{
    Tables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        tables[i] = StandardEntry(i);
        tables[256 + i] = StandardEntry(i);
    }
    tables[0x7A] = 0xDFFD;
    tables[0xA1] = 0xA5CD;
    return tables;
}

constexpr Tables kTables = BuildTables();
constexpr const std::uint16_t* kLegacy = kTables.data();
constexpr const std::uint16_t* kStandard = kTables.data() + 256;

static_assert(StandardEntry(0x7A) == 0xDFDD && StandardEntry(0xA1) == 0xA5CB, "the legacy entries replace these two");

inline void Step(const std::uint16_t* table, std::uint8_t byte, std::uint16_t& crc)
{
    crc = static_cast<std::uint16_t>(table[byte ^ (crc >> 8)] ^ (crc << 8));
}

std::uint16_t Run(const std::uint16_t* table, const unsigned char* data, int length)
{
    std::uint16_t crc = 0;
    for (int i = 0; i < length; ++i)
        Step(table, data[i], crc);
    return crc;
}

} // namespace

void CRC16::Update(std::uint8_t byte, std::uint16_t& crc) { Step(kStandard, byte, crc); }
void CRC16::UpdateLegacy(std::uint8_t byte, std::uint16_t& crc) { Step(kLegacy, byte, crc); }
std::uint16_t CRC16::Compute(const unsigned char* data, int length) { return Run(kStandard, data, length); }
std::uint16_t CRC16::ComputeLegacy(const unsigned char* data, int length) { return Run(kLegacy, data, length); }
