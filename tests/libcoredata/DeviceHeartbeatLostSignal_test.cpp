/*
 * Checks that DeviceHeartbeatLostSignal watches the "Devices" list for one part and module pair
 * and calls its handler when that record's heartbeat goes from present to absent. A missing record
 * also counts as a loss, and it raises the fatal flag with a critical log. Construction needs the
 * "Devices" item in the latest factory.
 */
#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;

RegisteredDevice Device(unsigned part, unsigned module, bool heartbeat)
{
    RegisteredDevice device;
    device.PartNumber = part;
    device.ModuleNumber = module;
    device.SetHeartbeatPresent(heartbeat);
    return device;
}

// The watched device (57241, module 2) sits between records that share one of its keys.
RegisteredDeviceList Devices(bool watched, bool others)
{
    return {Device(57203, 2, others), Device(57241, 1, others), Device(57241, 2, watched)};
}

TEST(DeviceHeartbeatLostSignal, FiresOnEachLossSeen)
{
    const bool sequence[] = {false, true, true, false, false, true, false};
    // Only a loss after a present report seen by the signal counts. Step 1 is absent but follows
    // no seen report, and the repeated absent at step 5 adds nothing, so the calls land on steps 4
    // and 7.
    const std::vector<int> expectedFires = {4, 7};

    // Each echo mode repeats the reports differently, yet echoes of an unchanged state must not
    // add calls.
    for (auto echo : {LocalTestFactory::Echo::Off, LocalTestFactory::Echo::Immediate, LocalTestFactory::Echo::Queued}) {
        SCOPED_TRACE(static_cast<int>(echo));
        LocalTestFactory factory(echo);
        auto devices = factory.Declare<RegisteredDeviceList>("Devices", Devices(true, true));
        DeviceHeartbeatLostSignal signal(57241, 2);
        std::vector<int> fires;
        int step = 0;
        signal.handler = [&] { fires.push_back(step); };

        for (bool present : sequence) {
            ++step;
            // The other records always flip the other way, so only the watched one can count.
            devices->Write(Devices(present, !present));
            factory.DeliverEchoes();
        }
        EXPECT_EQ(fires, expectedFires);
    }
}

TEST(DeviceHeartbeatLostSignal, NoHandlerNoCall)
{
    LocalTestFactory factory;
    auto devices = factory.Declare<RegisteredDeviceList>("Devices", Devices(true, true));
    DeviceHeartbeatLostSignal signal(57241, 2);
    devices->Write(Devices(true, true));
    devices->Write(Devices(false, true)); // lost without a handler
    int fires = 0;
    signal.handler = [&] { ++fires; };
    devices->Write(Devices(false, true));
    // The loss written without a handler is not replayed, and a second absent report is no new
    // loss.
    EXPECT_EQ(fires, 0);
    devices->Write(Devices(true, true));
    devices->Write(Devices(false, true));
    EXPECT_EQ(fires, 1);
}

// A record that goes missing counts as a lost heartbeat and is reported as fatal.
TEST(DeviceHeartbeatLostSignal, MissingRecordCountsAsAbsent)
{
    LocalTestFactory factory;
    auto fatal = factory.Declare<bool>("FatalSystemError", false);
    auto devices = factory.Declare<RegisteredDeviceList>("Devices", Devices(true, true));
    DeviceHeartbeatLostSignal signal(57241, 2);
    int fires = 0;
    signal.handler = [&] { ++fires; };

    devices->Write(Devices(true, true));
    LogCapture log;
    RegisteredDeviceList without = Devices(true, true);
    without.pop_back();
    devices->Write(without);
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(fatal->Read());
    EXPECT_EQ(log.Texts(LOG_CRIT).back(),
              "FATAL ERROR: Module # 2 Part # 57241 was not found in the registered devices");
    devices->Write(without);
    EXPECT_EQ(fires, 1);
    // Each report of the missing record adds two critical lines, so two writes give four, while
    // the handler ran only once.
    EXPECT_EQ(log.Texts(LOG_CRIT).size(), 4u); // reported on every change
}

TEST(DeviceHeartbeatLostSignal, NeedsTheDevicesItem)
{
    LocalTestFactory factory;
    // With no "Devices" item declared, construction throws.
    EXPECT_THROW(DeviceHeartbeatLostSignal(57241, 2), Factory::InvalidName);
}

} // namespace
