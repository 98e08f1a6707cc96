#include "ModuleNodeBench.h"

#include "modules/HubModule.h"

#include <gtest/gtest.h>

namespace {

using moduletest::ModuleNodeTest;

const unsigned Hub = 3324476;

class HubModuleTest : public ModuleNodeTest {};

TEST_F(HubModuleTest, StartupSDOsInCiAOrderAndNoReset)
{
    Register(Hub, 1, 6, 0);
    auto lowTripPoint = CoreData::LocalFactory::GetDatum<int>("LowTripPoint", false);
    lowTripPoint->Write(3);
    HubModule hub;
    hub.SetInvertedStateInput(2);
    Set("Hub_IN1_Pullup", true);
    Start(hub);
    AddNode(Hub, 6, 20, 100006);
    Run(3000);
    EXPECT_EQ(Requests(6), (std::vector<std::string>{
                               "2B 17 10 00 F4 01 00 00", "40 18 10 04 00 00 00 00", "40 18 10 04 00 00 00 00",
                               "40 01 20 00 00 00 00 00", "40 00 20 00 00 00 00 00", "40 15 20 00 00 00 00 00",
                               "2F 03 20 00 0B 00 00 00", "2B 04 20 00 0A 00 00 00", "2F 06 20 01 03 00 00 00",
                               "2F 06 20 02 00 00 00 00", "2B 08 20 00 0A 00 00 00", "2F 11 20 00 01 00 00 00",
                               "40 17 10 00 00 00 00 00"}));
    for (const std::string& frame : Take(0x000))
        EXPECT_EQ(frame.find("81"), std::string::npos) << "the hub is never reset: " << frame;
    EXPECT_EQ(Get<std::string>("Version_HubSN"), "100006");
    EXPECT_EQ(Get<std::string>("Version_HubHardwareRevision"), "A");
    EXPECT_EQ(Local<std::string>("Hub_DateOfManufacture"), "12/25/2019");
    EXPECT_TRUE(Get<bool>("HubPresent"));
}

TEST_F(HubModuleTest, DecodesSuppliesStatusAndInputs)
{
    Register(Hub, 1, 6);
    HubModule hub;
    hub.SetAnalogInput(2);
    hub.SetStateInput(3);
    hub.SetInvertedStateInput(3);
    Start(hub);
    Receive(0x286, {0x34, 0x12, 0, 0, 0, 0, 0x90, 0x01}, timespec{5, 0});
    EXPECT_DOUBLE_EQ(Get<double>("BatteryVoltage_V"), 12.03125);
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("SpeedoFeedbackCnts").value, 4660);

    Receive(0x386, {0, 0, 0, 0, 0x15, 0, 0, 0});
    EXPECT_TRUE(Get<bool>("HubOilTempWarning"));
    EXPECT_TRUE(Local<bool>("ArmPowerShort"));
    EXPECT_TRUE(Get<bool>("EStopSignal"));
    EXPECT_FALSE(Get<bool>("ArmPowerShort")) << "published only after 10 s";

    // Input 2 analog, input 3 inverted state (active below 4.0 V), input 1 unconfigured
    // without pull-up (active above 8.0 V). 0x0100 is 9.07 V, 0x0050 is 2.84 V.
    Receive(0x186, {0x00, 0x01, 0x50, 0x00, 0x50, 0x00, 0x00, 0x02});
    EXPECT_TRUE(Local<bool>("Hub_IN1"));
    EXPECT_DOUBLE_EQ(Local<double>("Hub_AN2"), 0x50 * 0.03544921875);
    EXPECT_FALSE(Local<bool>("Hub_IN2")) << "an analog input leaves its state alone";
    EXPECT_TRUE(Local<bool>("Hub_IN3"));
    EXPECT_DOUBLE_EQ(Local<double>("Hub_AN4_mA"), 512 * 0.021484375);
}

// The hub's pulse counter has the start-up item beside it, counted up at each boot state
// the hub reports: the speedometer tells a restart of the hub's counter from distance
// by it.
TEST_F(HubModuleTest, ABootUpCountsUpTheStartUpsBesideThePulseCounter)
{
    Register(Hub, 1, 6);
    HubModule hub;
    Start(hub);
    // Held while it is read: the local item keeps its value only while a handle lives.
    auto startUps = CoreData::LocalFactory::GetDatum<int>("SpeedoFeedbackCntsStartUps", false);
    const int before = startUps->Read();
    Receive(0x706, {0x05}, {}, 1);
    EXPECT_EQ(startUps->Read(), before) << "operational: no start-up";
    Receive(0x706, {0x00}, {}, 1);
    EXPECT_GT(startUps->Read(), before) << "boot-up";
}

// A supply frame of two data bytes, stale bytes after them, is no reading: the voltages
// stay as they were (such a frame once read as a battery of 1971 V).
TEST_F(HubModuleTest, AShortSupplyFrameLeavesTheVoltagesAsTheyWere)
{
    Register(Hub, 1, 6);
    HubModule hub;
    Start(hub);
    Receive(0x286, {0x34, 0x12, 0, 0, 0, 0, 0x90, 0x01});
    Receive(0x286, {0x35, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x9C, 0xFF}, {}, 2);
    EXPECT_DOUBLE_EQ(Get<double>("BatteryVoltage_V"), 12.03125);
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("SpeedoFeedbackCnts").value, 4660);
    Receive(0x286, {0x35, 0x12, 0, 0, 0, 0, 0x90, 0x02}, {}, 8);
    EXPECT_DOUBLE_EQ(Get<double>("BatteryVoltage_V"), 12.03125 * 0x0290 / 0x0190) << "a full frame is read";
}

TEST_F(HubModuleTest, OutputsAndLinesGoOutInTheTransmitPDO)
{
    Register(Hub, 1, 6);
    auto first = Item<bool>("Operation_Light", true);
    auto beacon = CoreData::LocalFactory::GetDatum<bool>("Beacon", false);
    beacon->Write(true);
    HubModule hub;
    hub.AddOutput(1, "Operation_Light", false);
    hub.AddOutput(8, "Beacon", true);
    Start(hub);
    m_HeartbeatNode = 6;
    Run(1000);
    const auto sent = Take(0x206);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "206: 81 02 00 00 00 00 00 00");
    first->Write(false);
    Run(100);
    EXPECT_EQ(Take(0x206).back(), "206: 80 02 00 00 00 00 00 00");
}

// The low-battery warning and the published shorts follow their inputs after 10 s.
TEST_F(HubModuleTest, WarningsAreDebouncedForTenSeconds)
{
    struct Case {
        double volts;
        bool low;
        bool shortPublished;
    } cases[] = {{9.5, true, false}, {10.0, false, false}, {0.0, false, false}, {12.0, false, true}};
    HubModule hub;
    auto raw = CoreData::LocalFactory::GetDatum<bool>("ArmPowerShort", false);
    raw->Write(true);
    bool low = false;
    for (const Case& c : cases) {
        Set("BatteryVoltage_V", c.volts);
        m_Clock.Advance(9900);
        EXPECT_EQ(Get<bool>("LowBatteryVoltageWarning"), low) << c.volts << " V, before 10 s";
        m_Clock.Advance(200);
        EXPECT_EQ(Get<bool>("LowBatteryVoltageWarning"), c.low) << c.volts << " V";
        EXPECT_EQ(Get<bool>("ArmPowerShort"), c.shortPublished) << c.volts << " V";
        low = c.low;
    }
}

} // namespace
