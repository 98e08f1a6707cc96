/*
 * Runs the ten- and twenty-port valve modules against simulated nodes on the module bench. The
 * start-up test compares the node's requests in order for firmware 19 and 20. The others drive
 * port outputs through data items and FullSystemActive, decode receive frames into local items,
 * watch start-up counters on boot-up frames, and check that the diagnostic monitor does not hold
 * up the transmit frames. ValveModuleTest's helper builds the twenty-port module at node 9 with
 * port 18 on Operation_Aux.
 */
#include "ModuleNodeBench.h"

#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/Timestamped.h"
#include "modules/ModuleMonitor.h"
#include "modules/OutputUsage.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using moduletest::ModuleNodeTest;

const unsigned TwentyPort = 57203;
const unsigned TenPort = 3306417;

// The start-up list against a simulated 20-port module of the firmware version.
class TwentyPortStartup : public ModuleNodeTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(TwentyPortStartup, SDOsInOrderWithTheDateOnlyFromFirmware20)
{
    const unsigned firmware = GetParam();
    Register(TwentyPort, 1, 9, 0);
    // 0x1234 makes the byte order visible: it is expected as 34 12 in the request below, and
    // 0x0102 later as 02 01.
    Set<int>("Config_ValveFrequency_Hz", 0x1234);
    auto module = std::make_shared<TwentyPortValveModule>(TwentyPort, 1);
    Start(*module);
    AddNode(TwentyPort, 9, firmware);
    Run(2000);
    std::vector<std::string> expected = {"2B 10 17 00 F4 01 00 00", "40 10 18 04 00 00 00 00", "40 20 01 00 00 00 00 00",
                                         "40 20 02 00 00 00 00 00", "40 20 00 00 00 00 00 00"};
    // Only firmware 20 and later get the read ending 20 0C, and only they fill in the date of
    // manufacture checked below.
    if (firmware >= 20)
        expected.push_back("40 20 0C 00 00 00 00 00");
    expected.push_back("2B 20 05 00 34 12 00 00");
    expected.push_back("40 10 17 00 00 00 00 00"); // the heartbeat time read back once operational
    EXPECT_EQ(Requests(9), expected);
    EXPECT_EQ(Local<std::string>("20P1_HardwareRevision"), "A");
    EXPECT_EQ(Local<std::string>("20P1_DateOfManufacture"), firmware >= 20 ? "12/25/2019" : "");
    EXPECT_EQ(m_Devices->GetDeviceByModuleNumber(TwentyPort, 1).SerialNumber, 0u) << "the simulated node has none";
    // Take clears the requests so far, so the frequency change must bring exactly one new request.
    Take();
    Set<int>("Config_ValveFrequency_Hz", 0x0102);
    Run(300);
    EXPECT_EQ(Requests(9), std::vector<std::string>{"2B 20 05 00 02 01 00 00"}) << "a new frequency is sent again";
}

INSTANTIATE_TEST_SUITE_P(Firmware, TwentyPortStartup, ::testing::Values(19u, 20u),
                         ::testing::PrintToStringParamName());

class ValveModuleTest : public ModuleNodeTest {
protected:
    // Port 18 of the 20-port module at node 9 driven by "Operation_Aux" at 0..100.
    std::shared_ptr<TwentyPortValveModule> TwentyPortWithPort18()
    {
        Register(TwentyPort, 1, 9);
        Item<int>("Operation_Aux", 0);
        auto module = std::make_shared<TwentyPortValveModule>(TwentyPort, 1);
        module->AddOutput(18, "Aux", OutputUsage_Joystick, "Operation_Aux", false);
        SetRange(OutputType_Joystick, "Aux", 0, 100);
        Start(*module);
        m_HeartbeatNode = 9;
        return module;
    }
};

TEST_F(ValveModuleTest, TwentyPortSendsItsPortsScaledWhileTheSystemIsActive)
{
    auto module = TwentyPortWithPort18();
    Set("FullSystemActive", true);
    Set("Operation_Aux", 50);
    Run(1000);
    Take();
    Run(600);
    const std::vector<std::string> ports = Take(0x249);
    ASSERT_EQ(ports.size(), 2u) << "every 300 ms";
    // Port 18 at 50 of 0..100 is expected as 0x01FF in bytes 2–3, against 0x03FF for 100 of 0..100
    // in the ten-port test. It turns to zeros once FullSystemActive is false.
    EXPECT_EQ(ports[0], "249: 00 00 FF 01 00 00 00 00");
    for (std::uint32_t id : {0x209u, 0x309u, 0x409u, 0x509u})
        EXPECT_FALSE(Take(id).empty()) << std::hex << id;

    Set("FullSystemActive", false);
    Run(300);
    const auto inactive = Take(0x249);
    ASSERT_FALSE(inactive.empty());
    EXPECT_EQ(inactive.back(), "249: 00 00 00 00 00 00 00 00");
}

TEST_F(ValveModuleTest, TwentyPortDecodesInputsAndZeroesAnalogsWhenTheHeartbeatIsLost)
{
    auto module = TwentyPortWithPort18();
    Run(1000);
    // 0x1234 in bytes 0–1 reads as 4660 for FB1, with the frame's stamp. Byte 6 = 0x21 sets bits 0
    // and 5, so IN1 and IN6 are true and IN2 to IN5 false.
    Receive(0x189, {0x34, 0x12, 0, 0, 0, 0, 0x21, 0}, timespec{42, 7});
    const auto count = Local<CoreData::Timestamped<int>>("20P1_FB1");
    EXPECT_EQ(count.value, 4660);
    EXPECT_EQ(count.stamp.tv_sec, 42);
    EXPECT_EQ(count.stamp.tv_nsec, 7);
    const bool expected[] = {true, false, false, false, false, true};
    for (int input = 1; input <= 6; ++input)
        EXPECT_EQ(Local<bool>("20P1_IN" + std::to_string(input)), expected[input - 1]) << input;

    // 0x8000 in bytes 0–1 gives AN1 = 3.775, as in the ten-port test, and 0x4000 in bytes 4–5
    // gives an E-stop voltage near 11.67.
    Receive(0x289, {0x00, 0x80, 0, 0, 0x00, 0x40, 0, 0});
    EXPECT_DOUBLE_EQ(Local<double>("20P1_AN1"), 3.775);
    EXPECT_NEAR(m_Devices->GetEStopVoltage(TwentyPort, 1), 35.0 / 3.0, 0.01);

    m_HeartbeatNode = 0;
    // Two seconds without a heartbeat zero the analog item, while FB1, decoded from the other
    // frame, keeps 4660.
    Run(2000);
    EXPECT_DOUBLE_EQ(Local<double>("20P1_AN1"), 0.0);
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("20P1_FB1").value, 4660) << "receive PDO 1 keeps its values";
}

// Every boot state the node reports counts up the start-up item beside each feedback
// counter, which the controllers read to tell a restart of the module from motion.
TEST_F(ValveModuleTest, ABootUpCountsUpTheStartUpsBesideEachFeedbackCounter)
{
    auto module = TwentyPortWithPort18();
    Run(1000);
    // Held while it is read: the local item keeps its value only while a handle lives.
    std::vector<std::shared_ptr<CoreData::LocalDatum<int>>> startUps;
    for (int feedback = 1; feedback <= 3; ++feedback)
        startUps.push_back(CoreData::LocalFactory::GetDatum<int>("20P1_FB" + std::to_string(feedback) + "StartUps", false));
    std::vector<int> before;
    for (const auto& item : startUps)
        before.push_back(item->Read());
    // An operational state byte 0x05 leaves every counter as it was; the boot-up byte 0x00 that
    // follows raises each of them.
    Receive(0x709, {0x05}, {}, 1);
    for (std::size_t i = 0; i < startUps.size(); ++i)
        EXPECT_EQ(startUps[i]->Read(), before[i]) << "operational: no start-up, FB" << i + 1;
    Receive(0x709, {0x00}, {}, 1);
    for (std::size_t i = 0; i < startUps.size(); ++i)
        EXPECT_GT(startUps[i]->Read(), before[i]) << "boot-up, FB" << i + 1;
}

// The monitor publishes the port from a handle of its own: a port change still goes out
// at once while the monitor is on and after it is switched off.
TEST_F(ValveModuleTest, MonitorPublishesPortsWithoutTakingThemFromTheMapping)
{
    auto module = TwentyPortWithPort18();
    Set("FullSystemActive", true);
    Run(1000);
    Set("EnableDiagnostics", true);
    ASSERT_TRUE(module->GetMonitor());
    Set("Monitor20Port1", true);
    // The first pass sends 40 with the monitor on and then turns it off. The second sends 60,
    // which still goes out at once, while 20P1_OUT18 keeps the 40 the monitor last published.
    for (int value : {40, 60}) {
        Run(100);
        Take();
        Set("Operation_Aux", value);
        const auto sent = Take(0x249);
        ASSERT_EQ(sent.size(), 1u) << "sent at once, monitor " << (value == 40 ? "on" : "off");
        EXPECT_EQ(Get<int>("20P1_OUT18"), 40);
        Set("Monitor20Port1", false);
    }
    Set("EnableDiagnostics", false);
    Set("EnableDiagnostics", true);
    EXPECT_EQ(module->GetMonitor(), module->GetMonitor());
}

TEST_F(ValveModuleTest, TenPortUsesThreeTransmitPDOsAtItsNode)
{
    Register(TenPort, 1, 15);
    Item<int>("Operation_Spin", 0);
    auto module = std::make_shared<TenPortValveModule>(TenPort, 1);
    module->AddOutput(10, "Spin", OutputUsage_Joystick, "Operation_Spin", false);
    SetRange(OutputType_Joystick, "Spin", 0, 100);
    Start(*module);
    m_HeartbeatNode = 15;
    Set("FullSystemActive", true);
    Set("Operation_Spin", 100);
    Run(1000);
    Take();
    Run(300);
    // At node 15 the transmit frames are 0x20F, 0x30F and 0x40F, and port 10 sits in bytes 2–3 of
    // 0x40F. No 0x50F is sent, unlike the twenty-port module's 0x509.
    for (std::uint32_t id : {0x20Fu, 0x30Fu})
        EXPECT_EQ(Take(id).size(), 1u) << std::hex << id;
    EXPECT_EQ(Take(0x40F), std::vector<std::string>{"40F: 00 00 FF 03 00 00 00 00"});
    EXPECT_TRUE(Take(0x50F).empty());

    // Same byte layouts as the twenty-port module, under node 15's identifiers 0x18F and 0x28F.
    Receive(0x18F, {0x34, 0x12, 0, 0, 0, 0, 0x21, 0});
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("10P1_FB1").value, 4660);
    EXPECT_TRUE(Local<bool>("10P1_IN6"));
    Receive(0x28F, {0x00, 0x80});
    EXPECT_DOUBLE_EQ(Local<double>("10P1_AN1"), 3.775);
}

} // namespace
