/*
 * Tests CanMessage as a plain value: a fresh frame is all zero with a length of 8, and copies keep
 * every field. Equality compares the identifier and all eight data bytes but ignores the time
 * stamp, and the stream operator prints lower-case hexadecimal. Frames are built with
 * cantest::Frame, which fills the data bytes it is given.
 */
#include "CAN/CanMessage.h"

#include "MappingTestSupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using cantest::Frame;

TEST(CanMessageTest, NewFrameIsAllZeroAndCopiesKeepEveryField)
{
    CanMessage fresh;
    EXPECT_EQ(fresh.m_Id, 0u);
    for (unsigned char byte : fresh.m_Data)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(fresh.m_Length, 8);
    EXPECT_EQ(fresh.m_Timestamp.tv_sec, 0);
    EXPECT_EQ(fresh.m_Timestamp.tv_nsec, 0);

    CanMessage frame = Frame(0x12345678, {1, 2, 3, 4, 5, 6, 7, 8});
    // With a length of 3, Carries is true for byte index 2 and false for index 3, so it checks an
    // index against m_Length.
    frame.m_Length = 3;
    frame.m_Timestamp = {12, 34};
    CanMessage copy;
    copy = frame;
    EXPECT_EQ(copy.m_Id, 0x12345678u);
    EXPECT_EQ(copy.m_Data[7], 8);
    EXPECT_EQ(copy.m_Length, 3);
    EXPECT_TRUE(copy.Carries(2));
    EXPECT_FALSE(copy.Carries(3));
    EXPECT_EQ(copy.m_Timestamp.tv_sec, 12);
    EXPECT_EQ(copy.m_Timestamp.tv_nsec, 34);
}

TEST(CanMessageTest, EqualityComparesIdentifierAndEveryByteButNotTheTimeStamp)
{
    const CanMessage base = Frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8});

    CanMessage later = base;
    // Only the time stamp differs here, so the frames must still compare equal.
    later.m_Timestamp = {100, 5};
    EXPECT_TRUE(base == later);
    EXPECT_FALSE(base != later);

    CanMessage otherId = base;
    otherId.m_Id = 0x182;
    EXPECT_FALSE(base == otherId);
    EXPECT_TRUE(base != otherId);

    // Flipping the top bit of each byte in turn shows that every one of the eight bytes takes part
    // in equality.
    for (int i = 0; i < 8; ++i) {
        CanMessage otherByte = base;
        otherByte.m_Data[i] ^= 0x80;
        EXPECT_FALSE(base == otherByte) << "byte " << i;
        EXPECT_TRUE(base != otherByte) << "byte " << i;
    }
}

TEST(CanMessageTest, PrintsIdentifierAndBytesInLowerCaseHexAndLeavesTheStreamDecimal)
{
    struct Case {
        CanMessage frame;
        const char* text;
    } cases[] = {
        {Frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8}), "Message Identifier = 0x181\nMessage Data = 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 \n"},
        {Frame(0x18FEF1AB, {0xFF, 0, 0xA0}), "Message Identifier = 0x18fef1ab\nMessage Data = 0xff 0x0 0xa0 0x0 0x0 0x0 0x0 0x0 \n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // The stream is set to upper-case hexadecimal, yet the frame still prints in lower case.
        // The 255 after it prints in decimal, so the operator leaves the stream's base at decimal.
        out << std::hex << std::uppercase << c.frame << 255;
        EXPECT_EQ(out.str(), std::string(c.text) + "255");
    }
}

} // namespace
