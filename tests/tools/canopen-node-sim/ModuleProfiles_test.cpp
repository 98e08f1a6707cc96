/*
 * Checks module profiles on an in-process bus. Each startup case adds a module node of one kind at
 * its default id and expects exactly one answer to a request. A second test schedules signal
 * lines, advances the virtual clock and compares the frames that go out, then sends frames to the
 * nodes and checks the text printed. m_Clock is declared before m_Bus, so it exists while the bus
 * is built and is destroyed after it.
 */
#include "CAN/MappingTestSupport.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"
#include "tools/canopen-node-sim/ModuleProfiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using canopensim::FindProfile;
using canopensim::InProcessBus;


class ModuleProfilesTest : public ::testing::Test {
protected:
    // The answers of the nodes to the frame.
    std::vector<CanMessage> Answers(const CanMessage& frame)
    {
        std::vector<CanMessage> answers;
        m_Bus.Send(frame);
        // Pump hands each frame the nodes sent to the callback.
        m_Bus.Pump([&](const CanMessage& answer) { answers.push_back(answer); });
        return answers;
    }

    coredata::test::VirtualClock m_Clock;
    InProcessBus m_Bus;
};

TEST_F(ModuleProfilesTest, ModuleNodesAnswerTheirStartupObjectsInTheirIndexOrder)
{
    struct Case {
        const char* kind;
        unsigned char node;
        CanMessage request;
        // Expected in data byte 4 of the answer.
        unsigned answerByte;
    } cases[] = {
        {"hub", 6, cantest::Frame(0x606, {0x40, 0x01, 0x20, 0}), 23},                // firmware, CiA 301 order
        {"20port", 9, cantest::Frame(0x609, {0x40, 0x20, 0x01, 0}), 23},             // high byte first
        {"10port", 15, cantest::Frame(0x60F, {0x40, 0x20, 0x00, 0}), 'A'},           // hardware revision
        {"direct", 13, cantest::Frame(0x60D, {0x40, 0x20, 0x14, 0}), 23},            // firmware in 0x2014
        {"rx27", 14, cantest::Frame(0x60E, {0x2F, 0x07, 0x20, 0, 0x04}), 0},         // configuration download
    };
    // The nodes pile up on one bus, each at its own id. The third argument, 23, comes back as the
    // answer byte in the firmware cases.
    for (const Case& c : cases) {
        const auto* profile = FindProfile(c.kind);
        ASSERT_TRUE(profile) << c.kind;
        EXPECT_EQ(profile->defaultNodeId, c.node);
        m_Bus.Nodes().AddModule(*profile, c.node, 23);
        const auto answers = Answers(c.request);
        ASSERT_EQ(answers.size(), 1u) << c.kind;
        // Answers come on 0x580 plus the node id; node 9 answers on 0x589.
        EXPECT_EQ(answers[0].m_Id, 0x580u + c.node);
        EXPECT_NE(answers[0].m_Data[0], 0x80) << c.kind << " aborted";
        EXPECT_EQ(answers[0].m_Data[4], c.answerByte) << c.kind;
    }
    // A profile is found by product number, by that number as text or by kind; an unknown kind
    // gives null.
    EXPECT_EQ(FindProfile(57203u), FindProfile("20port"));
    EXPECT_EQ(FindProfile("3324476"), FindProfile("hub"));
    EXPECT_EQ(FindProfile("joystick"), nullptr);
}

TEST_F(ModuleProfilesTest, ScriptedSignalsGoOutInTheirPdoAndReceivedPdosArePrinted)
{
    m_Bus.Nodes().AddModule(*FindProfile("hub"), 6, 20);
    m_Bus.Nodes().AddModule(*FindProfile("20port"), 9, 20);
    std::vector<std::string> printed;
    m_Bus.Nodes().SetPrinter([&](const std::string& text) { printed.push_back(text); });

    std::string error;
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("6.BatteryVoltage_V=12.03125", error)) << error;
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("100 6.SpeedoFeedbackCnts=4660", error)) << error;
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("9.IN6=1", error)) << error;
    // An unknown signal, a node that lacks the signal and a value that is no number are each
    // refused.
    for (const char* bad : {"6.Nothing=1", "7.BatteryVoltage_V=1", "6.BatteryVoltage_V=x"}) {
        EXPECT_FALSE(m_Bus.Nodes().ScheduleLine(bad, error)) << bad;
    }
    // Lets the line scheduled at 100 ms go out.
    m_Clock.Advance(100);
    std::vector<std::string> sent;
    m_Bus.Pump([&](const CanMessage& frame) {
        char text[64];
        std::snprintf(text, sizeof text, "%03X:%02X%02X%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(frame.m_Id),
                      frame.m_Data[0], frame.m_Data[1], frame.m_Data[2], frame.m_Data[3], frame.m_Data[4],
                      frame.m_Data[5], frame.m_Data[6], frame.m_Data[7]);
        // Frames with id 0x700 and up are left out of the comparison.
        if (frame.m_Id < 0x700)
            sent.push_back(text);
    });
    // The hub's frame goes out twice, the second time keeping its earlier bytes and adding 4660 =
    // 0x1234, low byte first as 34 12.
    EXPECT_EQ(sent, (std::vector<std::string>{"286:0000000000009001", "189:0000000000002000",
                                              "286:3412000000009001"}));

    // Each frame received by a node prints one line through the printer.
    m_Bus.Send(cantest::Frame(0x249, {0, 0, 0xFF, 0x01}));
    m_Bus.Send(cantest::Frame(0x206, {0x81, 0x02}));
    m_Bus.Pump([](const CanMessage&) {});
    ASSERT_EQ(printed.size(), 2u);
    // Bytes FF 01, low byte first, give 511, shown as 51.1 %.
    EXPECT_EQ(printed[0], "20port node 9 0x249: port17=0 (0.0 %) port18=511 (51.1 %) port19=0 (0.0 %) port20=0 (0.0 %)");
    EXPECT_EQ(printed[1].rfind("hub node 6 0x206: out1=1 out2=0", 0), 0u) << printed[1];
    EXPECT_NE(printed[1].find("out8=1 estopPower=0 keepOn=1"), std::string::npos) << printed[1];
}

} // namespace
