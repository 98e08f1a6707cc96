/*
 * Tests the device views that wrap a RegisteredDevice record, and DeviceWrapperFactory, which
 * picks the view class from the part number. Each view holds its own copy of the record, with
 * Parameters padded to at least nine entries. Its getters and setters read and write fixed entries
 * and bits of that vector. Depending on the builder and the part, the builders return null quietly
 * or report a fatal error. RegisteredDeviceList::GetEStopDevices builds E-stop views in list
 * order.
 */
#include "CoreData/RegisteredDevices/CoreTesterDevice.h"
#include "CoreData/RegisteredDevices/DeviceWrapperFactory.h"
#include "CoreData/RegisteredDevices/DirectDevice.h"
#include "CoreData/RegisteredDevices/GPIODevice.h"
#include "CoreData/RegisteredDevices/HubDevice.h"
#include "CoreData/RegisteredDevices/OperatorInterfaceDevice.h"
#include "CoreData/RegisteredDevices/RX27InputDevice.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/RegisteredDevices/SimulatorDevice.h"
#include "CoreData/RegisteredDevices/TenPortValveDevice.h"
#include "CoreData/RegisteredDevices/TwentyPortValveDevice.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;

// Builds a record with fixed identity fields, so each test changes only the part number and
// parameters it cares about.
RegisteredDevice Record(unsigned part, std::vector<int> parameters = {})
{
    RegisteredDevice record;
    record.PartNumber = part;
    record.SerialNumber = 0x80000010u;
    record.ModuleNumber = 3;
    record.NodeID = 42;
    record.Status = 5;
    record.Name = "Module 3";
    record.Parameters = std::move(parameters);
    return record;
}

// Every part number a view class takes, with the class that takes it.
struct KnownPart {
    unsigned part;
    std::type_index viewClass;
};
const KnownPart knownParts[] = {
    {57203, typeid(TwentyPortValveDevice)},  {3306417, typeid(TenPortValveDevice)},
    {57241, typeid(DirectDevice)},           {3325481, typeid(SimulatorDevice)},
    {3302659, typeid(RX27InputDevice)},      {3324476, typeid(HubDevice)},
    {3308732, typeid(OperatorInterfaceDevice)}, {0, typeid(CoreTesterDevice)},
    {57287, typeid(GPIODevice)},             {57294, typeid(GPIODevice)},
    {615803, typeid(GPIODevice)},            {615804, typeid(GPIODevice)},
    {57268, typeid(JoystickRegisteredDevice)}, {57269, typeid(JoystickRegisteredDevice)},
    {738120, typeid(JoystickRegisteredDevice)}, {3319085, typeid(JoystickRegisteredDevice)},
};

TEST(DeviceView, CopiesTheRecordWithAtLeastNineParameters)
{
    // Short parameter lists are padded with zeros to nine entries, and longer ones are kept whole,
    // negative values included. This holds for GenericDevice and the derived views alike.
    struct Case {
        std::vector<int> stored, viewed;
    } cases[] = {
        {{}, std::vector<int>(9, 0)},
        {{0x105, 5, 7}, {0x105, 5, 7, 0, 0, 0, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.size());
        RegisteredDevice record = Record(57203, c.stored);
        RegisteredDevice expected = record;
        expected.Parameters = c.viewed;

        GenericDevice generic(record);
        EXPECT_EQ(generic.GetRegisteredDevice(), expected);
        EXPECT_EQ(generic.GetParameters(), c.viewed);
        TwentyPortValveDevice valve(record);
        EXPECT_EQ(valve.GetRegisteredDevice(), expected);
        JoystickRegisteredDevice joystick(record);
        EXPECT_EQ(joystick.GetRegisteredDevice(), expected);
    }

    // A view is a copy: changing it leaves the record alone.
    RegisteredDevice record = Record(57241);
    DirectDevice view(record);
    // SetNodeState writes into the view's copy, so the caller's record keeps an empty Parameters.
    view.SetNodeState(5);
    EXPECT_TRUE(record.Parameters.empty());
}

TEST(DeviceView, GenericAccessors)
{
    RegisteredDevice record = Record(3324476, {0x1A3, 127});
    // Status 1 | 4 makes IsHeartbeatPresent and IsResetPending true and leaves IsActive false.
    record.Status = 1 | 4;
    HubDevice view(record);
    EXPECT_EQ(view.GetPartNumber(), 3324476u);
    EXPECT_EQ(view.GetSerialNumber(), 0x80000010u);
    EXPECT_EQ(view.GetModuleNumber(), 3u);
    EXPECT_EQ(view.GetNodeID(), 42u);
    EXPECT_TRUE(view.IsHeartbeatPresent());
    EXPECT_FALSE(view.IsActive());
    EXPECT_TRUE(view.IsResetPending());
    // Parameters[0] is read as the firmware version and Parameters[1] as the node state. A node
    // state of 127 is not operational, while 5 is.
    EXPECT_EQ(view.GetFirmwareVersion(), 0x1A3);
    EXPECT_EQ(view.GetNodeState(), 127);
    EXPECT_FALSE(view.IsOperational());

    view.SetNodeState(5);
    view.SetFirmwareVersion(0x21);
    EXPECT_TRUE(view.IsOperational());
    // GetParameters returns a reference into the view's record, so this write shows up in
    // GetRegisteredDevice.
    view.GetParameters()[6] = 66;
    EXPECT_EQ(view.GetRegisteredDevice().Parameters, (std::vector<int>{0x21, 5, 0, 0, 0, 0, 66, 0, 0}));
}

TEST(DeviceView, EStopVoltage)
{
    // Voltage is stored in Parameters[3] as whole hundredths, cut off. For example, 12.345 gives
    // 1234 and reads back 12.34, 0.009 gives 0, and negative or NaN input stores 0. 1e12 stores
    // -1, which reads back unsigned as 4294967295 / 100 = 42949672.95.
    struct Case {
        double volts;
        int stored;
        double readBack;
    } cases[] = {
        {12.345, 1234, 12.34}, {-1.0, 0, 0.0},  {0.0, 0, 0.0}, {0.009, 0, 0.0},
        {24.0, 2400, 24.0},   {1e12, -1, 42949672.95}, {std::nan(""), 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volts);
        TenPortValveDevice view(Record(3306417, {1, 5, 0x3}));
        EXPECT_FALSE(view.IsVoltageReceived());
        view.SetVoltage(c.volts);
        EXPECT_EQ(view.GetParameters()[3], c.stored);
        EXPECT_EQ(view.GetParameters()[2], 0x3 | 0x8); // received, the other bits kept
        EXPECT_TRUE(view.IsVoltageReceived());
        EXPECT_DOUBLE_EQ(view.GetVoltage(), c.readBack);
        // ClearVoltageReceived drops only bit 0x8, returning Parameters[2] to the seeded 0x3.
        view.ClearVoltageReceived();
        EXPECT_EQ(view.GetParameters()[2], 0x3);
    }
}

TEST(DeviceView, EStopStatusBitsAndCount)
{
    // Powered, unpowered and low voltage are bits 0, 1 and 2 of Parameters[2]. Each setter sets
    // its bit from zero and, from 0xFF, clears only its own bit.
    struct Case {
        const char* name;
        int bit;
        std::function<void(EStopDevice&, bool)> set;
        std::function<bool(const EStopDevice&)> get;
    } cases[] = {
        {"powered", 0, &EStopDevice::SetPowered, &EStopDevice::IsPowered},
        {"unpowered", 1, &EStopDevice::SetUnpowered, &EStopDevice::IsUnpowered},
        {"low voltage", 2, &EStopDevice::SetLowVoltage, &EStopDevice::IsLowVoltage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectDevice view(Record(57241));
        c.set(view, true);
        EXPECT_TRUE(c.get(view));
        EXPECT_EQ(view.GetParameters()[2], 1 << c.bit);
        view.GetParameters()[2] = 0xFF;
        c.set(view, false);
        EXPECT_FALSE(c.get(view));
        EXPECT_EQ(view.GetParameters()[2], 0xFF & ~(1 << c.bit));
    }

    TwentyPortValveDevice view(Record(57203));
    // The low voltage count is kept in Parameters[4].
    view.SetLowVoltageCount(2);
    EXPECT_EQ(view.GetLowVoltageCount(), 2);
    EXPECT_EQ(view.GetRegisteredDevice().Parameters[4], 2);
}

TEST(DeviceView, SetResetStateLogsPerClass)
{
    const char* generic = "GENERIC DEVICE SET RESET STATE";
    const char* estop = "Setting reset state in estopdevice";
    // SetResetState stores its argument in Parameters[8] for every class, but the notice it logs
    // depends on the built class. Hub, simulator, core tester and GPIO parts log the generic text,
    // the three E-stop parts log the E-stop text, and joysticks log nothing.
    struct Case {
        unsigned part;
        std::vector<std::string> notices;
    } cases[] = {
        {3324476, {generic}}, {3325481, {generic}}, {0, {generic}},     {57287, {generic}},
        {3306417, {estop}},   {57203, {estop}},     {57241, {estop}},   {57268, {}},
        {3319085, {}},
    };
    LocalTestFactory factory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        std::shared_ptr<GenericDevice> view = DeviceWrapperFactory::BuildGenericDevice(Record(c.part, {1, 5}));
        ASSERT_TRUE(view);
        LogCapture log;
        view->SetResetState(7);
        EXPECT_EQ(log.Texts(LOG_NOTICE), c.notices);
        // No other log line of any priority may appear, so each class logs exactly its listed
        // notices.
        EXPECT_EQ(log.Lines().size(), c.notices.size());
        EXPECT_EQ(view->GetRegisteredDevice().Parameters, (std::vector<int>{1, 5, 0, 0, 0, 0, 0, 0, 7}));
    }
}

TEST(DeviceView, Joystick)
{
    // Parameters[7] holds the reported part number. While padding leaves it zero,
    // GetReportedPartNumber falls back to the record's PartNumber, and setting it leaves
    // PartNumber unchanged.
    JoystickRegisteredDevice tzls(Record(57269, {0x0203, 5, 12, 13, 14, 15, 16}));
    EXPECT_EQ(tzls.GetReportedPartNumber(), 57269u);
    tzls.SetReportedPartNumber(57268);
    EXPECT_EQ(tzls.GetReportedPartNumber(), 57268u);
    EXPECT_EQ(tzls.GetRegisteredDevice().Parameters[7], 57268);
    EXPECT_EQ(tzls.GetRegisteredDevice().PartNumber, 57269u);
    // Calibration constants 2 to 6 read Parameters[2] to Parameters[6].
    EXPECT_EQ((std::vector<int>{tzls.GetCalibrationConstant2(), tzls.GetCalibrationConstant3(),
                                tzls.GetCalibrationConstant4(), tzls.GetCalibrationConstant5(),
                                tzls.GetCalibrationConstant6()}),
              (std::vector<int>{12, 13, 14, 15, 16}));

    // IsFirmwareAtMost is true when the firmware version is at or below the argument, so 0x0203
    // passes for 0x0203 and 0x0204 and fails for 0x0202.
    EXPECT_TRUE(tzls.IsFirmwareAtMost(0x0203));
    EXPECT_FALSE(tzls.IsFirmwareAtMost(0x0202));
    EXPECT_TRUE(tzls.IsFirmwareAtMost(0x0204));
    // The version reads unsigned: a negative entry is a very high version.
    tzls.SetFirmwareVersion(0xFFFFFFF0u);
    EXPECT_EQ(tzls.GetFirmwareVersion(), 0xFFFFFFF0u);
    EXPECT_FALSE(tzls.IsFirmwareAtMost(0x0203));
    EXPECT_TRUE(tzls.IsFirmwareAtMost(0xFFFFFFF0u));

    // TypeName, IsTZLS and IsTZLR follow the part number, and the two remaining joystick parts
    // share one type name.
    struct Case {
        unsigned part;
        const char* typeName;
        bool isTZLS, isTZLR;
    } cases[] = {
        {57269, "TZLS", true, false},
        {57268, "TZLR", false, true},
        {738120, "Oxvel", false, false},
        {3319085, "Oxvel", false, false},
    };
    for (const auto& c : cases) {
        JoystickRegisteredDevice view(Record(c.part));
        EXPECT_EQ(view.TypeName(), c.typeName) << c.part;
        EXPECT_EQ(view.IsTZLS(), c.isTZLS) << c.part;
        EXPECT_EQ(view.IsTZLR(), c.isTZLR) << c.part;
        EXPECT_EQ(view.GetReportedPartNumber(), c.part);
    }
}

TEST(DeviceView, ClassConstants)
{
    // Each class's PartNumber matches its entry in knownParts; TypeName and VoltageScale are
    // class-level constants too.
    EXPECT_EQ(TwentyPortValveDevice::PartNumber(), 57203u);
    EXPECT_EQ(TenPortValveDevice::PartNumber(), 3306417u);
    EXPECT_EQ(DirectDevice::PartNumber(), 57241u);
    EXPECT_EQ(SimulatorDevice::PartNumber(), 3325481u);
    EXPECT_EQ(RX27InputDevice::PartNumber(), 3302659u);
    EXPECT_EQ(HubDevice::PartNumber(), 3324476u);
    EXPECT_EQ(OperatorInterfaceDevice::PartNumber(), 3308732u);
    EXPECT_EQ(CoreTesterDevice::PartNumber(), 0u);

    EXPECT_EQ(TwentyPortValveDevice::TypeName(), "20 Port Valve");
    EXPECT_EQ(TenPortValveDevice::TypeName(), "10 Port Valve");
    EXPECT_EQ(DirectDevice::TypeName(), "Direct Module");
    EXPECT_EQ(SimulatorDevice::TypeName(), "Simulator Device");
    EXPECT_EQ(RX27InputDevice::TypeName(), "RX27 Input Module");
    EXPECT_EQ(OperatorInterfaceDevice::TypeName(), "Operator Interface");

    // The scales are compared exactly to their double literals and, within a tolerance, to the
    // fractions 35/49152 and 35/768 they equal.
    EXPECT_EQ(TwentyPortValveDevice::VoltageScale(), 0.0007120768229166667);
    EXPECT_EQ(TenPortValveDevice::VoltageScale(), 0.0007120768229166667);
    EXPECT_EQ(DirectDevice::VoltageScale(), 0.04557291666666667);
    EXPECT_NEAR(TwentyPortValveDevice::VoltageScale(), 35.0 / 49152, 1e-18);
    EXPECT_NEAR(DirectDevice::VoltageScale(), 35.0 / 768, 1e-16);
}

// Each known part number is taken by exactly one class, the one BuildGenericDevice builds.
TEST(DeviceWrapperFactory, GenericBuildsTheClassOfThePart)
{
    LocalTestFactory factory;
    // One IsPartNumber per view class; each known part must be accepted by exactly one of them.
    const std::vector<std::function<bool(unsigned)>> accepts = {
        &TwentyPortValveDevice::IsPartNumber, &TenPortValveDevice::IsPartNumber, &DirectDevice::IsPartNumber,
        &SimulatorDevice::IsPartNumber,      &RX27InputDevice::IsPartNumber,    &HubDevice::IsPartNumber,
        &OperatorInterfaceDevice::IsPartNumber, &CoreTesterDevice::IsPartNumber, &GPIODevice::IsPartNumber,
        &JoystickRegisteredDevice::IsPartNumber,
    };
    for (const auto& known : knownParts) {
        SCOPED_TRACE(known.part);
        int takers = 0;
        for (const auto& accept : accepts)
            takers += accept(known.part) ? 1 : 0;
        EXPECT_EQ(takers, 1);

        // The built view's dynamic type must match the table, and its single parameter is padded
        // to nine. IsEStopPart is true only for the three E-stop parts.
        auto view = DeviceWrapperFactory::BuildGenericDevice(Record(known.part, {9}));
        ASSERT_TRUE(view);
        const GenericDevice& built = *view;
        EXPECT_EQ(std::type_index(typeid(built)), known.viewClass);
        EXPECT_EQ(view->GetRegisteredDevice().Parameters.size(), 9u);
        EXPECT_EQ(RegisteredDevice::IsEStopPart(known.part),
                  known.part == 57203 || known.part == 3306417 || known.part == 57241);
    }
}

TEST(DeviceWrapperFactory, EStopViews)
{
    LocalTestFactory factory;
    auto fatal = factory.Declare<bool>("FatalSystemError", false);
    LogCapture log;
    for (const auto& known : knownParts) {
        SCOPED_TRACE(known.part);
        // BuildEStopDevice returns a view only for the three E-stop parts. For every other known
        // part it returns null quietly, without setting the fatal flag or writing any log line.
        auto view = DeviceWrapperFactory::BuildEStopDevice(Record(known.part));
        const bool isEStop = known.part == 57203 || known.part == 3306417 || known.part == 57241;
        ASSERT_EQ(bool(view), isEStop);
        if (view) {
            const EStopDevice& built = *view;
            EXPECT_EQ(std::type_index(typeid(built)), known.viewClass);
        }
    }
    EXPECT_FALSE(fatal->Read());
    EXPECT_TRUE(log.Lines().empty());
}

// A part number that no class takes is a fatal error for each builder.
TEST(DeviceWrapperFactory, UnknownPartNumbers)
{
    const std::string file = "libcoredata/CoreData/RegisteredDevices/DeviceWrapperFactory.cpp:";
    // The E-stop builder's first critical line must contain the builder's source path and end with
    // its full signature.
    const std::string estopSignature = " static std::shared_ptr<CoreData::EStopDevice> "
                                       "CoreData::DeviceWrapperFactory::BuildEStopDevice(const CoreData::RegisteredDevice&)";
    struct Case {
        const char* name;
        std::function<bool(const RegisteredDevice&)> build; // whether a view came back
        unsigned part;
        std::string message;
        // Whether the first critical line carries the source location; only the E-stop builder
        // logs one.
        bool located;
    } cases[] = {
        {"estop", [](auto& r) { return bool(DeviceWrapperFactory::BuildEStopDevice(r)); }, 12,
         "Unknown ESTOP type for PN:12", true},
        {"estop, top bit", [](auto& r) { return bool(DeviceWrapperFactory::BuildEStopDevice(r)); }, 4294967295u,
         "Unknown ESTOP type for PN:4294967295", true},
        {"joystick", [](auto& r) { return bool(DeviceWrapperFactory::BuildJoystickRegisgteredDeviceWrapper(r)); },
         57203, "BuildJoystickRegisgteredDeviceWrapper: Bad Partnumber: 57203", false},
        {"joystick, unknown", [](auto& r) { return bool(DeviceWrapperFactory::BuildJoystickRegisgteredDeviceWrapper(r)); },
         12, "BuildJoystickRegisgteredDeviceWrapper: Bad Partnumber: 12", false},
        {"generic", [](auto& r) { return bool(DeviceWrapperFactory::BuildGenericDevice(r)); }, 12,
         "BuildGenericDevice: Bad Partnumber: 12", false},
    };
    // Each case gets its own factory and fatal flag, so a set flag was raised by that case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestFactory factory;
        auto fatal = factory.Declare<bool>("FatalSystemError", false);
        LogCapture log;
        // Every builder returns null for a part it does not take. The joystick builder refuses
        // 57203 even though another class takes it, and the top-bit part number is printed
        // unsigned.
        EXPECT_FALSE(c.build(Record(c.part)));
        EXPECT_TRUE(fatal->Read());
        auto lines = log.Texts(LOG_CRIT);
        // The last critical line is always the fatal message, and a located report adds one line
        // before it.
        ASSERT_EQ(lines.size(), c.located ? 2u : 1u);
        EXPECT_EQ(lines.back(), "FATAL ERROR: " + c.message);
        if (c.located) {
            EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
            ASSERT_GE(lines[0].size(), estopSignature.size());
            EXPECT_EQ(lines[0].substr(lines[0].size() - estopSignature.size()), estopSignature);
        }
    }

    // Joystick parts build joystick views.
    LocalTestFactory factory;
    // Each of the four joystick parts from knownParts builds a view.
    for (unsigned part : {57268u, 57269u, 738120u, 3319085u})
        EXPECT_TRUE(DeviceWrapperFactory::BuildJoystickRegisgteredDeviceWrapper(Record(part))) << part;
}

TEST(RegisteredDeviceList, EStopDevicesInListOrder)
{
    LocalTestFactory factory;
    auto fatal = factory.Declare<bool>("FatalSystemError", false);
    // The list mixes a hub, two E-stop parts, an unknown part 12, a joystick and a third E-stop
    // part with module 9, to check order, skipping and copying.
    RegisteredDeviceList list{Record(3324476), Record(57203, {1}), Record(12), Record(57241), Record(57268),
                              Record(3306417)};
    list.back().ModuleNumber = 9;
    LogCapture log;
    auto views = list.GetEStopDevices();
    // Only E-stop parts give views, in list order. The hub and joystick are skipped quietly, while
    // part 12 raises the fatal error.
    ASSERT_EQ(views.size(), 3u);
    std::vector<unsigned> parts;
    for (const auto& view : views)
        parts.push_back(view->GetPartNumber());
    EXPECT_EQ(parts, (std::vector<unsigned>{57203, 57241, 3306417}));
    EXPECT_EQ(views.back()->GetModuleNumber(), 9u);
    // The views are padded copies: the first view has nine parameters while the list's record
    // keeps its single one.
    EXPECT_EQ(views.front()->GetParameters().size(), 9u);
    // The unknown part is reported; the list itself is untouched.
    EXPECT_TRUE(fatal->Read());
    EXPECT_EQ(log.Texts(LOG_CRIT).back(), "FATAL ERROR: Unknown ESTOP type for PN:12");
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(std::next(list.begin())->Parameters.size(), 1u);
}

} // namespace
