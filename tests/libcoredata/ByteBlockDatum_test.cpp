/*
 * Checks three wrappers that read and write a byte block item as typed values: a versioned list of
 * settings, an unversioned list of four-byte interlock entries, and a versioned table of numeric
 * keys to byte values. Each test declares the item in a LocalTestFactory. It reaches the item
 * through one wrapper, and often through a plain byte handle as well. It then compares the decoded
 * text, the bytes stored, the factory's write count, captured log lines and the values passed to
 * change handlers. The Text overloads turn decoded values into strings, so that one comparison
 * checks a whole value and its order.
 */
#include "CoreData/JoystickInfoSerializationDatum.h"
#include "CoreData/PairingInfoDatum.h"
#include "CoreData/VarkstellInfoDatum.h"
#include "CoreData/WriteCachedDatum.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using CoreData::ByteBlock;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using Table = PairingInfoDatum::Table;

// Writes each setting as (flag,type), so "(1,5)(0,10)" means two settings in stored order.
std::string Text(const std::vector<VarkstellFunctionSetting>& settings)
{
    std::ostringstream text;
    for (const auto& s : settings)
        text << "(" << s.InterlockEnabled << "," << s.Type << ")";
    return text.str();
}

std::string Text(const std::vector<JoystickInterlockInfo>& entries)
{
    std::ostringstream text;
    // The unary plus prints the byte-wide fields as numbers rather than as characters; each entry
    // becomes (joystick,module,time,reserved).
    for (const auto& e : entries)
        text << "(" << +e.JoystickNumber << "," << +e.ModuleNumber << "," << +e.InterlockTime << "," << +e.Reserved
             << ")";
    return text.str();
}

std::string Text(const Table& table)
{
    std::ostringstream text;
    text << "{";
    // Keys come out in the table's own iteration order, which the cases expect to be ascending,
    // e.g. {5:2;300:3;}.
    for (const auto& [key, value] : table)
        text << key << ":" << +value << ";";
    text << "}";
    return text.str();
}

// Selects which wrapper Decoded puts over the item, and which decoding a case expects.
enum class Kind { Varkstell, Interlock, Pairing };

// The decoded value of a byte block as text, read through a wrapper of that kind
// over the item "Block".
std::string Decoded(Kind kind, LocalTestFactory& factory)
{
    switch (kind) {
    case Kind::Varkstell:
        return Text(VarkstellInfoDatum(factory.GetByteBlockDatum("Block")).Read());
    case Kind::Interlock:
        // The interlock list is asked of the factory by element type instead of being wrapped
        // around a byte handle, so a wrong item type already fails in Get.
        return Text(factory.Get<std::vector<JoystickInterlockInfo>>("Block")->Read());
    case Kind::Pairing:
        // With false the wrapper uses the store item "Block"; with true it would use an in-process
        // item instead, as LocalPairing shows.
        return Text(PairingInfoDatum("Block", false).Read());
    }
    // Reached only for a value outside the three enumerators; keeps every path returning a string.
    return "";
}

TEST(ByteBlockDatum, Decoding)
{
    // For the versioned kinds the first byte is the version. Version 1 decodes; version 0 and
    // empty bytes give an empty value silently; other versions give an empty value and one notice.
    // A varkstell setting is two bytes, flag then type; flag byte 2 still reads as 1, and an odd
    // trailing byte is dropped. An interlock entry is four bytes with no version, so six bytes
    // give one entry and three give none.
    struct Case {
        const char* name;
        Kind kind;
        ByteBlock bytes;
        std::string value;
        std::vector<std::string> notices;
    } cases[] = {
        {"varkstell two", Kind::Varkstell, {0x01, 0x01, 0x05, 0x00, 0x0A}, "(1,5)(0,10)", {}},
        {"varkstell flag not 0 or 1", Kind::Varkstell, {0x01, 0x02, 0x07, 0x09}, "(1,7)", {}},
        {"varkstell high type", Kind::Varkstell, {0x01, 0x00, 0xFF}, "(0,255)", {}},
        {"varkstell empty", Kind::Varkstell, {}, "", {}},
        {"varkstell version 0", Kind::Varkstell, {0x00, 0x01, 0x05}, "", {}},
        {"varkstell version only", Kind::Varkstell, {0x01}, "", {}},
        {"varkstell version 2", Kind::Varkstell, {0x02, 0x01, 0x05}, "", {"VarkstellInfoDatum - Unsupported Version: 2"}},
        {"varkstell version 255", Kind::Varkstell, {0xFF}, "", {"VarkstellInfoDatum - Unsupported Version: 255"}},
        {"interlock two", Kind::Interlock, {0x01, 0x03, 0x0A, 0x00, 0x02, 0x03, 0x0F, 0x00}, "(1,3,10,0)(2,3,15,0)", {}},
        {"interlock six bytes", Kind::Interlock, {0x05, 0x04, 0xFF, 0x01, 0x02, 0x03}, "(5,4,255,1)", {}},
        {"interlock three bytes", Kind::Interlock, {0x01, 0x02, 0x03}, "", {}},
        {"interlock empty", Kind::Interlock, {}, "", {}},
        {"pairing one", Kind::Pairing, {0x01, 0x00, 0x00, 0x01, 0x2C, 0x13}, "{300:19;}", {}},
        {"pairing key repeated", Kind::Pairing, {0x01, 0, 0, 1, 0x2C, 1, 0, 0, 0, 5, 2, 0, 0, 1, 0x2C, 3}, "{5:2;300:3;}", {}},
        {"pairing top bit key", Kind::Pairing, {0x01, 0xFF, 0xFF, 0xFF, 0xFE, 0x07}, "{4294967294:7;}", {}},
        {"pairing short tail", Kind::Pairing, {0x01, 0, 0, 1, 0x2C, 0x13, 0, 0, 0, 9}, "{300:19;}", {}},
        {"pairing version only", Kind::Pairing, {0x01}, "{}", {}},
        {"pairing version 0", Kind::Pairing, {0x00, 0, 0, 1, 0x2C, 0x13}, "{}", {}},
        {"pairing empty", Kind::Pairing, {}, "{}", {}},
        {"pairing version 7", Kind::Pairing, {0x07, 0, 0, 1, 0x2C, 0x13}, "{}", {"PairingInfoDatum - Unsupported Version: 7"}},
    };
    // A pairing entry is a four-byte key, high byte first, then a value byte: 00 00 01 2C then 13
    // reads as 300:19. A repeated key keeps its last value, and a tail shorter than five bytes is
    // ignored. Each case gets a fresh factory, so no case sees earlier bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestFactory factory;
        factory.Declare<ByteBlock>("Block", c.bytes);
        // The capture starts after the declaration, so only lines written while decoding count;
        // the size check then rules out lines at any other level.
        LogCapture log;
        EXPECT_EQ(Decoded(c.kind, factory), c.value);
        EXPECT_EQ(log.Texts(LOG_NOTICE), c.notices);
        EXPECT_EQ(log.Lines().size(), c.notices.size());
    }
}

TEST(ByteBlockDatum, Encoding)
{
    // write performs one wrapper write; bytes is what the item must hold afterwards, and readBack
    // is its decoding. A type wider than a byte keeps only its low byte: 300 is stored as 2C and
    // reads back as 44, and -1 is stored as FF and reads back as 255. An empty list still stores
    // its version byte. Key 0x01020304 is stored as 01 02 03 04 and printed as 16909060.
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(LocalTestFactory&)> write;
        ByteBlock bytes;
        std::string readBack;
    } cases[] = {
        {"varkstell", Kind::Varkstell, [](LocalTestFactory& f) { VarkstellInfoDatum(f.GetByteBlockDatum("Block")).Write({{true, 300}}); },
         {0x01, 0x01, 0x2C}, "(1,44)"},
        {"varkstell two", Kind::Varkstell, [](LocalTestFactory& f) {
             VarkstellInfoDatum(f.GetByteBlockDatum("Block")).Write({{false, 7}, {true, -1}});
         },
         {0x01, 0x00, 0x07, 0x01, 0xFF}, "(0,7)(1,255)"},
        {"varkstell none", Kind::Varkstell, [](LocalTestFactory& f) { VarkstellInfoDatum(f.GetByteBlockDatum("Block")).Write({}); },
         {0x01}, ""},
        {"interlock", Kind::Interlock, [](LocalTestFactory& f) {
             JoystickInterlockInfo a, b;
             a.JoystickNumber = 1, a.ModuleNumber = 3, a.InterlockTime = 10;
             b.JoystickNumber = 2, b.ModuleNumber = 3, b.InterlockTime = 15, b.Reserved = 9;
             f.Get<std::vector<JoystickInterlockInfo>>("Block")->Write({a, b});
         },
         {0x01, 0x03, 0x0A, 0x00, 0x02, 0x03, 0x0F, 0x09}, "(1,3,10,0)(2,3,15,9)"},
        {"pairing ascending", Kind::Pairing, [](LocalTestFactory&) { PairingInfoDatum("Block", false).Write({{300, 19}, {0x01020304, 0}}); },
         {0x01, 0x00, 0x00, 0x01, 0x2C, 0x13, 0x01, 0x02, 0x03, 0x04, 0x00}, "{300:19;16909060:0;}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestFactory factory;
        // Four 09 bytes that no case produces, so the comparison below shows the write replaced
        // them; a count of 1 shows a single store write.
        factory.Declare<ByteBlock>("Block", {0x09, 0x09, 0x09, 0x09});
        c.write(factory);
        EXPECT_EQ(factory.GetByteBlockDatum("Block")->Read(), c.bytes);
        EXPECT_EQ(factory.WriteCount("Block"), 1u);
        EXPECT_EQ(Decoded(c.kind, factory), c.readBack);
    }
}

// The list wrappers report every change report of their byte block, equal bytes
// included; writing equal bytes through the wrapper itself is dropped by its cache.
TEST(ByteBlockDatum, ListWrappersReportEveryChange)
{
    LocalTestFactory factory;
    factory.Declare<ByteBlock>("Block", {});
    // A raw byte handle on the same item, writing past both wrappers.
    auto other = factory.GetByteBlockDatum("Block");

    VarkstellInfoDatum varkstell(factory.GetByteBlockDatum("Block"));
    auto interlock = factory.Get<std::vector<JoystickInterlockInfo>>("Block");
    std::vector<std::string> varkstellSeen, interlockSeen;
    // Each handler checks that it is called with its own wrapper, not with the byte handle
    // underneath.
    varkstell.changed = [&](CoreData::Datum<std::vector<VarkstellFunctionSetting>>& reporter, const auto& value) {
        EXPECT_EQ(&reporter, &varkstell);
        varkstellSeen.push_back(Text(value));
    };
    interlock->changed = [&](CoreData::Datum<std::vector<JoystickInterlockInfo>>& reporter, const auto& value) {
        EXPECT_EQ(&reporter, interlock.get());
        interlockSeen.push_back(Text(value));
    };

    // The four bytes decode as one setting (1,5) plus a dropped odd byte, and as one interlock
    // entry; both writes reach both wrappers.
    other->Write({0x01, 0x01, 0x05, 0x00});
    other->Write({0x01, 0x01, 0x05, 0x00});
    EXPECT_EQ(varkstellSeen, (std::vector<std::string>{"(1,5)", "(1,5)"}));
    EXPECT_EQ(interlockSeen, (std::vector<std::string>{"(1,1,5,0)", "(1,1,5,0)"}));

    varkstell.Write({{true, 5}}); // bytes 01 01 05: new
    varkstell.Write({{true, 5}}); // equal bytes: not written
    // Three store writes: the two raw ones and the first wrapper write.
    EXPECT_EQ(factory.WriteCount("Block"), 3u);
    EXPECT_EQ(varkstellSeen.size(), 3u);
    // The three bytes the wrapper wrote are too short for an interlock entry, so the interlock
    // list is now empty.
    EXPECT_EQ(interlockSeen.back(), "");
}

TEST(ByteBlockDatum, ReleasingAWrapperReleasesTheHandle)
{
    LocalTestFactory factory;
    factory.Declare<ByteBlock>("Block", {});
    auto handle = factory.GetByteBlockDatum("Block");
    int reports = 0;
    {
        // The wrapper sets its handler on the handle it is given, and leaving this scope removes
        // that handler again.
        VarkstellInfoDatum varkstell(handle);
        varkstell.changed = [&](auto&, const auto&) { ++reports; };
        handle->Write({0x01});
        EXPECT_EQ(reports, 1);
    }
    EXPECT_FALSE(handle->changed);
    handle->Write({0x01, 0x00, 0x01}); // reaches no released wrapper
    EXPECT_EQ(reports, 1);
}

TEST(ByteBlockDatum, InterlockItemMustBeAByteBlock)
{
    LocalTestFactory factory;
    // Both an item of another type and an undeclared name are refused with InvalidName rather than
    // giving an empty list.
    factory.Declare<int>("Number", 0);
    EXPECT_THROW(factory.Get<std::vector<JoystickInterlockInfo>>("Number"), CoreData::Factory::InvalidName);
    EXPECT_THROW(factory.Get<std::vector<JoystickInterlockInfo>>("Missing"), CoreData::Factory::InvalidName);
}

// The pairing wrapper reports only a table that differs from the one it holds.
TEST(ByteBlockDatum, PairingReportsChangedTablesOnly)
{
    // The same expectations must hold whether the store stays silent or echoes each write back
    // with a notification.
    for (auto echo : {LocalTestFactory::Echo::Off, LocalTestFactory::Echo::Immediate}) {
        SCOPED_TRACE(static_cast<int>(echo));
        LocalTestFactory factory(echo);
        factory.Declare<ByteBlock>("Pairing", {0x01, 0x00, 0x00, 0x01, 0x2C, 0x13});
        auto other = factory.GetByteBlockDatum("Pairing");
        auto pairing = PairingInfoDatum::Create("Pairing");
        EXPECT_EQ(Text(pairing->Read()), "{300:19;}"); // current on return, nothing reported

        std::vector<std::string> seen;
        pairing->changed = [&](CoreData::Datum<Table>& reporter, const Table& value) {
            EXPECT_EQ(&reporter, pairing.get());
            seen.push_back(Text(value));
        };

        // Equal bytes, and other bytes of an equal table, report nothing.
        other->Write({0x01, 0x00, 0x00, 0x01, 0x2C, 0x13});
        // The trailing AA is a short tail with too few bytes for an entry, so the table equals the
        // one already held.
        other->Write({0x01, 0x00, 0x00, 0x01, 0x2C, 0x13, 0xAA});
        EXPECT_TRUE(seen.empty());

        // An equal table is not written; another one is written once and reported once.
        const std::size_t writes = factory.WriteCount("Pairing");
        pairing->Write({{300, 19}});
        EXPECT_EQ(factory.WriteCount("Pairing"), writes);
        // Only the differing table is written and reported. Under Echo::Immediate the echo of that
        // write decodes to the held table and adds no report.
        pairing->Write({{300, 19}, {301, 2}});
        EXPECT_EQ(factory.WriteCount("Pairing"), writes + 1);
        EXPECT_EQ(seen, (std::vector<std::string>{"{300:19;301:2;}"}));
        EXPECT_EQ(Text(pairing->Read()), "{300:19;301:2;}");

        // An unsupported version empties the table, reported once.
        LogCapture log;
        other->Write({0x07});
        // Both writes decode to an empty table under version 7; the second equals the held empty
        // table, so only the first is reported.
        other->Write({0x07, 0x01});
        EXPECT_EQ(seen.back(), "{}");
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_EQ(Text(pairing->Read()), "{}");
        EXPECT_EQ(log.Texts(LOG_NOTICE).front(), "PairingInfoDatum - Unsupported Version: 7");
    }
}

// A local pairing item is private to the process and shared by its wrappers there.
TEST(ByteBlockDatum, LocalPairing)
{
    LocalTestFactory factory; // no item "LocalPairing" in the store
    // true makes both wrappers share an in-process item of this name, which needs no item in the
    // store.
    PairingInfoDatum first("LocalPairing", true);
    PairingInfoDatum second("LocalPairing", true);
    std::vector<std::string> seen;
    // Only second has a handler, yet a write through first still reaches it.
    second.changed = [&](auto&, const Table& value) { seen.push_back(Text(value)); };
    first.Write({{7, 1}});
    EXPECT_EQ(Text(second.Read()), "{7:1;}");
    EXPECT_EQ(seen, std::vector<std::string>{"{7:1;}"});
    // A wrapper made later reads the value already held in the process.
    EXPECT_EQ(Text(PairingInfoDatum("LocalPairing", true).Read()), "{7:1;}");
    // Without the local flag the name must exist in the store, and here it does not.
    EXPECT_THROW(PairingInfoDatum("LocalPairing", false), CoreData::Factory::InvalidName);
}

} // namespace
