/*
 * Covers three network monitors, each reacting to items in the item factory while the virtual
 * clock drives their timers. CommStateValidator derives CommStateValid from quiet time after LSS
 * activity, and LegacyFirmwareDetector combines three legacy flags into one. EStopWiringVerifier
 * works with a DeviceManager holding three modules: it decides from their reported voltages
 * whether to switch the E-stop supply on, then computes EStopActive and watches for a low supply.
 * The shared LSSActive local item links LSS runs to both the validator and the wiring check.
 */
#include "CAN/CANOpen/CommStateValidator.h"
#include "CAN/CANOpen/EStopWiringVerifier.h"
#include "CAN/CANOpen/LegacyFirmwareDetector.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "app/DeviceManager.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using coredata::test::VirtualClock;

class NetworkMonitorTest : public cantest::ItemTest {
protected:
    VirtualClock m_Clock;
    // Tests write this item to mimic an LSS assignment starting and ending.
    std::shared_ptr<CoreData::LocalDatum<bool>> m_LssActive = CoreData::LocalFactory::GetDatum<bool>("LSSActive", false);
};

TEST_F(NetworkMonitorTest, CommunicationCountsAsValidTenSecondsAfterTheLastLssActivity)
{
    CommStateValidator validator;
    auto valid = m_Factory.Get<bool>("CommStateValid");
    // 9999 ms is one short of the 10000 ms quiet period.
    m_Clock.Advance(9999);
    EXPECT_FALSE(valid->Read());
    m_Clock.Advance(1);
    EXPECT_TRUE(valid->Read()) << "no LSS at all";

    // An LSS run that starts after validity is reached leaves CommStateValid true.
    m_LssActive->Write(true);
    m_LssActive->Write(false);
    m_Clock.Advance(20000);
    EXPECT_TRUE(valid->Read()) << "never written false";
}

TEST_F(NetworkMonitorTest, AnAssignmentRestartsTheQuietPeriodAndARunningOneHoldsIt)
{
    CommStateValidator validator;
    auto valid = m_Factory.Get<bool>("CommStateValid");
    // The run starts at 4000 ms, before the first period ends, and holds the item false for all of
    // its 30000 ms.
    m_Clock.Advance(4000);
    m_LssActive->Write(true);
    m_Clock.Advance(30000);
    EXPECT_FALSE(valid->Read()) << "held while LSS runs";
    m_LssActive->Write(false);
    m_Clock.Advance(5000);
    // A second short run at 39000 ms restarts the count, so validity comes exactly 10000 ms after
    // it, not 10000 ms after the first run ended at 34000.
    m_LssActive->Write(true);
    m_LssActive->Write(false);
    m_Clock.Advance(9999);
    EXPECT_FALSE(valid->Read());
    m_Clock.Advance(1);
    EXPECT_TRUE(valid->Read());
}

TEST_F(NetworkMonitorTest, LegacyFirmwareIsAnyOfTheThreeKinds)
{
    auto devices = Item<CoreData::RegisteredDeviceList>("Devices");
    auto wqe = Item<bool>("LegacyWQEDetected", false);
    auto tzls = Item<bool>("LegacyTZLSDetected", false);
    auto tzlr = Item<bool>("LegacyTZLRDetected", false);
    auto detected = Item<bool>("LegacyFirmwareDetected", false);
    int writes = 0;
    detected->changed = [&](CoreData::Datum<bool>&, const bool&) { ++writes; };

    LegacyFirmwareDetector detector(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"));
    // The detector starts with all three flags false and writes nothing.
    EXPECT_EQ(writes, 0) << "false stays unwritten";
    tzlr->Write(true);
    EXPECT_TRUE(detected->Read());
    tzls->Write(true);
    // Setting TZLS before clearing TZLR keeps one flag true throughout.
    tzlr->Write(false);
    EXPECT_TRUE(detected->Read());
    tzls->Write(false);
    EXPECT_FALSE(detected->Read());
    wqe->Write(true);
    EXPECT_TRUE(detected->Read());
    // The result stays true through the device list change, so the write count must not move.
    const int before = writes;
    CoreData::RegisteredDevice device;
    device.PartNumber = 57241;
    devices->Write(CoreData::RegisteredDeviceList{device});
    EXPECT_EQ(writes, before) << "a device change alone re-evaluates without a write";
}

// Three 20-port valve modules with E-stop inputs, and the items around the wiring test.
class EStopWiring : public NetworkMonitorTest {
protected:
    static const unsigned Part = 57203;

    EStopWiring()
    {
        CoreData::RegisteredDeviceList list;
        for (unsigned module = 1; module <= 3; ++module) {
            CoreData::RegisteredDevice device;
            device.PartNumber = Part;
            device.ModuleNumber = module;
            // Modules 1 to 3 get node ids 58, 57 and 56.
            device.NodeID = 59 - module;
            device.SetActive(true);
            device.SetHeartbeatPresent(true);
            list.Add(device);
        }
        Item<CoreData::RegisteredDeviceList>("Devices", list);
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        for (const char* name : {"EStopSignal", "EStopActive", "ESTOPTest_InProgress", "HubPresent", "DashKeyPower",
                                 "ShutdownImmediately"})
            Item<bool>(name, false);
        m_EStopActive = m_Factory.Get<bool>("EStopActive");
        m_EStopActive->changed = [this](CoreData::Datum<bool>&, const bool&) { ++m_EStopActiveWrites; };
        // Built last, once the device list and the six items above exist; its construction starts
        // the wiring test, since ESTOPTest_InProgress reads true at once.
        m_Verifier = std::make_unique<EStopWiringVerifier>(m_Devices);
    }

    // Feeds one module's measured E-stop voltage into the device manager.
    void Report(unsigned module, double volts) { m_Devices->SetEStopVoltage(Part, module, volts); }
    bool Read(const char* name) { return m_Factory.Get<bool>(name)->Read(); }

    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_Power = CoreData::LocalFactory::GetDatum<bool>("EstopPwrSignal", false);
    std::shared_ptr<CoreData::Datum<bool>> m_EStopActive;
    int m_EStopActiveWrites = 0;
    std::unique_ptr<EStopWiringVerifier> m_Verifier;
};

TEST_F(EStopWiring, SupplyGoesOnWhenNoModuleSeesVoltageWithItOff)
{
    EXPECT_TRUE(Read("ESTOPTest_InProgress"));
    m_Clock.Advance(1500);
    for (unsigned module = 1; module <= 3; ++module)
        Report(module, module == 2 ? 3.0 : 0.2); // exactly 3.0 V counts as unpowered
    m_Clock.Advance(99);
    EXPECT_TRUE(Read("ESTOPTest_InProgress"));
    // The decision lands at 1600 ms, one 100 ms tick after the reports; no module saw voltage, so
    // the supply is switched on.
    m_Clock.Advance(1);
    EXPECT_FALSE(Read("ESTOPTest_InProgress"));
    EXPECT_TRUE(m_Power->Read());
    for (unsigned module = 1; module <= 3; ++module) {
        EXPECT_TRUE(m_Devices->IsEStopUnpowered(Part, module));
        EXPECT_FALSE(m_Devices->IsEStopVoltageReceived(Part, module)) << "cleared for the supply watch";
    }
}

TEST_F(EStopWiring, AModuleSeeingVoltageWithTheSupplyOffKeepsItOff)
{
    m_Clock.Advance(1500);
    Report(1, 0.0);
    // 3.5 V on module 2 while the supply is off keeps the supply off, and only module 2 is marked
    // powered.
    Report(2, 3.5);
    Report(3, 0.0);
    m_Clock.Advance(100);
    EXPECT_FALSE(Read("ESTOPTest_InProgress"));
    EXPECT_FALSE(m_Power->Read());
    EXPECT_TRUE(m_Devices->IsEStopPowered(Part, 2));
    EXPECT_FALSE(m_Devices->IsEStopPowered(Part, 1));

    // The supply follows key power and shutdown only after the test.
    m_Factory.Get<bool>("DashKeyPower")->Write(true);
    EXPECT_TRUE(m_Power->Read());
    m_Factory.Get<bool>("ShutdownImmediately")->Write(true);
    EXPECT_FALSE(m_Power->Read());
}

TEST_F(EStopWiring, ASilentModuleOrRunningLssHoldTheTestUntilItsDeadline)
{
    m_Factory.Get<bool>("DashKeyPower")->Write(true);
    EXPECT_FALSE(m_Power->Read()) << "key power does nothing before the test is done";
    m_Clock.Advance(1500);
    Report(1, 0.0);
    Report(2, 0.0);
    m_LssActive->Write(true);
    Report(3, 0.0);
    // With LSS running, the test waits until 6500 ms, 5000 ms after the 1500 ms mark, even though
    // all three modules have reported.
    m_Clock.Advance(4999);
    EXPECT_TRUE(Read("ESTOPTest_InProgress"));
    m_Clock.Advance(1);
    EXPECT_FALSE(Read("ESTOPTest_InProgress"));
    // After the deadline the supply reads on.
    EXPECT_TRUE(m_Power->Read());
}

TEST_F(EStopWiring, EStopActiveIsHubPresentSupplyOnAndEStopPressedFromTheFirstChange)
{
    // HubPresent is already false, so this write changes nothing.
    m_Factory.Get<bool>("HubPresent")->Write(false);
    EXPECT_EQ(m_EStopActiveWrites, 0) << "an unchanged input writes nothing";
    struct Row {
        bool hub, power, estop, active;
    };
    // Each row gives hub, supply, E-stop and the expected EStopActive; the result is true only
    // when all three inputs are true, and it follows every change, including back to true in the
    // last row.
    for (const Row& row : std::vector<Row>{{true, true, true, true},
                                           {true, true, false, false},
                                           {false, true, true, false},
                                           {true, false, true, false},
                                           {true, true, true, true}}) {
        m_Factory.Get<bool>("HubPresent")->Write(row.hub);
        m_Power->Write(row.power);
        m_Factory.Get<bool>("EStopSignal")->Write(row.estop);
        EXPECT_EQ(m_EStopActive->Read(), row.active) << row.hub << row.power << row.estop;
    }
}

TEST_F(EStopWiring, ALowSupplyMustReadLowOnTwoChecksInARow)
{
    m_Factory.Get<bool>("HubPresent")->Write(true);
    m_Clock.Advance(1500);
    for (unsigned module = 1; module <= 3; ++module)
        Report(module, 0.0);
    m_Clock.Advance(100);
    // All three modules read 0 V with the supply off, so the supply is on from 1600 ms.
    ASSERT_TRUE(m_Power->Read());

    // 5.9 V is below the 6.0 V threshold, while 24 V is not.
    Report(1, 5.9);
    Report(2, 24.0);
    m_Clock.Advance(2000);
    // One low reading after 2000 ms is not enough; the second check 2000 ms later sets the flag.
    EXPECT_FALSE(m_Devices->IsEStopLowVoltage(Part, 1));
    m_Clock.Advance(2000);
    EXPECT_TRUE(m_Devices->IsEStopLowVoltage(Part, 1));
    m_Clock.Advance(2000);
    // The count reads 2 after a third period.
    EXPECT_EQ(m_Devices->GetEStopLowVoltageCount(Part, 1), 2);
    EXPECT_FALSE(m_Devices->IsEStopLowVoltage(Part, 2));
    EXPECT_FALSE(m_Devices->IsEStopLowVoltage(Part, 3)) << "no voltage received since the test";
    // Exactly 6.0 V clears both the flag and the count.
    Report(1, 6.0);
    m_Clock.Advance(2000);
    EXPECT_FALSE(m_Devices->IsEStopLowVoltage(Part, 1));
    EXPECT_EQ(m_Devices->GetEStopLowVoltageCount(Part, 1), 0);

    // The E-stop pressed stops the watch.
    Report(1, 5.0);
    // With the E-stop pressed, a 5.0 V reading over 6000 ms is not flagged.
    m_Factory.Get<bool>("EStopSignal")->Write(true);
    m_Clock.Advance(6000);
    EXPECT_FALSE(m_Devices->IsEStopLowVoltage(Part, 1));
}

} // namespace
