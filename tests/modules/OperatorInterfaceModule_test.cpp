/*
 * Tests the operator interface module on a bench where it is registered as instance 1 on node 16,
 * by feeding it receive PDO frames and checking the key events it gives the bench's keyboard.
 * Encoder bytes become press-and-release strokes, counted from the change since the previous
 * frame. Key bits become presses and releases when they change. A boot-up heartbeat turns the next
 * frame into a new reference only, and the backlight level item is written to the node by SDO.
 */
#include "modules/OperatorInterfaceModule.h"
#include "NodeBench.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using cantest::Frame;
using moduletest::Strings;
using Keys = std::vector<std::pair<int, int>>;

// Builds the expected events for count full strokes, each a press (1) then a release (0), so
// Strokes(KEY_F10, 3) holds six pairs.
Keys Strokes(int key, int count)
{
    Keys keys;
    for (int i = 0; i < count; ++i) {
        keys.emplace_back(key, 1);
        keys.emplace_back(key, 0);
    }
    return keys;
}

class OperatorInterfaceTest : public moduletest::NodeBench {
protected:
    OperatorInterfaceTest()
    {
        // On node 16 the receive PDO is 0x180 + 16 = 0x190 and the heartbeat is 0x700 + 16 =
        // 0x710, the identifiers these tests send.
        Register(OperatorInterfaceModule::PartNumber, 1, 16);
        m_Mapping = m_Module.GetMapping(m_Devices);
        Connect(m_Mapping);
    }
    // The receive PDO with the payload.
    void Send(const std::array<unsigned, 8>& payload)
    {
        Receive(Frame(0x190, {payload[0], payload[1], payload[2], payload[3], payload[4], payload[5], payload[6],
                              payload[7]}));
    }

    OperatorInterfaceModule m_Module{m_Keyboard};
    std::shared_ptr<CANOpenMapping> m_Mapping;
};

// Within one frame the fields are decoded from the last byte to the first.
TEST_F(OperatorInterfaceTest, EncoderStepsAndKeyBitsBecomeKeyStrokes)
{
    // The steps depend on order, since each expectation comes from the previous frame. Encoder
    // bytes count modulo 256, so 3 to 250 reads as 9 down, and 250 to 4 is 10 up across the wrap.
    const struct {
        const char* what;
        std::array<unsigned, 8> payload;
        Keys keys;
    } steps[] = {
        {"first frame: reference only", {0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"encoder 1 up 3", {3, 0, 0, 0, 0, 0, 0, 0}, Strokes(KEY_F10, 3)},
        {"encoder 1 to 250: down 9", {250, 0, 0, 0, 0, 0, 0, 0}, Strokes(KEY_F9, 9)},
        {"250 to 4: up 10", {4, 0, 0, 0, 0, 0, 0, 0}, Strokes(KEY_F10, 10)},
        {"4 to 250: down 10", {250, 0, 0, 0, 0, 0, 0, 0}, Strokes(KEY_F9, 10)},
        {"encoder 2 up 100: at most 20", {250, 100, 0, 0, 0, 0, 0, 0}, Strokes(KEY_HOME, 20)},
        {"encoder 2 down 100", {250, 0, 0, 0, 0, 0, 0, 0}, Strokes(KEY_END, 20)},
        {"encoder 3 up 2", {250, 0, 2, 0, 0, 0, 0, 0}, Strokes(KEY_PAGEUP, 2)},
        {"encoder 3 down", {250, 0, 1, 0, 0, 0, 0, 0}, Strokes(KEY_PAGEDOWN, 1)},
        {"F1 pressed", {250, 0, 1, 0x80, 0, 0, 0, 0}, {{KEY_F1, 1}}},
        {"F1 still pressed", {250, 0, 1, 0x80, 0, 0, 0, 0}, {}},
        {"F1 released, F8 pressed", {250, 0, 1, 0x01, 0, 0, 0, 0}, {{KEY_F8, 1}, {KEY_F1, 0}}},
        {"F8 released", {250, 0, 1, 0, 0, 0, 0, 0}, {{KEY_F8, 0}}},
        {"unused bit of byte 4", {250, 0, 1, 0, 0x80, 0, 0, 0}, {}},
        {"ENTER", {250, 0, 1, 0, 0x04, 0, 0, 0}, {{KEY_ENTER, 1}}},
        {"arrows and F11, F12", {250, 0, 1, 0, 0x7B, 0, 0, 0},
         {{KEY_F12, 1}, {KEY_F11, 1}, {KEY_ENTER, 0}, {KEY_RIGHT, 1}, {KEY_LEFT, 1}, {KEY_DOWN, 1}, {KEY_UP, 1}}},
        {"all released", {250, 0, 1, 0, 0, 0, 0, 0},
         {{KEY_F12, 0}, {KEY_F11, 0}, {KEY_RIGHT, 0}, {KEY_LEFT, 0}, {KEY_DOWN, 0}, {KEY_UP, 0}}},
        {"bytes 5 to 7", {250, 0, 1, 0, 0, 0xFF, 0xFF, 0xFF}, {}},
    };
    for (const auto& step : steps) {
        Send(step.payload);
        EXPECT_EQ(TakeKeys(), step.keys) << step.what;
    }
    // Frames of other nodes are not this node's.
    Receive(Frame(0x191, {9, 9, 9, 0xFF, 0xFF}));
    // This frame has node 16's id but is not the 0x190 PDO, so it adds no keys.
    Receive(Frame(0x290, {9, 9, 9, 0xFF, 0xFF}));
    EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(OperatorInterfaceTest, ABootingNodeResetsTheEncoderReferences)
{
    Send({10, 20, 30, 0, 0, 0, 0, 0});
    Send({11, 21, 31, 0, 0, 0, 0, 0});
    // Both frames move all three encoders by one, so the total is three strokes of two events
    // each.
    EXPECT_EQ(TakeKeys().size(), 6u);

    Receive(Frame(0x710, {0x00})); // boot-up: "OperatorReboot" true
    EXPECT_TRUE(Local<bool>("OperatorReboot"));
    Send({100, 0, 200, 0, 0, 0, 0, 0});
    // Right after the boot-up, counts far from 11, 21, 31 only replace the references.
    EXPECT_TRUE(TakeKeys().empty()) << "the restarted node's counts are only references";
    Send({101, 0, 200, 0, 0, 0, 0, 0});
    EXPECT_EQ(TakeKeys(), Strokes(KEY_F10, 1));

    // Operational changes nothing.
    Receive(Frame(0x710, {0x05}));
    EXPECT_FALSE(Local<bool>("OperatorReboot"));
    Send({103, 0, 200, 0, 0, 0, 0, 0});
    // Encoder 1 going from 101 to 103 gives two strokes, so the operational heartbeat kept the
    // references.
    EXPECT_EQ(TakeKeys(), Strokes(KEY_F10, 2));
}

// Node 16's SDO requests go to 0x600 + 16 = 0x610.
TEST_F(OperatorInterfaceTest, BacklightLevelGoesToObject2006AsAPercentage)
{
    AddNode("oi", 16, 3, 100016).Boot();
    Run(2000);
    EXPECT_TRUE(Stored<bool>("CANOpenOperatorInterfacePresent"));
    // Drains the start-up traffic so that each case sees only its own request.
    TakeSent(0x610);

    const struct {
        int level;
        const char* sent;
    } cases[] = {{0, "00"}, {4, "12"}, {10, "64"}, {11, "64"}, {-3, "00"}, {1, "05"}};
    for (const auto& c : cases) {
        Store<int>("BacklightLevel", c.level);
        Run(300);
        EXPECT_EQ(TakeSent(0x610), Strings{std::string("610: 2F 06 20 00 ") + c.sent + " 00 00 00"}) << c.level;
    }
    EXPECT_EQ(m_Bus.Nodes().Node(16)->Objects().Number(0x2006, 0), 5u);
}

} // namespace
