/*
 * Tests CRC16's table-driven CRC-16/XMODEM, polynomial 0x1021 with a start value of 0, against a
 * plain bitwise reference. Two tables are checked: the standard one, which must match the
 * reference for every single byte and for a longer text, and a legacy one that differs from it
 * only at entries 0x7A and 0xA1. The byte-by-byte Update functions must reach the same values as
 * the one-call Compute functions, and lengths below one give 0 without touching the buffer.
 */
#include "CAN/CRC16.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// CRC-16/XMODEM bit by bit, without any table.
std::uint16_t BitwiseCrc(const std::vector<unsigned char>& data)
{
    unsigned crc = 0;
    for (unsigned char byte : data) {
        // The byte enters the top of the 16-bit register. Then eight shifts follow, each XORing in
        // 0x1021 when bit 15 shifts out. For 0x01 the register is 0x0100, reaches 0x8000 after
        // seven shifts and becomes 0x1021 on the eighth.
        crc ^= static_cast<unsigned>(byte) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(crc);
}

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(CRC16Test, KnownValuesWithBothTables)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        std::uint16_t standard;
        std::uint16_t legacy;
    } cases[] = {
        // A single byte from 0 gives the table entry.
        {"entry 0", {0x00}, 0x0000, 0x0000},
        {"entry 1", {0x01}, 0x1021, 0x1021},
        {"entry 2", {0x02}, 0x2042, 0x2042},
        {"entry 255", {0xFF}, 0x1EF0, 0x1EF0},
        {"0x7A", {0x7A}, 0xDFDD, 0xDFFD},
        {"0xA1", {0xA1}, 0xA5CB, 0xA5CD},
        {"check string", Bytes("123456789"), 0x31C3, 0x31C3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int length = static_cast<int>(c.data.size());
        EXPECT_EQ(CRC16::Compute(c.data.data(), length), c.standard);
        EXPECT_EQ(CRC16::ComputeLegacy(c.data.data(), length), c.legacy);

        // Step by step, as the block transfer feeds it.
        std::uint16_t standard = 0, legacy = 0;
        for (unsigned char byte : c.data) {
            CRC16::Update(byte, standard);
            CRC16::UpdateLegacy(byte, legacy);
        }
        EXPECT_EQ(standard, CRC16::Compute(c.data.data(), length));
        EXPECT_EQ(legacy, CRC16::ComputeLegacy(c.data.data(), length));
    }
}

TEST(CRC16Test, StandardTableMatchesTheBitwiseCrcAndLegacyDiffersOnlyAtTwoEntries)
{
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned char data[] = {static_cast<unsigned char>(byte)};
        const std::uint16_t expected = BitwiseCrc({data[0]});
        EXPECT_EQ(CRC16::Compute(data, 1), expected) << "entry " << byte;
        // Only these two entries of the legacy table may differ from the reference.
        if (byte == 0x7A || byte == 0xA1)
            EXPECT_NE(CRC16::ComputeLegacy(data, 1), expected) << "entry " << byte;
        else
            EXPECT_EQ(CRC16::ComputeLegacy(data, 1), expected) << "entry " << byte;
    }
    // A running register above zero reaches the table through the high byte.
    const std::vector<unsigned char> longer = Bytes("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(CRC16::Compute(longer.data(), static_cast<int>(longer.size())), BitwiseCrc(longer));
}

TEST(CRC16Test, LengthBelowOneGivesZeroWithoutReadingTheBuffer)
{
    for (int length : {0, -1, -1000}) {
        // A null buffer is passed, so a length of zero or below must return 0 before any read.
        EXPECT_EQ(CRC16::Compute(nullptr, length), 0) << length;
        EXPECT_EQ(CRC16::ComputeLegacy(nullptr, length), 0) << length;
    }
}

} // namespace
