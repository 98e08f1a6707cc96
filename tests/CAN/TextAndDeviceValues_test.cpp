/*
 * Tests CAN mapped values that turn payload bits into text, flags, device-list entries, logged
 * values and throttled values, and the ones that only skip bits or send a constant. Each test
 * feeds raw numbers in through Receive or Assign and reads the bound item. It then pulls bits back
 * out with Retrieve, through Send or RetrieveError. TextValues binds most values to one "Text"
 * item. DeviceValues builds three registered devices and a DeviceManager on a virtual clock, and
 * the serial number, version and joystick values write into that manager.
 */
#include "CAN/CharacterMappedValue.h"
#include "CAN/DateOfManufactureMappedValue.h"
#include "CAN/JoystickDevicePartNumberMappedValue.h"
#include "CAN/LoggableMappedValueWrapper.h"
#include "CAN/MappedConstant.h"
#include "CAN/NullMappedValue.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "CAN/ThrottleMappedValueWrapper.h"
#include "CAN/UnsignedIntToStringMappedValue.h"
#include "CAN/ValveErrorMappedValue.h"
#include "CAN/VersionMappedValue.h"
#include "CoreData/TimerFactory.h"
#include "app/DeviceManager.h"

#include "MappingTestSupport.h"
#include "support/VirtualClock.h"

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CoreData::RegisteredDevice;
using CoreData::RegisteredDeviceList;

const unsigned Tzlr = 57268;
const unsigned TenPort = 3306417;

using cantest::Receive;

// Retrieves the value's bits and checks their width, returning 0 when Retrieve wrote no bits, so
// values that only log compare as 0.
unsigned long Send(MappedValue& value, std::size_t expectedSize)
{
    Bits data;
    value.Retrieve(data);
    EXPECT_EQ(data.size(), expectedSize);
    return data.empty() ? 0ul : data.to_ulong();
}

// What Retrieve throws, or "" when it does not.
template <typename Error>
std::string RetrieveError(MappedValue& value)
{
    // Only Error is caught; any other exception leaves the helper and fails the calling test.
    Bits data;
    try {
        value.Retrieve(data);
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

// Keeps every value it receives.
class Recorder : public MappedValue {
public:
    // byteSwapped goes to the base, so ExtractValue and InsertValue apply the same byte order as
    // the value under test.
    explicit Recorder(unsigned int width, bool byteSwapped = false) : MappedValue(width, byteSwapped) {}
    void Assign(Bits& data, const timespec& time) override
    {
        values.push_back(ExtractValue(data));
        times.push_back(time.tv_sec);
    }
    // Sends a fixed marker, so a wrapper's Retrieve can be shown to reach the inner value (the
    // throttle test expects 0x5A).
    void Retrieve(Bits& data) override { InsertValue(data, 0x5A); }
    std::vector<unsigned long> values;
    std::vector<long> times;
};

class TextValues : public cantest::ItemTest {
protected:
    // Declares "Text" as "unset"; the mapped values then find the same item by name, so writes
    // through the returned pointer are what they send.
    std::shared_ptr<CoreData::Datum<std::string>> Text() { return Item<std::string>("Text", "unset"); }
};

TEST_F(TextValues, CharacterTakesCodesUpTo126)
{
    auto item = Text();
    CharacterMappedValue value(Item<std::string>("Text"));
    struct Case {
        unsigned long raw;
        std::string text;
    } cases[] = {{0x41, "A"}, {126, "~"}, {0, std::string(1, '\0')}, {0x7F, std::string(1, '\0')}, {0xFF, std::string(1, '\0')}};
    for (const Case& c : cases) {
        Receive(value, c.raw);
        EXPECT_EQ(item->Read(), c.text) << c.raw;
    }
    EXPECT_EQ(m_Log.Texts(LOG_ERR), (std::vector<std::string>{"CharacterMappedValue not in acceptable range: 127",
                                                              "CharacterMappedValue not in acceptable range: 255"}));
    item->Write("B");
    EXPECT_EQ(Send(value, 8), 0x42u);
    // Retrieve converts the text to one character; empty or two-character text throws before any
    // bits are written, so Send never reaches its size check.
    for (const char* text : {"", "AB"}) {
        item->Write(text);
        EXPECT_THROW(Send(value, 0), boost::bad_lexical_cast) << text;
    }
}

TEST_F(TextValues, TextKindsBoundToAnItemSignalItsChanges)
{
    auto item = Text();
    auto character = std::make_shared<CharacterMappedValue>(Item<std::string>("Text"));
    auto number = std::make_shared<UnsignedIntToStringMappedValue>(Item<std::string>("Other"), false);
    int emitted = 0;
    // The count shows one signal per write of the bound item; after the value is destroyed, writes
    // signal nothing.
    character->m_Changed.connect([&] { ++emitted; });
    item->Write("C");
    EXPECT_EQ(emitted, 1);
    character.reset();
    item->Write("D");
    EXPECT_EQ(emitted, 1);
}

TEST_F(TextValues, UnsignedNumberAsDecimalText)
{
    auto item = Text();
    UnsignedIntToStringMappedValue plain(Item<std::string>("Text"), false);
    UnsignedIntToStringMappedValue swapped(Item<std::string>("Text"), true);
    EXPECT_EQ(plain.GetSize(), 32u);
    Receive(plain, 0xFFFFFFFF);
    EXPECT_EQ(item->Read(), "4294967295");
    // Byte-swapped over 32 bits, 0x01000000 reads as 1.
    Receive(swapped, 0x01000000);
    EXPECT_EQ(item->Read(), "1");
    Receive(plain, 0);
    EXPECT_EQ(item->Read(), "0");
    item->Write("12");
    EXPECT_EQ(Send(plain, 32), 12u);
    // 12 is 0x0000000C; swapped it goes out as 0x0C000000.
    EXPECT_EQ(Send(swapped, 32), 0x0C000000u);
    item->Write("1x");
    EXPECT_THROW(Send(plain, 0), boost::bad_lexical_cast);
}

TEST_F(TextValues, DateAndVersionTexts)
{
    auto item = Text();
    DateOfManufactureMappedValue date(Item<std::string>("Text"), false);
    struct Case {
        unsigned long raw;
        const char* text;
    } dates[] = {{0x12252019, "12/25/2019"}, {0x1012018, "01/01/2018"}, {0xABCDEF01, "AB/CD/EF01"}};
    for (const Case& c : dates) {
        Receive(date, c.raw);
        EXPECT_EQ(item->Read(), c.text);
    }
    DateOfManufactureMappedValue swappedDate(Item<std::string>("Text"), true);
    // Byte-reversed, 0x19202512 is 0x12252019, the same date as the first case.
    Receive(swappedDate, 0x19202512);
    EXPECT_EQ(item->Read(), "12/25/2019");
    // Retrieve writes no bits and only logs.
    EXPECT_EQ(Send(date, 0), 0u);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"DateOfManufactureMappedValue::Retrieve - Not Supported!"});

    VersionMappedValue version(Item<std::string>("Text"), 16);
    EXPECT_FALSE(version.IsByteSwapped());
    // The shortest hex text is split after its first digit: "12" gives 1.2 and "1a3" gives 1.A3,
    // while a single digit gets "0." in front (0x05 gives 0.5).
    Case versions[] = {{0x12, "1.2"}, {0x05, "0.5"}, {0x1A3, "1.A3"}, {0, "0.0"}, {0xFFFF, "F.FFF"}};
    for (const Case& c : versions) {
        Receive(version, c.raw);
        EXPECT_EQ(item->Read(), c.text);
    }
    EXPECT_EQ(RetrieveError<std::runtime_error>(version), "Version mapped value retrieval not supported");
}

// Any nonzero byte sets the flag, and later zeros leave it set; a zero before that leaves it
// false.
TEST_F(TextValues, ValveErrorLatches)
{
    auto error = Item<bool>("ValveError", false);
    ValveErrorMappedValue value(Item<bool>("ValveError"));
    EXPECT_EQ(value.GetSize(), 8u);
    Receive(value, 0);
    EXPECT_FALSE(error->Read());
    for (unsigned long raw : {1ul, 0ul, 0ul}) {
        Receive(value, raw);
        EXPECT_TRUE(error->Read()) << raw;
    }
    EXPECT_EQ(RetrieveError<std::runtime_error>(value), "ValveErrorMappedValue retrieval not supported");
}

TEST_F(TextValues, PlaceholdersSkipTheirBitsAndSendTheirConstant)
{
    auto item = Text();
    CharacterMappedValue low(Item<std::string>("Text"));
    CharacterMappedValue high(Item<std::string>("High"));
    auto null = NullMappedValue::Create(8, 0x7E);
    // Each Assign takes its 8 bits from the low end: low gets 0x42 'B', null skips 0xAB, and high
    // gets 0x41 'A'.
    Bits data(24, 0x41AB42ul);
    low.Assign(data, timespec{});
    null->Assign(data, timespec{});
    high.Assign(data, timespec{});
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(item->Read(), "B");
    EXPECT_EQ(m_Factory.Get<std::string>("High")->Read(), "A");

    Bits sent;
    high.Retrieve(sent);
    null->Retrieve(sent);
    low.Retrieve(sent);
    // Each Retrieve puts its byte below those already sent, so high, then null's 0x7E, then low
    // gives 0x417E42.
    EXPECT_EQ(sent.to_ulong(), 0x417E42ul);

    // Create sends byte-swapped by default, so 0x1234 goes out as 0x3412; CreateUnswapped keeps
    // the order.
    EXPECT_EQ(Send(*MappedConstant::Create(16, 0x1234), 16), 0x3412u);
    EXPECT_EQ(Send(*MappedConstant::CreateUnswapped(16, 0x1234), 16), 0x1234u);
    MappedConstant constant(12, 0xABC, false);
    // A constant ignores what it receives and still sends 0xABC.
    Receive(constant, 0x123);
    EXPECT_EQ(Send(constant, 12), 0xABCu);
    EXPECT_TRUE(TakeFatalErrors().empty());

    // A payload too short for the field is a wrong mapping definition.
    for (MappedValue* value : std::initializer_list<MappedValue*>{null.get(), &constant}) {
        // Four bits are too few for the 8-bit and 12-bit fields: they are consumed anyway, and
        // each case raises exactly one fatal error.
        Bits shortData(4, 0xFul);
        value->Assign(shortData, timespec{});
        EXPECT_TRUE(shortData.empty());
        EXPECT_EQ(TakeFatalErrors().size(), 1u);
    }
}

TEST_F(TextValues, LoggingWrapperLogsTheValueAndPassesThePayloadOn)
{
    // A 16-bit, byte-swapped inner value; the wrapper reports the inner's size and byte order as
    // its own.
    auto inner = std::make_shared<Recorder>(16, true);
    LoggableMappedValueWrapper wrapper(inner, "Pressure");
    EXPECT_EQ(wrapper.GetSize(), 16u);
    EXPECT_TRUE(wrapper.IsByteSwapped());
    // The low 16 bits 0x0102 are swapped to 0x0201, which is 513 in the log, and 0xAA is left over
    // for the next field.
    Bits data(24, 0xAA0102ul);
    wrapper.Assign(data, timespec{9, 0});
    EXPECT_EQ(data.size(), 8u); // the field's bits are taken once
    EXPECT_EQ(data.to_ulong(), 0xAAu);
    EXPECT_EQ(inner->values, std::vector<unsigned long>{0x0201});
    EXPECT_EQ(inner->times, std::vector<long>{9});
    Bits sent;
    // Retrieve writes nothing and logs an error rather than asking the inner value.
    wrapper.Retrieve(sent);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(m_Log.Texts(LOG_ERR), (std::vector<std::string>{"Pressure : 513",
                                                              "LoggableMappedValueWrapper::Retrieve not supported"}));
}

TEST_F(TextValues, ThrottleDeliversTheFirstChangeAtOnceAndTheLatestAtTheIntervalEnd)
{
    coredata::test::VirtualClock clock;
    auto inner = std::make_shared<Recorder>(8);
    // A 100 ms one-shot timer; nothing is enabled until the first value arrives.
    ThrottleMappedValueWrapper throttle(inner, CoreData::TimerFactory::Make(100, false));
    EXPECT_EQ(clock.EnabledTimers(), 0);

    // Value 1 passes at once and opens the interval; 2 and 3 inside it are held, and only the
    // latest, 3 with its time 3, comes out when the interval ends.
    Receive(throttle, 1, {1, 0});
    clock.Advance(30);
    Receive(throttle, 2, {2, 0});
    Receive(throttle, 3, {3, 0});
    EXPECT_EQ(inner->values, std::vector<unsigned long>{1});
    clock.Advance(70);
    EXPECT_EQ(inner->values, (std::vector<unsigned long>{1, 3}));
    EXPECT_EQ(inner->times.back(), 3);

    // Value 3 again, equal to the last delivered, is not passed on, and afterwards no timer is
    // left enabled.
    clock.Advance(50);
    Receive(throttle, 3);
    clock.Advance(50);
    EXPECT_EQ(inner->values, (std::vector<unsigned long>{1, 3}));
    EXPECT_EQ(clock.EnabledTimers(), 0);

    // Idle again: the next value goes through at once.
    Receive(throttle, 3);
    EXPECT_EQ(inner->values, (std::vector<unsigned long>{1, 3, 3}));
    // Send passes through to the inner Recorder's marker.
    EXPECT_EQ(Send(throttle, 8), 0x5Au);
}

class DeviceValues : public cantest::ItemTest {
protected:
    // Sets only part, module and node; every other field keeps its default.
    static RegisteredDevice Device(unsigned part, unsigned module, unsigned node)
    {
        RegisteredDevice device;
        device.PartNumber = part;
        device.ModuleNumber = module;
        device.NodeID = node;
        return device;
    }

    // Two TenPort modules at nodes 30 and 31 and one Tzlr module at node 40; the manager reads
    // them from the "Devices" item and runs a repeating 100 ms timer.
    DeviceValues()
    {
        RegisteredDeviceList devices;
        devices.push_back(Device(TenPort, 1, 30));
        devices.push_back(Device(TenPort, 2, 31));
        devices.push_back(Device(Tzlr, 1, 40));
        Item<RegisteredDeviceList>("Devices", devices);
        m_Manager = std::make_shared<DeviceManager>(m_Factory.Get<RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
    }

    // Declared before m_Manager, so the clock exists when the manager's timer is made and outlives
    // it on destruction.
    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<DeviceManager> m_Manager;
};

TEST_F(DeviceValues, SerialNumberGoesByModuleNumberOrByNodeIdWhileThereIsNone)
{
    // byModule has module number 2 and is found by it despite node 99; byNode has module 0 and is
    // found by node 30, which is module 1.
    RegisteredDeviceSerialNumberMappedValue byModule(Device(TenPort, 2, 99), m_Manager);
    RegisteredDeviceSerialNumberMappedValue byNode(Device(TenPort, 0, 30), m_Manager);
    EXPECT_TRUE(byModule.IsByteSwapped());
    Receive(byModule, 0x44332211); // swapped: 0x11223344
    // Swapped, 0x01000000 is 1, the serial number of module 1.
    Receive(byNode, 0x01000000);
    EXPECT_EQ(m_Manager->GetDeviceByModuleNumber(TenPort, 2).SerialNumber, 0x11223344u);
    EXPECT_EQ(m_Manager->GetDeviceByModuleNumber(TenPort, 1).SerialNumber, 1u);
    EXPECT_TRUE(TakeFatalErrors().empty());
    EXPECT_EQ(Send(byModule, 0), 0u);
    EXPECT_EQ(m_Log.Texts(LOG_ERR),
              std::vector<std::string>{"RegisteredDeviceSerialNumberMappedValue::Retrieve not supported"});

    // A device the manager does not know is reported and nothing changes.
    const RegisteredDeviceList before = m_Manager->GetDevices();
    // Module 0 and node 77 match no device.
    RegisteredDeviceSerialNumberMappedValue unknown(Device(TenPort, 0, 77), m_Manager);
    Receive(unknown, 5);
    EXPECT_EQ(TakeFatalErrors().size(), 1u);
    EXPECT_TRUE(m_Manager->GetDevices() == before);
}

TEST_F(DeviceValues, FirmwareVersionAndJoystickPartNumberReachTheDeviceList)
{
    // A 16-bit unswapped version for module 1, stored as the device's first parameter.
    RegisteredDeviceVersionMappedValue version(Device(TenPort, 1, 0), m_Manager, 16, false);
    Receive(version, 0x1A3);
    EXPECT_EQ(m_Manager->GetDeviceByModuleNumber(TenPort, 1).Parameters.at(0), 0x1A3);
    EXPECT_EQ(RetrieveError<std::runtime_error>(version),
              "Registered Device Version mapped value retrieval not supported");

    // The joystick value is looked up by part and module number, and GetJoystickPartNumber reads
    // what it stored.
    JoystickDevicePartNumberMappedValue joystick(CoreData::JoystickRegisteredDevice(Device(Tzlr, 1, 0)), m_Manager);
    Receive(joystick, 0x74DF0000); // swapped: 57204
    EXPECT_EQ(m_Manager->GetJoystickPartNumber(Tzlr, 1), 57204u);
    EXPECT_EQ(Send(joystick, 0), 0u);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"JoystickDevicePartNumberMappedValue::Retrieve not supported"});
    EXPECT_TRUE(TakeFatalErrors().empty());
}

} // namespace
