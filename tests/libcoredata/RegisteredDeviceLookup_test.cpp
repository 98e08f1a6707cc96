/*
 * Tests the part-qualified lookups of RegisteredDeviceList: serial number, module number and node
 * ID. Each lookup runs on one sample list in which several records share their keys. A hit is
 * expected to return the first matching record by reference into the list. A miss is expected to
 * set the FatalSystemError item, log two LOG_CRIT lines and return one shared default record. The
 * file also checks that AnyLegacyDeviceDetected reads its three bool items in order.
 */
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;

// Parameters {1, 5} makes every built record differ from a default RegisteredDevice, which has
// empty Parameters.
RegisteredDevice Device(unsigned part, unsigned serial, unsigned module, unsigned node, const char* name)
{
    RegisteredDevice device;
    device.PartNumber = part;
    device.SerialNumber = serial;
    device.ModuleNumber = module;
    device.NodeID = node;
    device.Name = name;
    device.Parameters = {1, 5};
    return device;
}

// Two records share every key of part 57203; one of another part shares them too.
RegisteredDeviceList SampleList()
{
    // Order matters: "other part" comes first, so a lookup that ignored the part would return it.
    // "front" precedes "back", so a first-match search must return "front". "top" uses the largest
    // unsigned serial.
    return {Device(57241, 100, 1, 20, "other part"), Device(57203, 100, 1, 20, "front"),
            Device(57203, 100, 1, 20, "back"), Device(57203, 0xFFFFFFFFu, 4, 127, "top")};
}

using Lookup = std::function<RegisteredDevice&(RegisteredDeviceList&, unsigned part, unsigned key)>;

// label is the text that starts the fatal message, and signature is the text the first log line
// must end with.
struct LookupForm {
    const char* label;
    const char* signature;
    Lookup lookup;
};

// The order serial, module, node matches the keys and topKeys arrays indexed by i in the first
// test.
const LookupForm lookups[] = {
    {"Serial # ",
     "CoreData::RegisteredDevice& CoreData::RegisteredDeviceList::GetBySerialNumber(unsigned int, unsigned int)",
     [](RegisteredDeviceList& l, unsigned p, unsigned k) -> RegisteredDevice& { return l.GetBySerialNumber(p, k); }},
    {"Module # ",
     "CoreData::RegisteredDevice& CoreData::RegisteredDeviceList::GetByModuleNumber(unsigned int, unsigned int)",
     [](RegisteredDeviceList& l, unsigned p, unsigned k) -> RegisteredDevice& { return l.GetByModuleNumber(p, k); }},
    {"Node ID ",
     "CoreData::RegisteredDevice& CoreData::RegisteredDeviceList::GetByNodeID(unsigned int, unsigned int)",
     [](RegisteredDeviceList& l, unsigned p, unsigned k) -> RegisteredDevice& { return l.GetByNodeID(p, k); }},
};

// The size check comes first so that text.size() - end.size() cannot wrap around below zero.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RegisteredDeviceLookup, FindsTheFrontRecordInsideTheList)
{
    // keys[i] is the key for lookups[i]: serial 100, module 1 or node 20, each shared by "front",
    // "back" and "other part".
    const unsigned keys[] = {100, 1, 20}; // serial, module, node of the duplicates
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lookups[i].label);
        LocalTestFactory factory; // nothing declared: a report would throw
        RegisteredDeviceList list = SampleList();
        RegisteredDevice& found = lookups[i].lookup(list, 57203, keys[i]);
        EXPECT_EQ(found.Name, "front");
        found.Name = "changed";
        // std::next(begin()) is the second record, "front". Seeing the new name there proves the
        // returned reference points into the list, not at a copy.
        EXPECT_EQ(std::next(list.begin())->Name, "changed");

        const unsigned topKeys[] = {0xFFFFFFFFu, 4, 127};
        EXPECT_EQ(lookups[i].lookup(list, 57203, topKeys[i]).Name, "top");
    }
    LocalTestFactory factory;
    RegisteredDeviceList list = SampleList();
    // GetNodeID takes a part and a module number: module 1 of part 57203 gives node 20, module 4
    // gives 127.
    EXPECT_EQ(list.GetNodeID(57203, 1), 20u);
    EXPECT_EQ(list.GetNodeID(57203, 4), 127u);
}

TEST(RegisteredDeviceLookup, MissIsFatalAndAnsweredWithADefaultRecord)
{
    for (const auto& form : lookups) {
        SCOPED_TRACE(form.label);
        LocalTestFactory factory;
        auto fatal = factory.Declare<bool>("FatalSystemError", false);
        RegisteredDeviceList list = SampleList();
        LogCapture log;

        // 4294967294 is one below top's 0xFFFFFFFF key and matches no record of part 57203.
        RegisteredDevice& missing = form.lookup(list, 57203, 4294967294u);
        EXPECT_TRUE(fatal->Read());
        auto lines = log.Texts(LOG_CRIT);
        // The first line carries the source location and the lookup's signature; the second
        // carries the readable message.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("RegisteredDeviceList.cpp:"), std::string::npos) << lines[0];
        EXPECT_TRUE(EndsWith(lines[0], std::string(" ") + form.signature)) << lines[0];
        EXPECT_EQ(lines[1], std::string("FATAL ERROR: ") + form.label +
                                "4294967294 Part # 57203 was not found in the registered devices");
        // The returned default record has Status 2 and empty fields.
        EXPECT_EQ(missing, RegisteredDevice());
        EXPECT_EQ(missing.Status, 2);

        // The answer belongs to no list, and a later miss gets it back as a default
        // record without taking more memory.
        missing.PartNumber = 57203;
        // Growing Parameters to 100 entries shows that the next miss clears the shared record back
        // to default rather than leaving it as it was.
        missing.Parameters.assign(100, 1);
        EXPECT_EQ(list, SampleList());
        // Part 1 is absent, so this is another miss through the same lookup.
        RegisteredDevice& again = form.lookup(list, 1, 1);
        EXPECT_EQ(&again, &missing);
        EXPECT_EQ(again, RegisteredDevice());
        EXPECT_EQ(list, SampleList());
    }
}

TEST(RegisteredDeviceLookup, NodeIDMiss)
{
    LocalTestFactory factory;
    auto fatal = factory.Declare<bool>("FatalSystemError", false);
    RegisteredDeviceList list = SampleList();

    // The reporting-free checks on the same keys say no and leave the item alone.
    EXPECT_FALSE(list.ContainsModuleNumber(57203, 2));
    // Part 3306417 is not in the list, so node 20 matches nothing although other parts have it.
    EXPECT_FALSE(list.ContainsNodeID(3306417, 20));
    EXPECT_FALSE(fatal->Read());

    LogCapture log;
    // A miss in GetNodeID answers 10000 and reports like the reference lookups do, naming the
    // module as the key.
    EXPECT_EQ(list.GetNodeID(57203, 2), 10000u);
    EXPECT_TRUE(fatal->Read());
    auto lines = log.Texts(LOG_CRIT);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], " unsigned int CoreData::RegisteredDeviceList::GetNodeID(unsigned int, unsigned int)"))
        << lines[0];
    EXPECT_EQ(lines[1], "FATAL ERROR: Module # 2 Part # 57203 was not found in the registered devices");
    // Module 20 of part 57203 does not exist even though a node id 20 does.
    EXPECT_EQ(list.GetNodeID(57203, 20), 10000u);
}

// AnyLegacyDeviceDetected is true when any of the WQE, TZLS and TZLR items is true; the table
// covers none, each one alone, and all three.
TEST(AnyLegacyDeviceDetected, ReadsInOrderUpToTheFirstTrue)
{
    struct Case {
        bool wqe, tzls, tzlr, expected;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, false, true},
        {false, false, true, true},   {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wqe << c.tzls << c.tzlr);
        LocalTestFactory factory;
        factory.Declare<bool>("LegacyWQEDetected", c.wqe);
        factory.Declare<bool>("LegacyTZLSDetected", c.tzls);
        factory.Declare<bool>("LegacyTZLRDetected", c.tzlr);
        EXPECT_EQ(AnyLegacyDeviceDetected(), c.expected);
    }

    // Items after the first true one are not touched: here they do not even exist.
    LocalTestFactory factory;
    factory.Declare<bool>("LegacyWQEDetected", true);
    EXPECT_TRUE(AnyLegacyDeviceDetected());
    factory.Declare<bool>("LegacyWQEDetected", false); // exists already: unchanged
    factory.GetBoolDatum("LegacyWQEDetected")->Write(false);
    factory.Declare<bool>("LegacyTZLSDetected", false);
    // Both declared items are now false, so the function goes on to LegacyTZLRDetected, which was
    // never declared, and the factory throws InvalidName.
    EXPECT_THROW(AnyLegacyDeviceDetected(), Factory::InvalidName);
}

} // namespace
