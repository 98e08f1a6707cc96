/*
 * Checks what a write does on the bus. Each accepted write sends one Changed, even when the value
 * is unchanged, followed by a ChangedNumber that counts every item's Changed together. Sequence
 * answers the last number sent. Written values come back whole in Read and Changed, including
 * empty containers and repeated keys. A write whose argument does not fit is refused with
 * InvalidArgs and a fixed message, keeps the old value and sends nothing. The tests read
 * BusReply.signalsBefore, the signals received before the reply, to show that signals precede the
 * write's reply.
 */
#include "StoreClient.h"

namespace {

using namespace coredata::test;
using namespace coredata::test::server;
using W = WireArg;

TEST_F(ServerTest, EveryWriteOfAnEqualValueSendsOneChanged)
{
    // The match is added first so that the Changed signals of the writes reach this client.
    store.Listen("Rate");
    ASSERT_FALSE(store.Declare("Int32", "Rate", W::Int32(5)).error);
    for (int i = 0; i < 3; ++i) {
        BusReply written = store.Write("Int32", "Rate", {W::Int32(5)});
        ASSERT_FALSE(written.error);
        // Exactly one Changed before each reply, although all three writes store the value 5 the
        // item already holds.
        auto changed = ChangedSignals(written.signalsBefore);
        ASSERT_EQ(changed.size(), 1u) << "write " << i;
        EXPECT_EQ(changed[0].args, std::vector<std::string>{"5"});
    }
    // The three Changed signals already seen in signalsBefore are still taken here as three.
    EXPECT_EQ(ChangedSignals(store.client.TakeSignals()).size(), 3u);
}

// Right after each "Changed", which keeps its one argument, the control object
// sends "ChangedNumber": the number of that "Changed", counting every item's
// together in the order sent, so that a client that hears them all finds a dropped
// one. The write's reply comes after both. A refused write sends neither and takes
// no number; "Sequence" answers the last number sent, 0 before the first.
TEST_F(ServerTest, ChangedIsFollowedByItsNumberAcrossItemsAndSequenceAnswersTheLast)
{
    BusReply none = store.Sequence();
    ASSERT_FALSE(none.error) << none.errorMessage;
    EXPECT_EQ(none.signature, "t");
    // Sequence answers an unsigned 64-bit number, "t", and 0 while no Changed has been sent.
    EXPECT_EQ(none.args, std::vector<std::string>{"0"});

    StoreClient listener(bus.Address());
    listener.client.AddMatch("type='signal',member='Changed'");
    // The first match hears Changed from any item; the second hears ChangedNumber from the control
    // object.
    listener.client.AddMatch("type='signal',path='" + ControlPath + "'");
    ASSERT_FALSE(store.Declare("Int32", "Rate", W::Int32(5)).error);
    ASSERT_FALSE(store.Declare("String", "Mode", W::String("a")).error);
    ASSERT_FALSE(store.Write("Int32", "Rate", {W::Int32(6)}).error);
    ASSERT_FALSE(store.Write("String", "Mode", {W::String("b")}).error);
    // A string sent to an Int32 item is refused and takes no number, so the next accepted write
    // gets 3, not 4.
    ASSERT_TRUE(store.Write("Int32", "Rate", {W::String("7")}).error);
    // Written by the listener itself, so its own reply's signalsBefore ends with that write's
    // Changed and ChangedNumber.
    const BusReply own = listener.Write("Int32", "Rate", {W::Int32(7)});
    ASSERT_FALSE(own.error) << own.errorMessage;
    // The same value "b" again is still an accepted write, numbered 4.
    ASSERT_FALSE(store.Write("String", "Mode", {W::String("b")}).error);

    // A signal as "path interface.member signature: arguments".
    const auto line = [](const BusSignal& signal) {
        std::string text = signal.path + " " + signal.interface + "." + signal.member + " " + signal.signature + ":";
        for (const std::string& arg : signal.args)
            text += " " + arg;
        return text;
    };
    // Prefixes in the form of line(): string arguments print quoted, as in mode + "\"b\"".
    const std::string number = ControlPath + " " + ControlInterface + ".ChangedNumber t: ";
    const std::string rate = ItemPath("Rate") + " " + ItemInterface("Int32") + ".Changed i: ";
    const std::string mode = ItemPath("Mode") + " " + ItemInterface("String") + ".Changed s: ";
    ASSERT_GE(own.signalsBefore.size(), 2u);
    // The second-to-last signal before the reply is the Changed of value 7 and the last is its
    // number 3. Both come before the reply.
    EXPECT_EQ(line(own.signalsBefore[own.signalsBefore.size() - 2]), rate + "7");
    EXPECT_EQ(line(own.signalsBefore.back()), number + "3");

    // Waits for all four numbers before taking; signals other than Changed and ChangedNumber are
    // left out of heard.
    ASSERT_TRUE(listener.client.WaitForSignals("ChangedNumber", 4));
    std::vector<std::string> heard;
    for (const BusSignal& signal : listener.client.TakeSignals())
        if (signal.member == "Changed" || signal.member == "ChangedNumber")
            heard.push_back(line(signal));
    // Traced: Rate 6 is 1, Mode "b" is 2, the refused write is skipped, Rate 7 is 3, Mode "b"
    // again is 4. Each Changed comes just before its number.
    EXPECT_EQ(heard, (std::vector<std::string>{rate + "6", number + "1", mode + "\"b\"", number + "2", rate + "7",
                                               number + "3", mode + "\"b\"", number + "4"}));
    EXPECT_EQ(store.Sequence().args, std::vector<std::string>{"4"});
}

// Writes of two clients each reach the other through "Changed", in order.
TEST_F(ServerTest, OtherClientsHearEveryWriteInOrder)
{
    StoreClient other(bus.Address());
    ASSERT_FALSE(store.Declare("String", "Mode", W::String("a")).error);
    other.Listen("Mode");
    for (const char* value : {"b", "c", "c"})
        ASSERT_FALSE(store.Write("String", "Mode", {W::String(value)}).error);
    // Three writes give three signals although "c" is written twice in a row.
    ASSERT_TRUE(other.client.WaitForSignals("Changed", 3));
    auto changed = ChangedSignals(other.client.TakeSignals());
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].args[0], "\"b\"");
    EXPECT_EQ(changed[1].args[0], "\"c\"");
    EXPECT_EQ(changed[2].args[0], "\"c\"");
}

// The name labels the case in test output through PrintTo and the instantiation's name generator.
struct StoredAsSent {
    const char* name;
    std::string word;
    W initial;
    W written;
};

void PrintTo(const StoredAsSent& c, std::ostream* os)
{
    *os << c.name;
}

class ValuesKeptWhole : public ServerTest, public ::testing::WithParamInterface<StoredAsSent> {};

TEST_P(ValuesKeptWhole, ReadAndChangedCarryTheWrittenValue)
{
    const StoredAsSent& c = GetParam();
    store.Listen("Kept");
    ASSERT_FALSE(store.Declare(c.word, "Kept", c.initial).error);
    BusReply written = store.Write(c.word, "Kept", {c.written});
    ASSERT_FALSE(written.error) << written.errorMessage;
    auto changed = ChangedSignals(written.signalsBefore);
    ASSERT_EQ(changed.size(), 1u);
    // Text() is the written value's printed form. The Changed argument must match it exactly, e.g.
    // an empty array stays empty.
    EXPECT_EQ(changed[0].args, std::vector<std::string>{c.written.Text()});
    BusReply read = store.Read(c.word, "Kept");
    // The reply signature must match the written value's, so an empty array keeps its element
    // type.
    EXPECT_EQ(read.signature, c.written.Signature());
    EXPECT_EQ(read.args, std::vector<std::string>{c.written.Text()});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValuesKeptWhole,
    ::testing::Values(
        StoredAsSent{"empty_material_map", "MaterialMap", W::Array("(sd)", {W::Struct({W::String("salt"), W::Double(1)})}),
                     W::Array("(sd)", {})},
        StoredAsSent{"empty_byte_block", "ByteBlock", W::Array("y", {W::Byte(1)}), W::Array("y", {})},
        StoredAsSent{"data_logging_all_empty", "DataLoggingSystemState",
                     W::Struct({W::Array("i", {W::Int32(1)}), W::Array("d", {W::Double(1)}),
                                W::Array("(ii)", {W::Struct({W::Int32(1), W::Int32(2)})})}),
                     W::Struct({W::Array("i", {}), W::Array("d", {}), W::Array("(ii)", {})})},
        StoredAsSent{"duplicate_keys_in_order", "StringIntMap", W::Array("(si)", {}),
                     W::Array("(si)", {W::Struct({W::String("k"), W::Int32(2)}), W::Struct({W::String("a"), W::Int32(0)}),
                                       W::Struct({W::String("k"), W::Int32(1)})})},
        StoredAsSent{"empty_string", "String", W::String("x"), W::String("")}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedWrite {
    const char* name;
    std::string word;
    W initial;
    std::vector<W> args;
    // The exact errorMessage that the refusal must carry.
    std::string message;
};

void PrintTo(const RefusedWrite& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedWrites : public ServerTest, public ::testing::WithParamInterface<RefusedWrite> {};

// A write whose argument does not fit gets the invalid-arguments error; the
// value stays whole and no "Changed" is sent.
TEST_P(RefusedWrites, LeaveTheValueAndSendNoSignal)
{
    const RefusedWrite& c = GetParam();
    store.Listen("Guarded");
    ASSERT_FALSE(store.Declare(c.word, "Guarded", c.initial).error);
    BusReply written = store.Write(c.word, "Guarded", c.args);
    EXPECT_TRUE(written.error);
    EXPECT_EQ(written.errorName, InvalidArgs);
    EXPECT_EQ(written.errorMessage, c.message);
    // No Changed before the refusing reply, and the read below shows the declared value unchanged.
    EXPECT_TRUE(ChangedSignals(written.signalsBefore).empty());
    BusReply read = store.Read(c.word, "Guarded");
    EXPECT_EQ(read.args, std::vector<std::string>{c.initial.Text()});
    // Nor any Changed afterwards.
    EXPECT_TRUE(ChangedSignals(store.client.TakeSignals()).empty());
}

// Initial values shared by several refused-write cases.
const W Bytes = W::Array("y", {W::Byte(7), W::Byte(8)});
const W Logging = W::Struct({W::Array("i", {W::Int32(1), W::Int32(2)}), W::Array("d", {W::Double(3)}),
                             W::Array("(ii)", {W::Struct({W::Int32(4), W::Int32(5)})})});
const W Materials = W::Array("(sd)", {W::Struct({W::String("salt"), W::Double(1.25)})});

// A non-array where a byte array is expected, or no argument at all, gives "array expected". An
// array of another element type gives "byte-array expected". A struct type given a plain value, an
// array of non-structs, or a struct lacking its inner time struct gives "structure expected". A
// string or missing value for Int32 gives "type mismatch".
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedWrites,
    ::testing::Values(
        RefusedWrite{"byte_block_as_int_array", "ByteBlock", Bytes, {W::Array("i", {W::Int32(1)})}, "byte-array expected"},
        RefusedWrite{"byte_block_as_string", "ByteBlock", Bytes, {W::String("x")}, "array expected"},
        RefusedWrite{"byte_block_missing", "ByteBlock", Bytes, {}, "array expected"},
        RefusedWrite{"logging_second_not_array", "DataLoggingSystemState", Logging,
                     {W::Struct({W::Array("i", {W::Int32(9)}), W::Double(1), W::Array("(ii)", {})})}, "array expected"},
        RefusedWrite{"logging_as_int", "DataLoggingSystemState", Logging, {W::Int32(1)}, "structure expected"},
        RefusedWrite{"map_as_int_array", "MaterialMap", Materials, {W::Array("i", {W::Int32(1)})}, "structure expected"},
        RefusedWrite{"map_as_empty_int_array", "MaterialMap", Materials, {W::Array("i", {})}, "structure expected"},
        RefusedWrite{"int_as_string", "Int32", W::Int32(3), {W::String("4")}, "type mismatch"},
        RefusedWrite{"int_missing", "Int32", W::Int32(3), {}, "type mismatch"},
        RefusedWrite{"timestamped_as_int", "TimestampedInt32",
                     W::Struct({W::Int32(1), W::Struct({W::Int32(2), W::Int32(3)})}), {W::Int32(1)}, "structure expected"},
        RefusedWrite{"timestamped_time_missing", "TimestampedInt32",
                     W::Struct({W::Int32(1), W::Struct({W::Int32(2), W::Int32(3)})}), {W::Struct({W::Int32(1)})},
                     "structure expected"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
