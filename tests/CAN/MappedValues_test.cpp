/*
 * Tests the concrete MappedValue kinds against items made in the test factory: ConcreteMappedDatum
 * per item type, ConversionMappedValue scaling, rounding, frequency and brightness steps,
 * RangeMappedValue, BindableMappedValue, BitfieldMappedValue and AdjustableMappedValue. Send runs
 * a value's Retrieve into empty Bits and reports width and number, while Receive hands a value a
 * raw number and an optional frame time. Misuse shows either as fatal errors collected by
 * TakeFatalErrors or as a thrown runtime_error, and notification as emissions of each value's
 * m_Changed.
 */
#include "CAN/AdjustableMappedValue.h"
#include "CAN/BindableMappedValue.h"
#include "CAN/BitfieldMappedValue.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/RangeMappedValue.h"

#include "MappingTestSupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CoreData::Datum;

// What the value sends, as a number, and how many bits.
struct Sent {
    std::size_t size;
    unsigned long bits;
};

Sent Send(MappedValue& value)
{
    Bits data;
    value.Retrieve(data);
    // An empty result, as from a value that refuses retrieval, reads as 0 instead of being
    // converted.
    return {data.size(), data.empty() ? 0ul : data.to_ulong()};
}

using cantest::Receive;

class MappedValues : public cantest::ItemTest {};

TEST_F(MappedValues, CountFieldKeepsTheFrameTime)
{
    auto item = Item<CoreData::Timestamped<int>>("FB1");
    auto value = ConcreteMappedDatum<CoreData::Timestamped<int>>::Create(item, 16);
    EXPECT_TRUE(value->IsByteSwapped());
    // Byte swapped, 0x3412 arrives as 0x1234 = 4660, stamped with the frame time, and is sent back
    // as the same raw 0x3412.
    Receive(*value, 0x3412, timespec{12, 345});
    EXPECT_EQ(item->Read().value, 4660);
    EXPECT_EQ(item->Read().stamp.tv_sec, 12);
    EXPECT_EQ(item->Read().stamp.tv_nsec, 345);
    EXPECT_EQ(Send(*value).bits, 0x3412ul);
}

TEST_F(MappedValues, IntFieldIsByteSwappedAndNotSignExtended)
{
    // An 8-bit field cuts 0x12C to 0x2C; -1 in 16 bits goes out as 0xFFFF.
    struct Case {
        unsigned int width;
        int item;
        unsigned long field;
    } sends[] = {
        {16, 0x0102, 0x0201}, // alone in two bytes: 02 01
        {32, 0x01020304, 0x04030201},
        {16, -1, 0xFFFF},
        {8, 0x12C, 0x2C},
    };
    for (const Case& c : sends) {
        auto item = Item<int>("Level", 0);
        auto value = ConcreteMappedDatum<int>::Create(item, c.width);
        EXPECT_TRUE(value->IsByteSwapped());
        item->Write(c.item);
        Sent sent = Send(*value);
        EXPECT_EQ(sent.size, c.width);
        EXPECT_EQ(sent.bits, c.field) << std::hex << c.item;
    }
    // A 16-bit 0xFFFF stays 65535 because it is not sign-extended, while 32 bits fill the int and
    // give -1.
    struct Back {
        unsigned int width;
        unsigned long field;
        int item;
    } receives[] = {
        {16, 0x0201, 0x0102},
        {16, 0xFFFF, 65535},
        {32, 0xFFFFFFFF, -1},
    };
    for (const Back& c : receives) {
        auto item = Item<int>("Level", 0);
        auto value = ConcreteMappedDatum<int>::Create(item, c.width);
        Receive(*value, c.field);
        EXPECT_EQ(item->Read(), c.item) << std::hex << c.field;
    }
}

TEST_F(MappedValues, BoolFieldIsTrueForAnyRawValueButZero)
{
    auto item = Item<bool>("Valve", false);
    auto value = ConcreteMappedDatum<bool>::Create(item, 2);
    EXPECT_FALSE(value->IsByteSwapped());
    // Raw 2 and 3 both read true and are sent back as 1.
    for (unsigned long raw : {2ul, 0ul, 3ul}) {
        Receive(*value, raw);
        EXPECT_EQ(item->Read(), raw != 0);
        EXPECT_EQ(Send(*value).bits, raw != 0 ? 1u : 0u);
    }
}

TEST_F(MappedValues, WriteThroughAnyHandleOfTheItemEmitsTheChangeUntilTheValueGoes)
{
    auto handle = Item<int>("Level", 0);
    auto value = ConcreteMappedDatum<int>::Create(handle, 16);
    int emitted = 0;
    value->m_Changed.connect([&] { ++emitted; });
    m_Factory.Get<int>("Level")->Write(4);
    EXPECT_EQ(emitted, 1);
    value.reset();
    // Destroying the value clears the item's changed callback, so the next write reaches nothing.
    EXPECT_FALSE(static_cast<bool>(handle->changed));
    m_Factory.Get<int>("Level")->Write(5);
}

TEST_F(MappedValues, ScaledDoubleField)
{
    auto item = Item<double>("Pressure", 0.0);
    auto narrow = ConversionMappedValue<double>::CreateScaled(item, 16, false, 0.1);
    // Read unsigned at 16 bits: 65535 × 0.1 = 6553.5.
    Receive(*narrow, 0xFFFF);
    EXPECT_DOUBLE_EQ(item->Read(), 6553.5);

    // Both fields write the same Pressure item; at 32 bits the raw value is signed.
    auto wide = ConversionMappedValue<double>::CreateScaled(Item<double>("Pressure"), 32, false, 0.1);
    Receive(*wide, 0xFFFFFFFF); // the int -1
    EXPECT_DOUBLE_EQ(item->Read(), -0.1);

    // Sending divides by the factor: -1.0 / 0.1 = -10.
    item->Write(-1.0);
    EXPECT_EQ(Send(*narrow).bits, 0xFFF6u); // -10 cut to 16 bits
}

TEST_F(MappedValues, ScaledAndRoundedIntFields)
{
    struct Case {
        const char* name;
        bool rounded;
        int item;
        unsigned long field;
    } cases[] = {
        {"scaled truncates 2.5", false, 1, 2},
        {"rounded takes 2.5 to 3", true, 1, 3},
        {"scaled truncates -2.5 toward zero", false, -1, 0xFE},
        {"rounded takes -2.5 away from zero", true, -1, 0xFD},
    };
    // With factor 0.4, sending 1 gives 2.5 and -1 gives -2.5, truncated or rounded as named; 8
    // bits hold -2 as 0xFE and -3 as 0xFD. Receiving 3 gives 3 × 0.4 = 1.2, stored as 1 either
    // way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = Item<int>("Rate", 0);
        auto value = c.rounded ? ConversionMappedValue<int>::CreateRounded(item, 8, false, 0.4)
                               : ConversionMappedValue<int>::CreateScaled(item, 8, false, 0.4);
        item->Write(c.item);
        EXPECT_EQ(Send(*value).bits, c.field);
        Receive(*value, 3); // 1.2
        EXPECT_EQ(item->Read(), 1);
    }
}

TEST_F(MappedValues, DoubleToIntConversionsClampToTheRangeOfInt)
{
    auto item = Item<int>("Rate", 0);
    auto up = ConversionMappedValue<int>::CreateScaled(item, 32, false, 1e6);
    // 0x7FFFFFFF × 1e6 lies far above INT_MAX and 0x80000000, read as INT_MIN, far below INT_MIN
    // after scaling; both clamp.
    Receive(*up, 0x7FFFFFFF);
    EXPECT_EQ(item->Read(), INT_MAX);
    Receive(*up, 0x80000000);
    EXPECT_EQ(item->Read(), INT_MIN);

    auto down = ConversionMappedValue<int>::CreateScaled(Item<int>("Rate"), 32, false, 1e-6);
    // 10000 / 1e-6 = 1e10 clamps to 0x7FFFFFFF; -10000 clamps to INT_MIN, sent as 0x80000000.
    item->Write(10000);
    EXPECT_EQ(Send(*down).bits, 0x7FFFFFFFu);
    item->Write(-10000);
    EXPECT_EQ(Send(*down).bits, 0x80000000u);
}

TEST_F(MappedValues, FrequencyFieldCarriesThePeriodInMicroseconds)
{
    auto item = Item<int>("ValveFrequency", 0);
    auto value = ConversionMappedValue<int>::CreateFrequency(item, 32, false);
    struct {
        unsigned long field;
        int item;
    } receives[] = {{2000, 500}, {3, 333333}, {0, 0}};
    // The item is 1,000,000 divided by the period: 2000 µs gives 500, 3 gives 333333 truncated,
    // and a zero period gives 0.
    for (const auto& c : receives) {
        Receive(*value, c.field);
        EXPECT_EQ(item->Read(), c.item) << c.field;
    }
    struct {
        int item;
        unsigned long field;
    } sends[] = {{300, 3333}, {0, 0}};
    // Sending inverts the same way: 1,000,000 / 300 = 3333 truncated, and 0 stays 0.
    for (const auto& c : sends) {
        item->Write(c.item);
        EXPECT_EQ(Send(*value).bits, c.field) << c.item;
    }
}

TEST_F(MappedValues, BrightnessStepsBetweenIndexAndPercentage)
{
    auto item = Item<int>("BacklightLevel", 0);
    auto mode0 = ConversionMappedValue<int>::CreateBrightnessSteps(item, 8, 0);
    auto mode1 = ConversionMappedValue<int>::CreateBrightnessSteps(Item<int>("BacklightLevel"), 8, 1);
    EXPECT_FALSE(mode0->IsByteSwapped());

    struct {
        unsigned long percentage;
        int index;
    } receives[] = {{42, 7}, {0, 0}, {100, 10}, {50, 50}};
    // A received percentage that is a step's value gives that step's index, 42 giving 7 and 100
    // giving 10; 50, which no index sends, is stored as it came.
    for (const auto& c : receives) {
        Receive(*mode0, c.percentage);
        EXPECT_EQ(item->Read(), c.index) << c.percentage;
    }

    struct {
        int index;
        unsigned long mode0;
        unsigned long mode1;
    } sends[] = {
        {0, 5, 0}, {-3, 5, 0}, {1, 5, 5}, {3, 13, 13}, {7, 42, 42}, {10, 100, 100}, {11, 100, 100}, {50, 100, 100},
    };
    // Indexes at or below 0 send 5 in mode 0 but 0 in mode 1; from index 1 the modes agree, and
    // indexes of 10 or more send 100.
    for (const auto& c : sends) {
        item->Write(c.index);
        EXPECT_EQ(Send(*mode0).bits, c.mode0) << c.index;
        EXPECT_EQ(Send(*mode1).bits, c.mode1) << c.index;
    }
}

TEST_F(MappedValues, RangeHandsTheFirstMatchingRangesValueToItsTarget)
{
    auto item = Item<int>("Mode", 0);
    auto range = RangeMappedValue::Create(ConcreteMappedDatum<int>::Create(item, 8));
    // Width and byte swapping come from the target unless the unswapped factory is used.
    EXPECT_EQ(range->GetSize(), 8u);
    EXPECT_TRUE(range->IsByteSwapped());
    EXPECT_FALSE(RangeMappedValue::CreateUnswapped(ConcreteMappedDatum<int>::Create(Item<int>("Mode"), 8))->IsByteSwapped());
    // AddRange returns a reference to the range's value, which stays 0 when left unassigned.
    range->AddRange(5, 20) = 2;
    range->AddRange(0, 10) = 1;
    range->AddRange(30, 40); // holds 0

    struct {
        unsigned long raw;
        int item;
    } cases[] = {{7, 1}, {15, 2}, {0, 1}, {35, 0}};
    // 7 lies in both 5..20 and 0..10 and gets 1, the 0..10 range's value; 15 only fits 5..20.
    for (const auto& c : cases) {
        item->Write(99);
        Receive(*range, c.raw);
        EXPECT_EQ(item->Read(), c.item) << c.raw;
    }
    EXPECT_TRUE(TakeFatalErrors().empty());

    item->Write(99);
    // 25 fits no range: a fatal error is reported and the item keeps 99.
    Receive(*range, 25);
    EXPECT_EQ(item->Read(), 99);
    EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{"Range not found for value 25"});

    // Ranges map one way only; Retrieve reports a fatal error and appends no bits.
    const Sent sent = Send(*range);
    EXPECT_EQ(sent.size, 0u);
    EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{"Does not support retrieval"});
}

TEST_F(MappedValues, RangeComparesAsSignedNumbersAndPassesTheFrameTime)
{
    unsigned long got = 0;
    timespec when{};
    auto target = BindableMappedValue::Create(32, [&](unsigned long raw, const timespec& time) {
        got = raw;
        when = time;
    });
    auto range = RangeMappedValue::CreateUnswapped(target);
    range->AddRange(-5, -1) = 0x12345678;
    // Bounds compare as signed: 0xFFFFFFFE is -2 at 32 bits, inside -5..-1, so the target gets the
    // range's value and the frame time {7, 9}.
    Receive(*range, 0xFFFFFFFE, timespec{7, 9});
    EXPECT_EQ(got, 0x12345678u);
    EXPECT_EQ(when.tv_sec, 7);
    EXPECT_EQ(when.tv_nsec, 9);
}

TEST_F(MappedValues, BindableFieldCallsItsFunctionsAndRefusesAMissingOne)
{
    std::vector<unsigned long> received;
    auto assigning = BindableMappedValue::Create(12, [&](unsigned long raw, const timespec&) { received.push_back(raw); });
    Receive(*assigning, 0xABC);
    EXPECT_EQ(received, std::vector<unsigned long>{0xABC});
    Bits none;
    // With only an assignment bound, Retrieve throws and leaves the Bits empty.
    try {
        assigning->Retrieve(none);
        ADD_FAILURE() << "retrieved";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\nRetrieval not bound"), std::string::npos) << text;
    }
    EXPECT_TRUE(none.empty());

    auto trigger = std::make_shared<CoreData::Signal>();
    unsigned long next = 0x5A;
    auto retrieving = BindableMappedValue::CreateRetrieving(8, [&] { return next; }, trigger);
    EXPECT_FALSE(retrieving->IsByteSwapped());
    EXPECT_EQ(Send(*retrieving).bits, 0x5Au);
    int emitted = 0;
    retrieving->m_Changed.connect([&] { ++emitted; });
    trigger->Emit();
    EXPECT_EQ(emitted, 1);

    Bits full(8, 0x11ul);
    // With only retrieval bound, Assign throws before consuming any bit.
    try {
        retrieving->Assign(full, timespec{});
        ADD_FAILURE() << "assigned";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\nAssignment not bound"), std::string::npos) << text;
    }
    EXPECT_EQ(full.size(), 8u); // nothing consumed

    // Once the value is gone, its connection to the trigger no longer fires.
    retrieving.reset();
    trigger->Emit(); // reaches nothing
}

TEST_F(MappedValues, BitfieldBitsBelongToTheirChildren)
{
    auto bit0 = Item<bool>("Bit0", false);
    auto bit2 = Item<bool>("Bit2", false);
    BitfieldMappedValue field(4, false);
    field.Add(0, bit0);
    field.Add(2, bit2);

    bit0->Write(true);
    bit2->Write(true);
    // Each child owns the bit at its index: bit 0 and bit 2 true give 0b0101.
    EXPECT_EQ(Send(field).bits, 0b0101u);
    bit0->Write(false);
    EXPECT_EQ(Send(field).bits, 0b0100u);

    // Bits 1 and 3 have no child and are ignored; bit 0 reads 1 and bit 2 reads 0.
    Receive(field, 0b1011);
    EXPECT_TRUE(bit0->Read());
    EXPECT_FALSE(bit2->Read());

    int emitted = 0;
    field.m_Changed.connect([&] { ++emitted; });
    // A write to a child item through another handle raises the bitfield's m_Changed.
    m_Factory.Get<bool>("Bit2")->Write(true);
    EXPECT_EQ(emitted, 1);
    EXPECT_TRUE(TakeFatalErrors().empty());
}

TEST_F(MappedValues, BitfieldTakesGivenChildrenAndRefusesBitsBeyondItsWidth)
{
    BitfieldMappedValue field(4, false);
    auto bit3 = Item<bool>("Bit3", false);
    field.Add(3, std::shared_ptr<MappedValue>(ConcreteMappedDatum<bool>::Create(Item<bool>("Bit3"), 1)));
    Receive(field, 0b1000);
    EXPECT_TRUE(bit3->Read());
    EXPECT_EQ(Send(field).bits, 0b1000u);

    // Indexes 4 and 7 lie outside the 4-bit width: each is reported and its child left
    // unconnected, so their writes emit nothing and the width stays 4.
    field.Add(4, Item<bool>("Bit4", false));
    field.Add(7, std::shared_ptr<MappedValue>(ConcreteMappedDatum<bool>::Create(Item<bool>("Bit7", false), 1)));
    EXPECT_EQ(TakeFatalErrors(), (std::vector<std::string>{"Invalid bit index: 4", "Invalid bit index: 7"}));
    int emitted = 0;
    field.m_Changed.connect([&] { ++emitted; });
    m_Factory.Get<bool>("Bit4")->Write(true);
    m_Factory.Get<bool>("Bit7")->Write(true);
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(Send(field).size, 4u);
}

TEST_F(MappedValues, AdjustableSendsOnTheOutputScaleOnlyWhileTheFullSystemIsActive)
{
    auto active = Item<bool>("FullSystemActive", true);
    auto item = Item<int>("AugerAdjust", 50);
    AdjustableMappedValue value(item, 16, false);
    int emitted = 0;
    value.m_Changed.connect([&] { ++emitted; });

    // While FullSystemActive holds, the item 50 scaled by 1023/100 goes out as 511.
    EXPECT_EQ(Send(value).bits, 511u);
    // Each change of the active flag and each item write emits: 1 after deactivation, 3 after
    // reactivating and writing 100.
    active->Write(false);
    EXPECT_EQ(emitted, 1);
    // Inactive, the value sends 0 whatever the item holds.
    EXPECT_EQ(Send(value).bits, 0u);
    active->Write(true);
    m_Factory.Get<int>("AugerAdjust")->Write(100);
    EXPECT_EQ(emitted, 3);
    EXPECT_EQ(Send(value).bits, 1023u);

    Receive(value, 100); // the same factor, not its inverse
    EXPECT_EQ(item->Read(), 1023);
}

// A port word never leaves 0..1023, even for the ends of int; a received raw value is
// stored within the range of int.
TEST_F(MappedValues, AdjustableHoldsItsWordToTheFullScaleAndItsItemToTheRangeOfInt)
{
    Item<bool>("FullSystemActive", true);
    auto item = Item<int>("AugerAdjust", INT_MAX);
    AdjustableMappedValue value(item, 32, false);
    // INT_MAX scales far past the full scale and is held to 1023; INT_MIN is held to 0.
    EXPECT_EQ(Send(value).bits, 1023u);
    item->Write(INT_MIN);
    EXPECT_EQ(Send(value).bits, 0u);
    // 0xFFFFFFFF scaled up exceeds the range of int and is stored as INT_MAX.
    Receive(value, 0xFFFFFFFF);
    EXPECT_EQ(item->Read(), INT_MAX);
}

} // namespace
