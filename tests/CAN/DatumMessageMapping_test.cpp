/*
 * Checks how datum and PDO mappings pack connected values into a CAN payload, and how they unpack
 * received frames into items, with timers running on a virtual clock. The DatumMappings fixture
 * declares int items through the test factory, wraps each as a scaled mapped value of a given bit
 * width, and can record every frame a mapping transmits. DatumSchedule adds a multiplexed mapping
 * on a 100 ms timer and counts the ticks at which frames go out. Values connect in payload order,
 * and their widths are chosen to total 64 bits, counting the multiplexer byte of a datum mapping,
 * because any other total raises a fatal error.
 */
#include "CAN/BindableMappedValue.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/DatumMessageMapping.h"
#include "CAN/MappedConstant.h"
#include "CAN/NullMappedValue.h"
#include "CAN/PDO_MessageMapping.h"
#include "CAN/ThrottledPDO_MessageMapping.h"
#include "CoreData/TimerFactory.h"

#include "MappingTestSupport.h"
#include "support/VirtualClock.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using cantest::Frame;
using cantest::Hex;

// Every helper goes through m_Factory, so a mapped value, Read and Write each use their own handle
// to the same named item; in the schedule tests, a write through one handle is what makes a
// mapping send.
class DatumMappings : public cantest::ItemTest {
protected:
    // An unswapped int field over a new handle of the item.
    std::shared_ptr<MappedValue> Field(const std::string& name, unsigned int width, int initial = 0)
    {
        // A scale of 1.0 keeps the raw integer; the item is declared with the initial value, and
        // that is what CreateMessage packs until something writes the item.
        return ConversionMappedValue<int>::CreateScaled(Item<int>(name, initial), width, false, 1.0);
    }

    // Keeps every frame the mapping transmits.
    void Record(MessageMapping& mapping)
    {
        // The slot only records the frame and reports success; a mapping with no slot connected
        // builds no frame at all, as MappingWithoutTransmitSlotNeverBuildsAFrame shows.
        mapping.m_Transmit.connect([this](const CanMessage& frame) {
            m_Sent.push_back(frame);
            return true;
        });
    }

    // Reads through a fresh handle, so it sees whatever a decoded frame wrote to the item.
    int Read(const std::string& name) { return m_Factory.Get<int>(name)->Read(); }
    void Write(const std::string& name, int value) { m_Factory.Get<int>(name)->Write(value); }

    coredata::test::VirtualClock m_Clock;
    std::vector<CanMessage> m_Sent;
};

TEST_F(DatumMappings, ValuesFillThePayloadInListOrderMostSignificantFirst)
{
    // sent is the item's initial value that CreateMessage packs; received is what the item must
    // hold after the case's received frame is decoded.
    struct Value {
        const char* name;
        unsigned int width;
        int sent;
        int received;
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DatumMessageMapping>()> make;
        std::vector<Value> values;
        std::string sent;
        CanMessage received;
    } cases[] = {
        {"PDO: eight payload bytes",
         [] { return std::make_unique<PDO_MessageMapping>(0x201, 100); },
         {{"A", 8, 0x11, 0xA1}, {"B", 8, 0x22, 0xB2}, {"C", 16, 0x3344, 0xC3D4}, {"D", 32, 0x55667788, 0x01020304}},
         "11 22 33 44 55 66 77 88",
         Frame(0x201, {0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x02, 0x03, 0x04})},
        {"datum mapping: multiplexer and seven payload bytes",
         [] { return std::make_unique<DatumMessageMapping>(0x201, 0x42, false, CanMessage()); },
         {{"Flag", 1, 1, 0}, {"Seven", 7, 0x05, 0x7F}, {"Word", 16, 0xBEEF, 0x1234}, {"Long", 32, 0x01020304, int(0xAABBCCDD)}},
         "42 85 BE EF 01 02 03 04",
         Frame(0x201, {0x42, 0x7F, 0x12, 0x34, 0xAA, 0xBB, 0xCC, 0xDD})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mapping = c.make();
        for (const Value& value : c.values)
            mapping->ConnectValue(Field(value.name, value.width, value.sent));
        // In the second case the multiplexer 0x42 comes first, then Flag (1) in the top bit of
        // byte 1 and Seven (0x05) in its low seven bits, giving 0x80 | 0x05 = 0x85.
        const CanMessage frame = mapping->CreateMessage();
        EXPECT_EQ(frame.m_Id, 0x201u);
        EXPECT_EQ(Hex(frame), c.sent);
        // Building the message alone is enough to mark the mapping as sent.
        EXPECT_TRUE(mapping->WasSent());

        // Decoding walks the same layout: a byte 1 of 0x7F in the second case gives Flag 0 and
        // Seven 0x7F.
        mapping->HandleMessage(c.received);
        for (const Value& value : c.values)
            EXPECT_EQ(Read(value.name), value.received) << value.name;
        // Both layouts total 64 bits, so neither raises a fatal error.
        EXPECT_TRUE(TakeFatalErrors().empty());
    }
}

TEST_F(DatumMappings, PayloadThatDoesNotFillTheFrameIsReportedAndStillUsed)
{
    // Only 16 bits of values against a 64-bit frame: the packed bits land at the low end, so the
    // last two bytes carry A and B and the others stay zero.
    PDO_MessageMapping narrow(0x181, 0);
    narrow.ConnectValue(Field("A", 8, 0x12));
    narrow.ConnectValue(Field("B", 8, 0x34));
    EXPECT_EQ(Hex(narrow.CreateMessage()), "00 00 00 00 00 00 12 34");
    // The size mismatch is logged at debug level and raised as a fatal error, yet the frame is
    // still built.
    EXPECT_EQ(m_Log.Texts(LOG_DEBUG),
              std::vector<std::string>{"DatumMessageMapping(NodeId = 181)::GetMappedData(): mapping_size(16)  != buffer_size(64)"});
    EXPECT_EQ(TakeFatalErrors(),
              std::vector<std::string>{"FATAL_ERROR: DatumMessageMapping::GetMappedData():  data.size() != size * 8"});

    // Decoding also takes the values from the low end: A gets byte 6, which holds 7, and B gets
    // byte 7, which holds 8.
    narrow.HandleMessage(Frame(0x181, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Read("A"), 7);
    EXPECT_EQ(Read("B"), 8);
    EXPECT_EQ(m_Log.Texts(LOG_DEBUG),
              std::vector<std::string>{
                  "DatumMessageMapping(NodeId = 181)::SetMappedData(): mapping_size(48) != buffer_size(64), MessageID(0)"});
    EXPECT_EQ(TakeFatalErrors(),
              std::vector<std::string>{"FATAL_ERROR: DatumMessageMapping::SetMappedData():  data.size() != size * 8"});

    // Too wide: what fits of the low end goes out.
    PDO_MessageMapping wide(0x182, 0);
    wide.ConnectValue(Field("C", 8, 0x99));
    // Both D values share one item; 8 + 32 + 32 = 72 bits, of which the low 64 (the two copies of
    // 0x01020304) go out, and C's byte is dropped.
    for (int i = 0; i < 2; ++i)
        wide.ConnectValue(Field("D", 32, 0x01020304));
    EXPECT_EQ(Hex(wide.CreateMessage()), "01 02 03 04 01 02 03 04");
    EXPECT_EQ(TakeFatalErrors().size(), 1u);
}

TEST_F(DatumMappings, ReceivedIdentifierIsMaskedWith0x6FFAndTheMultiplexerMustMatch)
{
    struct Case {
        int messageId;
        std::uint32_t frameId;
        unsigned multiplexer;
        bool taken;
    } cases[] = {
        {0x281, 0x281, 3, true},
        {0x281, 0x381, 3, true},  // bit 8 ignored
        {0x281, 0x2A81, 3, true}, // bits above 10 ignored
        {0x281, 0x281, 4, false},
        {0x281, 0x081, 3, false},
        {0x181, 0x181, 3, false}, // bit 8 set: never
        {0x181, 0x081, 3, false},
    };
    for (const Case& c : cases) {
        // Multiplexer 3 plus 8 + 32 + 16 value bits fill the frame. The frame id masked with 0x6FF
        // must equal the mapping's id: 0x2A81 & 0x6FF = 0x281, so that frame is taken. A mapping
        // id of 0x181 has bit 8 set, which the mask always clears, so no frame can match it.
        DatumMessageMapping mapping(c.messageId, 3, false, CanMessage());
        mapping.ConnectValue(Field("Value", 8, 0));
        mapping.ConnectValue(Field("Rest", 32, 0));
        mapping.ConnectValue(Field("Rest", 16, 0));
        mapping.HandleMessage(Frame(c.frameId, {c.multiplexer, 0x5A}));
        EXPECT_EQ(Read("Value"), c.taken ? 0x5A : 0) << std::hex << c.messageId << " " << c.frameId;
        // Resets the item, so each case starts from 0 and a frame that is not taken shows as 0.
        Write("Value", 0);
    }
}

TEST_F(DatumMappings, PdoTakesOnlyItsExactIdentifier)
{
    PDO_MessageMapping pdo(0x181, 0);
    pdo.ConnectValue(Field("Value", 32, 0));
    pdo.ConnectValue(Field("Rest", 32, 0));
    // Each of these ids differs from 0x181 only in bits 8 to 11, and none of them is taken.
    for (std::uint32_t id : {0x281u, 0x081u, 0x981u}) {
        // Value is the first 32 bits, read most significant byte first, so {0, 0, 0, 9} gives 9.
        pdo.HandleMessage(Frame(id, {0, 0, 0, 9}));
        EXPECT_EQ(Read("Value"), 0) << std::hex << id;
    }
    pdo.HandleMessage(Frame(0x181, {0, 0, 0, 9}));
    EXPECT_EQ(Read("Value"), 9);
}

// A frame is decoded when it carries every byte up to the last one a value reads;
// blanks and constants after it need not be there. A shorter frame is handed to the
// short-frame handler with the bytes it must carry, and no value hears of it.
TEST_F(DatumMappings, FramesShorterThanTheLastByteReadAreNotDecoded)
{
    // Inside this test these names hide the fixture's Read method and Field helper; here Read is
    // the enum value.
    enum Kind { Read, Blank, Constant };
    struct Field {
        Kind kind;
        unsigned width;
    };
    struct Case {
        const char* name;
        bool pdo;
        std::vector<Field> fields;
        // needed is one more than the index of the byte that holds the last bit covered by any
        // Read value, counting the multiplexer byte: 28 blank bits plus 8 read bits end at bit 35,
        // in byte 4, so 5 bytes are needed.
        unsigned needed;
    } cases[] = {
        {"PDO: two bytes read, blanks and a constant after", true, {{Read, 16}, {Blank, 16}, {Constant, 32}}, 2},
        {"PDO: a blank between two values", true, {{Read, 8}, {Blank, 8}, {Read, 16}, {Blank, 32}}, 4},
        {"PDO: one bit read", true, {{Read, 1}, {Blank, 63}}, 1},
        {"PDO: the last bit read", true, {{Blank, 63}, {Read, 1}}, 8},
        {"PDO: a value across bytes 3 and 4", true, {{Blank, 28}, {Read, 8}, {Blank, 28}}, 5},
        {"PDO: eight bytes read", true, {{Read, 32}, {Read, 32}}, 8},
        {"PDO: nothing read", true, {{Blank, 32}, {Constant, 32}}, 0},
        {"multiplexed: one byte read after the multiplexer", false, {{Read, 8}, {Blank, 48}}, 2},
        {"multiplexed: nothing read but the multiplexer", false, {{Blank, 56}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<DatumMessageMapping> mapping;
        if (c.pdo)
            mapping = std::make_shared<PDO_MessageMapping>(0x181, 0);
        else
            mapping = std::make_shared<DatumMessageMapping>(0x281, 3, false, CanMessage());
        // Counts assignments made by the bindable values; the lambda ignores both the value and
        // its time stamp.
        int assigned = 0;
        for (const Field& field : c.fields) {
            if (field.kind == Read)
                mapping->ConnectValue(BindableMappedValue::Create(field.width, [&](unsigned long, const timespec&) { ++assigned; }));
            else if (field.kind == Blank)
                mapping->ConnectValue(NullMappedValue::Create(field.width, 0));
            else
                mapping->ConnectValue(MappedConstant::Create(field.width, 0));
        }
        std::vector<std::pair<unsigned, unsigned>> refused; // (length, needed)
        mapping->SetShortFrameHandler(
            [&](const CanMessage& frame, unsigned needed) { refused.emplace_back(frame.m_Length, needed); });
        const int reads = static_cast<int>(std::count_if(c.fields.begin(), c.fields.end(), [](const Field& f) { return f.kind == Read; }));
        for (unsigned length = 0; length <= 8; ++length) {
            // The leading 3 is the multiplexer the datum mapping expects; for the PDO it is plain
            // data. Every length from 0 to 8 is tried over the same eight bytes.
            CanMessage frame = Frame(c.pdo ? 0x181 : 0x281, {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
            frame.m_Length = static_cast<std::uint8_t>(length);
            assigned = 0;
            refused.clear();
            mapping->HandleMessage(frame);
            // Below the needed length no value is assigned, and the handler is called once with
            // the frame's length and the needed count; from that length on, every Read value is
            // assigned.
            if (length < c.needed) {
                EXPECT_EQ(assigned, 0) << length;
                EXPECT_EQ(refused, (std::vector<std::pair<unsigned, unsigned>>{{length, c.needed}})) << length;
            } else {
                EXPECT_EQ(assigned, reads) << length;
                EXPECT_TRUE(refused.empty()) << length;
            }
        }
    }
    EXPECT_TRUE(TakeFatalErrors().empty());
}

// A datum mapping with a 100 ms timer whose frames are counted per tick.
class DatumSchedule : public DatumMappings {
protected:
    // Multiplexer 1 plus 32 + 24 value bits make up the 64-bit frame, and the timer's ticks follow
    // the fixture's virtual clock.
    DatumSchedule() : m_Mapping(0x201, 1, false, CanMessage())
    {
        m_Mapping.ConnectValue(Field("Value", 32, 0));
        m_Mapping.ConnectValue(Field("Rest", 24, 0));
        m_Mapping.SetTimer(CoreData::TimerFactory::Make(100, true));
        Record(m_Mapping);
    }

    // The ticks, from 1, at which frames went out, over the given number of ticks.
    std::vector<int> Ticks(int count, int firstTick = 1)
    {
        std::vector<int> ticks;
        // Each step advances one 100 ms period and notes the tick if at least one frame went out
        // during it; firstTick only numbers the ticks.
        for (int tick = firstTick; tick < firstTick + count; ++tick) {
            const std::size_t before = m_Sent.size();
            m_Clock.Advance(100);
            if (m_Sent.size() > before)
                ticks.push_back(tick);
        }
        return ticks;
    }

    DatumMessageMapping m_Mapping;
};

TEST_F(DatumSchedule, UnchangedMappingSendsAtTicksOneThreeSixNine)
{
    // Without a change, sends fall at ticks 1, 3, 6, 9 and 12: a gap of two ticks, then gaps of
    // three.
    EXPECT_EQ(Ticks(12), (std::vector<int>{1, 3, 6, 9, 12}));
}

TEST_F(DatumSchedule, ChangeRightAfterATickSendsAtOnceAndRestartsTheWait)
{
    EXPECT_EQ(Ticks(1), std::vector<int>{1});
    // The change is sent from inside Write, not at a tick.
    Write("Value", 7);
    ASSERT_EQ(m_Sent.size(), 2u);
    EXPECT_EQ(Hex(m_Sent.back()), "01 00 00 00 07 00 00 00");
    // The wait restarts from the change, so the next send comes at tick 5 instead of tick 3.
    EXPECT_EQ(Ticks(5, 2), std::vector<int>{5});
}

TEST_F(DatumSchedule, SecondChangeBeforeTheNextTickIsForcedToTheSecondTickAfterIt)
{
    EXPECT_EQ(Ticks(1), std::vector<int>{1});
    Write("Value", 7);
    // A second write in the same period is not sent at once; instead it marks the mapping forced.
    Write("Value", 8);
    EXPECT_EQ(m_Sent.size(), 2u);
    EXPECT_TRUE(m_Mapping.IsForced());
    // The forced frame goes out at tick 3 carrying the latest value, 8, and the next one at tick
    // 8.
    EXPECT_EQ(Ticks(7, 2), (std::vector<int>{3, 8}));
    EXPECT_EQ(Hex(m_Sent[2]), "01 00 00 00 08 00 00 00");
}

TEST_F(DatumMappings, MappingWithoutTransmitSlotNeverBuildsAFrame)
{
    // Record is never called, so neither the change nor ten ticks produce a frame or a forced
    // state.
    DatumMessageMapping mapping(0x201, 1, false, CanMessage());
    mapping.ConnectValue(Field("Value", 32, 0));
    mapping.ConnectValue(Field("Rest", 24, 0));
    mapping.SetTimer(CoreData::TimerFactory::Make(100, true));
    Write("Value", 3);
    m_Clock.Advance(1000);
    EXPECT_FALSE(mapping.WasSent());
    EXPECT_FALSE(mapping.IsForced());
}

TEST_F(DatumMappings, WithoutTimerADatumMappingSendsEveryChangeAndAPdoOnlyTheFirst)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DatumMessageMapping>()> make;
        // 24 for the datum mapping, whose multiplexer takes the first byte, and 32 for the PDO, so
        // both total 64 bits.
        unsigned int restWidth;
        std::size_t sent;
    } cases[] = {
        {"datum mapping", [] { return std::make_unique<DatumMessageMapping>(0x201, 1, false, CanMessage()); }, 24, 2},
        {"PDO", [] { return std::make_unique<PDO_MessageMapping>(0x201, 0); }, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Sent.clear();
        auto mapping = c.make();
        mapping->ConnectValue(Field("Value", 32, 0));
        mapping->ConnectValue(Field("Rest", c.restWidth, 0));
        Record(*mapping);
        // With no timer, the datum mapping sends on both writes and the PDO only on the first.
        Write("Value", 1);
        Write("Value", 2);
        EXPECT_EQ(m_Sent.size(), c.sent);
    }
}

TEST_F(DatumMappings, MissingFrameAtATickEmitsTheRequestFrame)
{
    // The request frame given to the constructor is emitted unchanged through m_NoFrame at any
    // tick with no frame received since the previous tick.
    const CanMessage request = Frame(0x601, {0x40, 0x00, 0x20, 0x01});
    DatumMessageMapping mapping(0x281, 1, false, request);
    mapping.ConnectValue(Field("Value", 32, 0));
    mapping.ConnectValue(Field("Rest", 24, 0));
    mapping.SetTimer(CoreData::TimerFactory::Make(100, true));
    std::vector<CanMessage> requests;
    mapping.m_NoFrame.connect([&](const CanMessage& frame) {
        requests.push_back(frame);
        return true;
    });

    m_Clock.Advance(100);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], request);
    // A frame carrying only the multiplexer is enough to hold back the request at the next tick;
    // the tick after that requests again.
    mapping.HandleMessage(Frame(0x281, {1}));
    m_Clock.Advance(100);
    EXPECT_EQ(requests.size(), 1u);
    m_Clock.Advance(100);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(DatumMappings, InactiveHoldingMappingSendsAndReceivesItsInactivePayload)
{
    // Multiplexer 2, with true as the third argument; AddValue supplies a second set of values,
    // fixed retrieving ones here, and CaptureInactivePayload stores their packing without sending
    // it.
    DatumMessageMapping mapping(0x281, 2, true, CanMessage());
    mapping.ConnectValue(Field("Value", 32, 0x01020304));
    mapping.ConnectValue(Field("Rest", 24, 0));
    mapping.AddValue(BindableMappedValue::CreateRetrieving(32, [] { return 0xAABBCCDDul; }, nullptr));
    mapping.AddValue(BindableMappedValue::CreateRetrieving(24, [] { return 0x112233ul; }, nullptr));
    mapping.CaptureInactivePayload();
    EXPECT_FALSE(mapping.WasSent());

    // While inactive, the mapping builds the stored payload, and a received frame writes the
    // stored values into the items instead of the frame's bytes.
    mapping.Deactivate();
    EXPECT_EQ(Hex(mapping.CreateMessage()), "02 AA BB CC DD 11 22 33");
    mapping.HandleMessage(Frame(0x281, {2, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Read("Value"), static_cast<int>(0xAABBCCDD));
    EXPECT_EQ(Read("Rest"), 0x112233);

    // Activation goes back to the frame's own bytes in both directions.
    mapping.Activate();
    mapping.HandleMessage(Frame(0x281, {2, 0, 0, 0, 5, 0, 0, 6}));
    EXPECT_EQ(Read("Value"), 5);
    EXPECT_EQ(Hex(mapping.CreateMessage()), "02 00 00 00 05 00 00 06");
}

TEST_F(DatumMappings, PdoDecodesItsSourceOnTheUpdateSignal)
{
    auto source = std::make_shared<PDO_MessageMapping>(0x181, 0);
    source->ConnectValue(Field("Out", 32, 0x0A0B0C0D));
    source->ConnectValue(Field("OutRest", 32, 0));
    PDO_MessageMapping pdo(0x182, 0);
    pdo.ConnectValue(Field("In", 32, 0));
    pdo.ConnectValue(Field("InRest", 32, 0));
    auto update = std::make_shared<CoreData::Signal>();

    // On each emission the PDO builds its source's message and decodes it as if it had been
    // received; an emission before any source is set changes nothing.
    pdo.SetUpdateSignal(update);
    update->Emit(); // no source yet
    EXPECT_EQ(Read("In"), 0);
    pdo.SetSourceMapping(source);
    update->Emit();
    EXPECT_EQ(Read("In"), 0x0A0B0C0D);
    // Decoding through the source calls the source's CreateMessage, which marks it sent.
    EXPECT_TRUE(source->WasSent());
}

TEST_F(DatumMappings, ThrottledPdoDecodesTheFirstFrameAtOnceThenTheNewestPerWindow)
{
    ThrottledPDO_MessageMapping pdo(0x281, 0);
    pdo.ConnectValue(Field("Speed", 32, -1));
    pdo.ConnectValue(Field("SpeedRest", 32, 0));
    std::vector<std::pair<std::int64_t, int>> decoded;
    auto observer = Item<int>("Speed");
    // Records the virtual time and the value of each change to the item.
    observer->changed = [&](CoreData::Datum<int>&, const int& value) { decoded.emplace_back(m_Clock.NowMilliseconds(), value); };

    // Frames carry k = 0 to 25, one every 10 ms, ending at 250 ms; the item starts at -1 so that
    // the first decode shows.
    for (int k = 0; k <= 25; ++k) {
        if (k > 0)
            m_Clock.Advance(10);
        pdo.HandleMessage(Frame(0x281, {0, 0, 0, static_cast<unsigned>(k)}));
    }
    m_Clock.Advance(50);
    // The first frame is decoded at once, at 0 ms; after that, the newest frame of each 100 ms
    // window is decoded at the window's end: the frame at 90 ms gives 9, the one at 190 ms gives
    // 19, and the one at 250 ms gives 25 at 300 ms.
    EXPECT_EQ(decoded, (std::vector<std::pair<std::int64_t, int>>{{0, 0}, {100, 9}, {200, 19}, {300, 25}}));
    // No frame arrives in the window from 300 to 400 ms; its timer stays enabled through 399 ms
    // and is off at 400 ms.
    m_Clock.Advance(99);
    EXPECT_EQ(m_Clock.EnabledTimers(), 1);
    m_Clock.Advance(1);
    EXPECT_EQ(m_Clock.EnabledTimers(), 0);
    EXPECT_EQ(decoded.size(), 4u);

    // After a quiet time the next frame is decoded at once again.
    pdo.HandleMessage(Frame(0x281, {0, 0, 0, 77}));
    // Because the window timer is off, the frame at 400 ms is decoded at once.
    EXPECT_EQ(decoded.back(), std::make_pair(std::int64_t{400}, 77));
}

} // namespace
