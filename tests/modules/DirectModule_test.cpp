/*
 * Runs DirectModule on the module bench at CAN node 13 and checks how it reads inputs, sends
 * outputs and configures the node. Each test registers the module, sets up its inputs or outputs,
 * starts it, and then feeds frames or lets bench time run. It then checks the decoded items, the
 * EStop voltage, the transmit PDOs 0x20D and 0x30D, and the SDO requests sent at start-up.
 * m_HeartbeatNode is set before Run so the node counts as communicating, and it is cleared later
 * to simulate a lost heartbeat.
 */
#include "ModuleNodeBench.h"

#include "CoreData/Enumerations.h"
#include "modules/DirectModule.h"
#include "modules/OutputUsage.h"

#include <gtest/gtest.h>
#include <syslog.h>

namespace {

using moduletest::ModuleNodeTest;

const unsigned Direct = 57241;

class DirectModuleTest : public ModuleNodeTest {};

TEST_F(DirectModuleTest, InputsFollowTheirConfiguredKind)
{
    Register(Direct, 1, 13);
    DirectModule module(1);
    module.SetStateInput(1);
    module.SetInvertedStateInput(2);
    module.SetStateInput(3);
    // Input 3 is configured as both a state and a feedback input; the feedback value is checked
    // after the loop.
    module.SetFeedbackInput(3);
    Start(module);
    m_HeartbeatNode = 13;
    Run(1000);
    // In these cases WQE1_IN1 is true exactly when bit 1 of byte 0 is set, and WQE1_IN2 exactly
    // when bit 2 is set. For example, 0x09 sets only bits 0 and 3, so it sets neither.
    struct Case {
        unsigned byte0;
        bool in1;
        bool in2;
    } cases[] = {{0x06, true, true}, {0x09, false, false}, {0x02, true, false}, {0x04, false, true}};
    for (const Case& c : cases) {
        Receive(0x28D, {c.byte0, 0, 0, 0, 0, 0, 0x10, 0x00});
        EXPECT_EQ(Local<bool>("WQE1_IN1"), c.in1) << c.byte0;
        EXPECT_EQ(Local<bool>("WQE1_IN2"), c.in2) << c.byte0;
    }
    // Bytes 6 and 7 of each frame are 0x10 0x00. Read low byte first, they give 16 for feedback
    // input 3.
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("WQE1_FB3").value, 16);

    Receive(0x18D, {0x05, 0x00, 0x07, 0x00, 0x20, 0x01, 0, 0});
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("WQE1_FB1").value, 0) << "input 1 is no feedback input";
    // The EStop voltage is decoded from receive PDO 1 (0x18D) into the device table and read back
    // from there.
    EXPECT_NEAR(m_Devices->GetEStopVoltage(Direct, 1), 13.125, 0.01);

    // The frame 0x02 sets input 1 just before the heartbeat is dropped, so the false value after 2
    // s comes from the lost heartbeat, not from a frame.
    Receive(0x28D, {0x02});
    m_HeartbeatNode = 0;
    Run(2000);
    EXPECT_FALSE(Local<bool>("WQE1_IN1")) << "a lost heartbeat clears the states";
    EXPECT_NEAR(m_Devices->GetEStopVoltage(Direct, 1), 13.125, 0.01) << "receive PDO 1 keeps its values";
}

TEST_F(DirectModuleTest, InputThreeAsStateKeepsTheLayoutAndWarnsOnce)
{
    Register(Direct, 1, 13);
    DirectModule module(1);
    module.SetStateInput(3);
    Start(module);
    std::size_t warnings = 0;
    for (const auto& line : m_Log.Texts(LOG_WARNING))
        warnings += line.find("WQE1_IN3") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    // Every low bit of byte 0 is set, yet input 3 configured only as a state still decodes as
    // false.
    Receive(0x28D, {0x1F, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(Local<bool>("WQE1_IN3"));
}

TEST_F(DirectModuleTest, PortsGoOutInTwoTransmitPDOs)
{
    Register(Direct, 1, 13);
    Item<int>("Operation_Direct", 0);
    DirectModule module(1);
    module.AddOutput(1, "Pump", OutputUsage_Joystick, "Operation_Direct", false);
    // Output 1 follows Operation_Direct over a joystick range of 0 to 100, so the value 100 set
    // below is the top of that range.
    SetRange(OutputType_Joystick, "Pump", 0, 100);
    Start(module);
    m_HeartbeatNode = 13;
    Set("FullSystemActive", true);
    Set("Operation_Direct", 100);
    Run(1000);
    // Take() drops the frames of the first second, so only frames sent during the next 300 ms are
    // compared.
    Take();
    Run(300);
    // The value 100 of the 0..100 range goes out as 0x03FF, low byte first, in the first two bytes
    // of 0x20D.
    EXPECT_EQ(Take(0x20D), std::vector<std::string>{"20D: FF 03 00 00 00 00 00 00"});
    EXPECT_EQ(Take(0x30D), std::vector<std::string>{"30D: 00 00 00 00 00 00 00 00"});
}

class DirectStartup : public ModuleNodeTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(DirectStartup, ResetReasonOnlyForFirmware17To153)
{
    // The values 16, 17, 153 and 154 sit on both sides of each bound.
    const unsigned firmware = GetParam();
    Register(Direct, 1, 13, 0);
    DirectModule module(1);
    Start(module);
    AddNode(Direct, 13, firmware);
    Run(2000);
    // The requests start by writing 0x01F4 (500) to 0x1017 and end by reading 0x1017 back. Only
    // firmware 17..153 adds the read of 0x2019, placed between 0x2014 and 0x2013.
    std::vector<std::string> expected = {"2B 10 17 00 F4 01 00 00", "40 10 18 04 00 00 00 00", "40 20 14 00 00 00 00 00"};
    if (firmware >= 17 && firmware <= 153)
        expected.push_back("40 20 19 00 00 00 00 00");
    expected.push_back("40 20 13 00 00 00 00 00");
    expected.push_back("40 10 17 00 00 00 00 00");
    EXPECT_EQ(Requests(13), expected);
}

INSTANTIATE_TEST_SUITE_P(Firmware, DirectStartup, ::testing::Values(16u, 17u, 153u, 154u),
                         ::testing::PrintToStringParamName());

} // namespace
