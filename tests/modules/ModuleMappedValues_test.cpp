/*
 * Checks two mapped values of a 20-port valve module, module 2 at node 9. The restart reason field
 * files the reset byte in the device record and logs its text. The voltage field writes every
 * value to an item but files the E-stop voltage in the device manager only on a noticeable change.
 * Hundredths is the 16-bit inner value that turns a raw count into volts on the same item the
 * voltage field is given. The fixture registers the one device in "Devices" before making the
 * DeviceManager from it, and Record reads that device back after each assignment.
 */
#include "app/DeviceManager.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/TimerFactory.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/DeviceVoltageMappedValue.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

constexpr unsigned TwentyPortPart = 57203;

// A supply-voltage field as hundredths of a volt, written to the voltage item.
class Hundredths : public MappedValue {
public:
    explicit Hundredths(std::shared_ptr<CoreData::Datum<double>> volts) : MappedValue(16, false), volts(std::move(volts)) {}
    // E.g. a raw 1250 writes 12.5 volts; Retrieve always inserts 0.
    void Assign(Bits& data, const timespec&) override { volts->Write(ExtractValue(data) / 100.0); }
    void Retrieve(Bits& data) override { InsertValue(data, 0); }
    std::shared_ptr<CoreData::Datum<double>> volts;
};

// A 20-port valve module, module 2 at node 9, in the device manager of "Devices".
class MappedValuesTest : public ::testing::Test {
protected:
    MappedValuesTest()
    {
        factory.SeedExternalItems();
        factory.Get<bool>("FatalSystemError")->Write(false);
        device.PartNumber = TwentyPortPart;
        device.ModuleNumber = 2;
        device.NodeID = 9;
        // Writing the device first lets the manager built from "Devices" find module 2 at node 9.
        factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write(CoreData::RegisteredDeviceList{device});
        devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                  CoreData::TimerFactory::Make(100, true));
    }

    // Bits as the node mapping hands them to a field: the field's value in the low bits.
    static Bits Field(unsigned width, unsigned long value) { return Bits(width, value); }

    CoreData::RegisteredDevice Record() { return devices->GetDeviceByModuleNumber(TwentyPortPart, 2); }

    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    coredata::test::LocalTestFactory factory;
    CoreData::RegisteredDevice device;
    std::shared_ptr<DeviceManager> devices;
    timespec now{};
};

TEST_F(MappedValuesTest, ResetReasonIsFiledAndReported)
{
    // The mapping is made for node 9, the node the reset texts report.
    CANOpenMapping mapping(TwentyPortPart, 9, true, devices, false, CoreData::TimerFactory::Make(500, false));
    CanOpenNodeRestartMappedValue reason(device, devices, &mapping);
    EXPECT_EQ(reason.GetSize(), 8u);
    const struct {
        unsigned byte;
        const char* text;
    } cases[] = {{0, "No Reset Reason Specified"}, {1, "Power On Reset"}, {5, "Watch Dog Timer Reset"},
                 {8, "Clock Failure Reset"}, {9, "Unknown Reset - 9"}, {200, "Unknown Reset - 200"}};
    for (const auto& c : cases) {
        log.Clear();
        auto bits = Field(8, c.byte);
        reason.Assign(bits, now);
        EXPECT_EQ(CoreData::GenericDevice(Record()).GetParameters().at(8), static_cast<int>(c.byte)) << "reset state";
        // Each assignment logs two error lines: the reason with the node id, then the part number.
        EXPECT_EQ(log.Texts(LOG_ERR).at(0), std::string(c.text) + " - CAN Node ID 9");
        EXPECT_EQ(log.Texts(LOG_ERR).at(1), "    Part Number: 57203");
    }
    log.Clear();
    Bits out;
    reason.Retrieve(out);
    EXPECT_EQ(out.size(), 0u);
    // The log text is matched exactly as logged, spelling included.
    EXPECT_TRUE(log.Contains("CanOpenNodeRestartMappedValuee::Retrieve not supported"));
}

TEST_F(MappedValuesTest, VoltageIsFiledOnNoticeableChangesOnly)
{
    auto volts = CoreData::DiscreteDatum<double>::Create();
    DeviceVoltageMappedValue<CoreData::TwentyPortValveDevice> field(CoreData::TwentyPortValveDevice(device), devices, volts,
                                                                    std::make_shared<Hundredths>(volts), false);
    EXPECT_EQ(field.GetSize(), 16u);
    EXPECT_FALSE(field.IsByteSwapped());
    const struct {
        unsigned hundredths;
        double filed;
    } steps[] = {{1200, 12.00}, {1240, 12.00}, {1250, 12.00}, {1260, 12.60}, {1311, 13.11}, {1200, 12.00}};
    for (const auto& step : steps) {
        auto bits = Field(16, step.hundredths);
        field.Assign(bits, now);
        EXPECT_DOUBLE_EQ(volts->Read(), step.hundredths / 100.0) << "the item follows every value";
        EXPECT_DOUBLE_EQ(devices->GetEStopVoltage(TwentyPortPart, 2), step.filed) << step.hundredths;
        EXPECT_TRUE(devices->IsEStopVoltageReceived(TwentyPortPart, 2));
    }
    // Activate clears the received flag; the next Assign sets it again and files 13.00.
    field.Activate();
    EXPECT_FALSE(devices->IsEStopVoltageReceived(TwentyPortPart, 2));
    auto bits = Field(16, 1300);
    field.Assign(bits, now);
    EXPECT_DOUBLE_EQ(devices->GetEStopVoltage(TwentyPortPart, 2), 13.00) << "first after re-activation";
}

TEST_F(MappedValuesTest, VoltageFieldDoesNotSend)
{
    auto volts = CoreData::DiscreteDatum<double>::Create();
    DeviceVoltageMappedValue<CoreData::TwentyPortValveDevice> field(CoreData::TwentyPortValveDevice(device), devices, volts,
                                                                    std::make_shared<Hundredths>(volts), false);
    Bits out;
    // Retrieve produces no bits and raises the fatal flag with the logged message.
    field.Retrieve(out);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_TRUE(factory.Get<bool>("FatalSystemError")->Read());
    EXPECT_TRUE(log.Contains("FATAL ERROR: Device Voltage mapped value retrieval not supported"));
}

} // namespace
