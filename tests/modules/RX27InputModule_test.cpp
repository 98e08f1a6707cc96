/*
 * Drives an RX27InputModule on the simulated node bench. One test checks the configuration objects
 * the module leaves on node 14 and the first request it sends after start-up. The other feeds
 * receive frames through Receive and reads the resulting local items for digital hysteresis,
 * inversion, analog scaling and the diagnostic input-type items.
 */
#include "ModuleNodeBench.h"

#include "modules/RX27InputModule.h"

#include <gtest/gtest.h>

namespace {

using moduletest::ModuleNodeTest;

const unsigned RX27 = 3302659;

class RX27InputModuleTest : public ModuleNodeTest {};

TEST_F(RX27InputModuleTest, ConfigurationBitsFollowTheInputKinds)
{
    Register(RX27, 1, 14, 0);
    RX27InputModule module(1);
    module.SetVoltageInput(1);
    module.SetInvertedStateInput(1);
    module.SetFeedbackInput(2);
    module.SetCurrentInput(3);
    Start(module);
    auto& node = AddNode(RX27, 14, 20);
    Run(3000);
    EXPECT_EQ(node.Objects().Number(0x2006, 0), 0x03u);
    EXPECT_EQ(node.Objects().Number(0x2007, 0), 0x04u);
    EXPECT_EQ(node.Objects().Number(0x2008, 0), 0x02u);
    const auto requests = Requests(14);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "2B 17 10 00 F4 01 00 00") << "CiA 301 order";
}

TEST_F(RX27InputModuleTest, DigitalInputsHaveAHysteresisAndAnalogInputsAScale)
{
    Register(RX27, 1, 14);
    RX27InputModule module(1);
    module.SetStateInput(1);
    module.SetInvertedStateInput(2);
    module.SetVoltageInput(3);
    module.SetCurrentInput(4);
    module.SetFeedbackInput(5);
    Start(module);
    struct Case {
        unsigned raw;
        bool state;
        bool inverted;
    } cases[] = {{45000, true, false}, {35000, true, false}, {30000, false, true}, {35000, false, true},
                 {40000, true, false}};
    // Each case is one frame with the raw value low byte first in bytes 0–1 and 2–3, for inputs 1
    // and 2. 35000 repeats the previous state: true after 45000, false after 30000. So 35000 lies
    // inside the hysteresis band, and inverted input 2 always shows the opposite state.
    for (const Case& c : cases) {
        Receive(0x28E, {c.raw & 0xFF, c.raw >> 8, c.raw & 0xFF, c.raw >> 8, 0xFF, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(Local<bool>("RX271_IN1"), c.state) << c.raw;
        EXPECT_EQ(Local<bool>("RX271_IN2"), c.inverted) << c.raw;
    }
    // Bytes 4–7 are 0xFF, so inputs 3 and 4 both read 0xFFFF; the different results come from the
    // voltage and current scales.
    EXPECT_NEAR(Local<double>("RX271_AN3"), 5.0277, 1e-4);
    EXPECT_NEAR(Local<double>("RX271_AN4"), 32.3, 1e-3);

    Receive(0x18E, {0x10, 0x27, 0x10, 0x27, 0x10, 0x27, 0x10, 0x27});
    EXPECT_EQ(Local<CoreData::Timestamped<int>>("RX271_FB1").value, 0) << "no feedback input";
    EXPECT_EQ(module.GetInputKind(5), RX27InputKind_Feedback) << "kept but unused";

    Set("EnableDiagnostics", true);
    EXPECT_EQ(Get<int>("RX271_InputType1"), RX27InputKind_State);
    EXPECT_EQ(Get<int>("RX271_InputType4"), RX27InputKind_Current);
}

} // namespace
