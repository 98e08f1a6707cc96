/*
 * Tests the bit layout MappedValue gives its subclasses through RawField, which inserts a fixed
 * number and records what it extracts. Retrieve appends each field below those already in a Bits,
 * so the first field ends up most significant. Assign takes a field from the low end, so a frame
 * is read back last field first. A field wider than the bits left is a fatal error in NDEBUG
 * builds and stops the program otherwise.
 */
#include "CAN/MappedValue.h"

#include "MappingTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A field that sends a number of its own and keeps what it receives.
class RawField : public MappedValue {
public:
    RawField(unsigned int width, bool swapped, unsigned long value = 0) : MappedValue(width, swapped), value(value) {}
    void Assign(Bits& data, const timespec&) override { received = ExtractValue(data); }
    void Retrieve(Bits& data) override { InsertValue(data, value); }

    unsigned long value;
    // 0xDEAD marks a field whose Assign never ran.
    unsigned long received = 0xDEADul;
};

struct FieldSpec {
    unsigned int width;
    bool swapped;
    unsigned long value;
};

// Packs the specs in order into one Bits, the first spec landing in the top bits.
Bits Pack(const std::vector<FieldSpec>& specs)
{
    Bits data;
    for (const FieldSpec& field : specs)
        RawField(field.width, field.swapped, field.value).Retrieve(data);
    return data;
}

TEST(BitPacking, FieldsFollowEachOtherMostSignificantFirst)
{
    // For the 12-bit swap, 0xABC comes out as 0xC0A: the top four bits of the low byte 0xBC lead,
    // followed by the high part 0x0A.
    struct Case {
        const char* name;
        std::vector<FieldSpec> fields;
        std::size_t size;
        unsigned long packed;
    } cases[] = {
        {"swapped 16 bits, then two bytes", {{16, true, 0x1234}, {8, false, 0xAB}, {8, false, 0x01}}, 32, 0x3412AB01},
        {"1, 7 and 8 bits", {{1, false, 1}, {7, false, 0x05}, {8, false, 0x80}}, 16, 0x8580},
        {"12-bit swap keeps the low byte's top", {{12, true, 0xABC}}, 12, 0xC0A},
        {"32-bit swap reverses four bytes", {{32, true, 0x11223344}}, 32, 0x44332211},
        {"swapped 8 bits as unswapped", {{8, true, 0x5A}, {8, false, 0x5A}}, 16, 0x5A5A},
        {"too wide a value is cut to the width", {{4, false, 0x1FF}, {4, false, 0}}, 8, 0xF0},
        {"width 0 inserts nothing", {{8, false, 0x12}, {0, false, 0xFF}, {8, false, 0x34}}, 16, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bits data = Pack(c.fields);
        ASSERT_EQ(data.size(), c.size);
        EXPECT_EQ(data.to_ulong(), c.packed) << std::hex << data.to_ulong();
    }
}

TEST(BitPacking, FieldsTakeTheirBitsOffTheLowEndLastFieldFirst)
{
    Bits data(32, 0x3412AB01ul);
    RawField word(16, true), high(8, false), low(8, false), nothing(0, false);
    const timespec time{};
    // Taken in reverse packing order: low gets 0x01, the zero-width field 0, high 0xAB, and word
    // swaps 0x3412 back to 0x1234, leaving nothing.
    low.Assign(data, time);
    nothing.Assign(data, time);
    high.Assign(data, time);
    word.Assign(data, time);
    EXPECT_EQ(low.received, 0x01u);
    EXPECT_EQ(nothing.received, 0u);
    EXPECT_EQ(high.received, 0xABu);
    EXPECT_EQ(word.received, 0x1234u);
    EXPECT_TRUE(data.empty());
}

TEST(BitPacking, InactiveFieldStandsForItsDefaultAndStillConsumesItsBits)
{
    RawField field(8, false, 0x11);
    field.SetDefault(0x15A); // cut to the width
    field.Deactivate();

    Bits sent;
    field.Retrieve(sent);
    EXPECT_EQ(sent.to_ulong(), 0x5Au);

    // The field before it still reads its own bits.
    Bits received(16, 0x3377ul);
    RawField before(8, false);
    // The inactive field still removes its 8 low bits (0x77) but reports its default 0x5A, so
    // before reads 0x33.
    field.Assign(received, timespec{});
    before.Assign(received, timespec{});
    EXPECT_EQ(field.received, 0x5Au);
    EXPECT_EQ(before.received, 0x33u);

    field.Activate();
    Bits again;
    field.Retrieve(again);
    EXPECT_EQ(again.to_ulong(), 0x11u);
}

TEST(BitPacking, InactiveSwappedFieldSwapsItsDefault)
{
    RawField field(16, true, 0);
    field.SetDefault(0x1234);
    field.Deactivate();
    Bits sent;
    field.Retrieve(sent);
    // The default 0x1234 goes out swapped as 0x3412, and on receive the frame's 0xFFFF gives way
    // to the same swapped default.
    EXPECT_EQ(sent.to_ulong(), 0x3412u);
    Bits received(16, 0xFFFFul);
    field.Assign(received, timespec{});
    EXPECT_EQ(field.received, 0x3412u);
}

TEST(BitPacking, ActivationEmitsOnEveryCallAndTheDefaultNever)
{
    RawField field(8, false);
    int emitted = 0;
    field.m_Changed.connect([&] { ++emitted; });
    // Activate emits even when the field is already active.
    field.Activate();
    field.Activate();
    EXPECT_EQ(emitted, 2);
    field.Deactivate();
    EXPECT_EQ(emitted, 3);
    field.SetDefault(7);
    EXPECT_EQ(emitted, 3);
}

class NarrowPayload : public cantest::ItemTest {};

#ifdef NDEBUG
TEST_F(NarrowPayload, FieldWiderThanWhatIsLeftIsReportedAndReadsTheMissingBitsAsZero)
{
    RawField field(16, false);
    Bits data(8, 0xA5ul);
    // The 8 bits present give 0xA5, the 8 missing high bits read as zero, and the failed
    // condition's text becomes the fatal error.
    field.Assign(data, timespec{});
    EXPECT_EQ(field.received, 0xA5u);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{"data.size() >= m_SizeMask.size()"});
}
#else
TEST_F(NarrowPayload, FieldWiderThanWhatIsLeftStopsTheProgram)
{
    RawField field(16, false);
    Bits data(8, 0xA5ul);
    EXPECT_DEATH(field.Assign(data, timespec{}), "data.size\\(\\) >= m_SizeMask.size\\(\\)");
}
#endif

} // namespace
