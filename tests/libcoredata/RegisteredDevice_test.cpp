/*
 * Tests RegisteredDevice and RegisteredDeviceList. The cases cover the default record, the
 * firmware version read from the first parameter, and the status bits. They include the E-stop
 * parameter entry that some parts update when a bit changes, plus field-by-field equality. For the
 * list, they cover Contains checks per part, order-sensitive equality and appending. The last case
 * converts a list to its D-Bus wire form, marshals it through a message and converts it back.
 */
#include "CoreData/DBus/Wire.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "ThroughMessage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <vector>

namespace {

using CoreData::RegisteredDevice;
using CoreData::RegisteredDeviceList;

// Parameters is moved in and defaults to empty, which is the default record's own value.
RegisteredDevice Device(unsigned part, unsigned serial, unsigned module, unsigned node, std::vector<int> parameters = {})
{
    RegisteredDevice device;
    device.PartNumber = part;
    device.SerialNumber = serial;
    device.ModuleNumber = module;
    device.NodeID = node;
    device.Parameters = std::move(parameters);
    return device;
}

TEST(RegisteredDevice, DefaultIsActiveOnly)
{
    RegisteredDevice device;
    // Status 2 is the active bit; the heartbeat bit is 1 and the reset-pending bit is 4.
    EXPECT_EQ(device.Status, 2);
    EXPECT_TRUE(device.IsActive());
    EXPECT_FALSE(device.IsHeartbeatPresent());
    EXPECT_FALSE(device.IsResetPending());
    EXPECT_EQ(device.PartNumber + device.SerialNumber + device.ModuleNumber + device.NodeID, 0u);
    EXPECT_TRUE(device.Name.empty());
    EXPECT_TRUE(device.Parameters.empty());
}

// The version is the first parameter read as unsigned, or 0 when there is none. The text is its
// hex digits with a dot after the first one, with "0." before a single digit. So 0x1A3 gives
// "1.A3", 5 gives "0.5", and -1 gives 0xFFFFFFFF, shown as "F.FFFFFFF".
TEST(RegisteredDevice, FirmwareVersionText)
{
    struct Case {
        std::vector<int> parameters;
        unsigned version;
        const char* text;
    } cases[] = {
        {{0x1A3, 5}, 0x1A3, "1.A3"}, {{0x21}, 0x21, "2.1"}, {{5}, 5, "0.5"},
        {{0}, 0, "0.0"},             {{0xFF}, 0xFF, "F.F"}, {{0x10}, 0x10, "1.0"},
        {{0x12345}, 0x12345, "1.2345"}, {{}, 0, "0.0"},     {{-1}, 0xFFFFFFFFu, "F.FFFFFFF"},
    };
    for (const auto& c : cases) {
        RegisteredDevice device = Device(57203, 1, 1, 10, c.parameters);
        EXPECT_EQ(device.GetFirmwareVersion(), c.version) << c.text;
        EXPECT_EQ(device.GetFirmwareVersionText(), c.text);
    }
}

// A heartbeat change on parts 57203, 57241 and 3306417 clears bit 2 of entry 2 (0x0F becomes 0x0B)
// and pads Parameters to nine entries. An active change only pads. Part 57268 keeps its Parameters
// in both cases.
TEST(RegisteredDevice, StatusChangesOfEStopParts)
{
    // Entry 2 holds the E-stop status bits; bit 2 is low supply voltage.
    const std::vector<int> stored{0x105, 5, 0x0F};
    const std::vector<int> asViewWritesIt{0x105, 5, 0x0B, 0, 0, 0, 0, 0, 0};
    const std::vector<int> grown{0x105, 5, 0x0F, 0, 0, 0, 0, 0, 0};

    struct Case {
        unsigned part;
        bool heartbeat; // else the active flag
        bool from;
        std::vector<int> expected;
    } cases[] = {
        {57203, true, false, asViewWritesIt},   {57241, true, true, asViewWritesIt},
        {3306417, true, false, asViewWritesIt}, {57268, true, false, stored},
        {57203, false, true, grown},            {3306417, false, false, grown},
        {57268, false, true, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.part << (c.heartbeat ? " heartbeat" : " active") << " from "
                                        << c.from);
        const int bit = c.heartbeat ? 1 : 2;
        RegisteredDevice device = Device(c.part, 1, 1, 10, stored);
        // The reset-pending bit (4) is set throughout, so the checks also prove that the other
        // status bits stay untouched.
        device.Status = (c.from ? bit : 0) | 4;
        auto set = [&](bool on) { c.heartbeat ? device.SetHeartbeatPresent(on) : device.SetActive(on); };
        auto get = [&] { return c.heartbeat ? device.IsHeartbeatPresent() : device.IsActive(); };

        set(c.from); // no change: only the bit is written
        EXPECT_EQ(device.Parameters, stored);
        EXPECT_EQ(device.Status, (c.from ? bit : 0) | 4);

        set(!c.from);
        EXPECT_EQ(get(), !c.from);
        EXPECT_EQ(device.Status, (c.from ? 0 : bit) | 4);
        EXPECT_EQ(device.Parameters, c.expected);
    }

    // Records with nine or more entries keep their length.
    RegisteredDevice longer = Device(57241, 1, 1, 10, {1, 2, 4, 3, 4, 5, 6, 7, 8, 9, 10});
    longer.SetHeartbeatPresent(true);
    // Entry 2 was 4, only bit 2, so clearing that bit leaves 0. The eleven entries stay eleven.
    EXPECT_EQ(longer.Parameters, (std::vector<int>{1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(RegisteredDevice, ResetPendingAndResetState)
{
    coredata::test::LogCapture log;
    RegisteredDevice device = Device(57203, 1, 1, 10, {1});
    device.SetResetPending(true);
    EXPECT_TRUE(device.IsResetPending());
    // 6 is the active bit 2 plus the reset-pending bit 4.
    EXPECT_EQ(device.Status, 6);
    device.SetResetPending(false);
    EXPECT_EQ(device.Status, 2);

    RegisteredDevice before = device;
    // SetResetState only logs a notice; the record compares equal to its copy from before.
    device.SetResetState(7);
    EXPECT_TRUE(device == before);
    EXPECT_EQ(log.Texts(LOG_NOTICE), std::vector<std::string>{"SET RESET STATE IN REGISTERED DEVICE"});
}

TEST(RegisteredDevice, EqualityTakesEveryField)
{
    RegisteredDevice base = Device(57203, 100, 2, 20, {1, 2});
    base.Name = "Valve 2";
    // Each of the seven variants differs from base in exactly one field, so equality must compare
    // all seven fields.
    std::vector<RegisteredDevice> variants(7, base);
    variants[0].PartNumber = 57241;
    variants[1].SerialNumber = 101;
    variants[2].ModuleNumber = 3;
    variants[3].NodeID = 21;
    variants[4].Status = 3;
    variants[5].Name = "Valve 3";
    variants[6].Parameters.push_back(0);
    for (size_t i = 0; i < variants.size(); ++i) {
        EXPECT_FALSE(base == variants[i]) << i;
        EXPECT_TRUE(base != variants[i]) << i;
    }
    EXPECT_TRUE(base == RegisteredDevice(base));
}

TEST(RegisteredDeviceList, ContainsMatchesPartAndKey)
{
    RegisteredDeviceList list;
    // Each Contains check matches the part and one key field; the same number in another field or
    // another part does not count.
    list.Add(Device(57203, 500, 1, 20));
    list.Add(Device(57241, 600, 2, 21));
    EXPECT_EQ(list.size(), 2u);

    struct Case {
        unsigned part, key;
        bool serial, module, node;
    } cases[] = {
        {57203, 500, true, false, false}, {57203, 1, false, true, false}, {57203, 20, false, false, true},
        {57241, 2, false, true, false},   {57241, 500, false, false, false}, {99999, 20, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.part << "/" << c.key);
        EXPECT_EQ(list.ContainsSerialNumber(c.part, c.key), c.serial);
        EXPECT_EQ(list.ContainsModuleNumber(c.part, c.key), c.module);
        EXPECT_EQ(list.ContainsNodeID(c.part, c.key), c.node);
    }
}

TEST(RegisteredDeviceList, EqualityFollowsOrder)
{
    RegisteredDevice a = Device(57203, 1, 1, 20), b = Device(57203, 2, 2, 21);
    // Equality compares records in order, so {a, b} differs from {b, a}.
    RegisteredDeviceList ab{a, b}, ba{b, a}, justA{a};
    EXPECT_TRUE(ab == RegisteredDeviceList({a, b}));
    EXPECT_FALSE(ab == ba);
    EXPECT_TRUE(ab != ba);
    EXPECT_FALSE(ab == justA);

    // Add appends even an equal record.
    justA.Add(a);
    EXPECT_EQ(justA.size(), 2u);
    EXPECT_TRUE(justA.back() == a);
}

TEST(RegisteredDeviceList, WireForm)
{
    // On the wire the unsigned fields become signed 32-bit values. 0x80000001 (2147483649) becomes
    // 2147483649 - 4294967296 = -2147483647, and 4294967295 becomes -1.
    RegisteredDevice top = Device(3306417, 0x80000001u, 4294967295u, 127, {0x1A3, 5, -3});
    top.Name = "Valve \xC3\xA9";
    top.Status = 0;
    // The default second record shows the default Status 2 carried on the wire.
    RegisteredDeviceList list{top, RegisteredDevice()};

    auto wire = CoreData::DBus::ToWire(list);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0]._1, 3306417);
    EXPECT_EQ(wire[0]._2, -2147483647);
    EXPECT_EQ(wire[0]._3, -1);
    EXPECT_EQ(wire[0]._4, 127);
    EXPECT_EQ(wire[0]._5, 0);
    EXPECT_EQ(wire[0]._6, top.Name);
    EXPECT_EQ(wire[0]._7, top.Parameters);
    EXPECT_EQ(wire[1]._5, 2);

    // The wire value goes through a real D-Bus message; "a(iiiiisai)" is an array of structs
    // holding five int32 values, a string and an int32 array.
    auto marshalled = coredata::test::ThroughMessage(wire);
    EXPECT_EQ(marshalled.signature, "a(iiiiisai)");
    RegisteredDeviceList back = CoreData::DBus::FromWire(marshalled.value);
    EXPECT_TRUE(back == list);
    EXPECT_EQ(back.front().Status, 0); // the wire's status, not the default's
    EXPECT_EQ(back.front().SerialNumber, 0x80000001u);

    // An empty wire array gives an empty list.
    EXPECT_TRUE(CoreData::DBus::FromWire(CoreData::DBus::RegisteredDeviceListWire{}).empty());
}

} // namespace
