/*
 * Tests the Oxvel grip module on a bench where it is registered as instance 1 on node 10. Frames
 * go to its three PDOs at 0x18A, 0x28A and 0x38A, to the emergency identifier 0x08A and to the
 * heartbeat 0x70A. The tests check buttons, axis values, interlock and zone errors, and what
 * happens after an emergency, a reboot or a lost heartbeat. Each helper runs the bench for 100 ms
 * after its frame, so every frame is decoded before the next one arrives. After each start the
 * first sample is ignored, and the second must be neutral before the axes follow the grip.
 */
#include "modules/OxvelModule.h"
#include "NodeBench.h"

#include <gtest/gtest.h>
#include <syslog.h>

namespace {

using cantest::Frame;

class OxvelModuleTest : public moduletest::NodeBench {
protected:
    OxvelModuleTest()
    {
        Register(OxvelModule::PartNumber, 1, 10);
        m_Module = std::make_shared<OxvelModule>();
        m_Mapping = m_Module->GetMapping(m_Devices);
        Connect(m_Mapping);
    }
    // Members are destroyed in reverse order, so m_Mapping would go before m_Module; the reset
    // releases the module first.
    ~OxvelModuleTest() override { m_Module.reset(); }

    // Each receive PDO is decoded at most every 100 ms: every frame waits out the window.
    void Buttons(unsigned byte0)
    {
        Receive(Frame(0x18A, {byte0}));
        Run(100);
    }
    void Axes(unsigned x, unsigned y, unsigned z, unsigned leftCluster = 1000)
    {
        // Each 16-bit field is sent low byte first: X in bytes 0–1, Y in 2–3, the left cluster in
        // 4–5 and Z in 6–7.
        Receive(Frame(0x28A, {x & 0xFF, x >> 8, y & 0xFF, y >> 8, leftCluster & 0xFF, leftCluster >> 8, z & 0xFF, z >> 8}));
        Run(100);
    }
    void RightCluster(unsigned raw)
    {
        Receive(Frame(0x38A, {raw & 0xFF, raw >> 8}));
        Run(100);
    }
    // The first, ignored samples and the validating ones, all neutral.
    void StartNeutral()
    {
        for (int i = 0; i < 2; ++i) {
            Buttons(0);
            Axes(0, 0, 512);
        }
    }
    int Axis(const char* name) { return Local<int>(name); }

    std::shared_ptr<OxvelModule> m_Module;
    std::shared_ptr<CANOpenMapping> m_Mapping;
};

TEST_F(OxvelModuleTest, InterlockHeldAtStartIsRefusedUntilReleased)
{
    const struct {
        unsigned byte0;
        bool interlock;
        bool error;
    } steps[] = {
        {0x40, false, false}, // the first sample is ignored
        {0x40, false, true},  // held when validated
        {0x40, false, true},
        {0x00, false, false}, // released: the error clears
        {0x40, true, false},  // from now on the interlock follows the button
        {0x00, false, false},
        {0x40, true, false},
    };
    int step = 0;
    for (const auto& s : steps) {
        Buttons(s.byte0);
        EXPECT_EQ(Local<bool>("OxvelInterlock"), s.interlock) << "step " << step;
        EXPECT_EQ(Stored<bool>("OxvelInterlockError"), s.error) << "step " << step;
        ++step;
    }
}

TEST_F(OxvelModuleTest, AxesScaleWithTheZDeadBand)
{
    StartNeutral();
    // Z is (raw - 512) × 64 outside a dead band of 457..567: 568 gives 56 × 64 = 3584, 1023 gives
    // 32704 and 0 gives -32768. X is its signed 16-bit value × 32: 0xFFE0 is -32, which gives
    // -1024, and 5 gives 160.
    const struct {
        unsigned x, z;
        int xAxis, zAxis;
    } cases[] = {
        {0, 512, 0, 0},   {0, 567, 0, 0},       {0, 457, 0, 0},     {0, 568, 0, 3584},
        {0, 1023, 0, 32704}, {0, 0, 0, -32768}, {0, 456, 0, -3584}, {0xFFE0, 512, -1024, 0},
        {5, 512, 160, 0},
    };
    for (const auto& c : cases) {
        Axes(c.x, 0, c.z);
        EXPECT_EQ(Axis("OxvelXAxis"), c.xAxis) << c.x << " " << c.z;
        EXPECT_EQ(Axis("OxvelZAxis"), c.zAxis) << c.x << " " << c.z;
    }
}

TEST_F(OxvelModuleTest, AnAxisOffNeutralAtStartHoldsAllAxesAtZero)
{
    Axes(0, 0, 512); // ignored first sample
    Axes(5, 0, 512); // X validated off neutral, the others neutral
    // All axes are held at 0 while any one was off neutral at validation, even after later
    // movement.
    Axes(7, 3, 600);
    EXPECT_EQ(Axis("OxvelXAxis"), 0);
    EXPECT_EQ(Axis("OxvelYAxis"), 0);
    EXPECT_EQ(Axis("OxvelZAxis"), 0);
    // Z at 560 is inside the dead band, so this sample is neutral on every axis and releases the
    // hold; X then gives 4 × 32 = 128.
    Axes(0, 0, 560); // all neutral together
    Axes(4, 0, 512);
    EXPECT_EQ(Axis("OxvelXAxis"), 128);
}

TEST_F(OxvelModuleTest, ZoneErrorAfterThreeSecondsOfMovementWithoutTheInterlock)
{
    StartNeutral();
    Axes(10, 0, 512);
    // The move started with the 100 ms run inside Axes, so 2800 more makes 2900 ms, just under the
    // three seconds.
    Run(2800); // 2900 ms since the move
    EXPECT_FALSE(Stored<bool>("OxvelZoneError"));
    Run(100);
    EXPECT_TRUE(Stored<bool>("OxvelZoneError"));

    // The interlock's next sample clears it.
    Buttons(0x40);
    EXPECT_TRUE(Local<bool>("OxvelInterlock"));
    EXPECT_FALSE(Stored<bool>("OxvelZoneError"));

    // Released again and moving: a new period; back to neutral in time clears it.
    Buttons(0x00);
    Axes(10, 0, 512);
    Run(2000);
    Axes(0, 0, 512);
    // The move lasted 2100 ms before the return to neutral, and this stays clear for another 2000
    // ms after it.
    Run(2000);
    EXPECT_FALSE(Stored<bool>("OxvelZoneError"));
}

TEST_F(OxvelModuleTest, EmergencyAndBootLockTheAxesOut)
{
    StartNeutral();
    Axes(10, 0, 512);
    EXPECT_EQ(Axis("OxvelXAxis"), 320);
    // The emergency code is read low byte first: 00 10 gives 0x1000.
    Receive(Frame(0x08A, {0x00, 0x10}));
    EXPECT_EQ(Local<int>("EmergencyErrorCode"), 0x1000);
    EXPECT_TRUE(Stored<bool>("OxvelError"));
    EXPECT_EQ(Axis("OxvelXAxis"), 0);
    Axes(10, 0, 512);
    EXPECT_EQ(Axis("OxvelXAxis"), 0);

    // Operational clears the code and the error; the checks start anew.
    Receive(Frame(0x70A, {0x7F}));
    // A pre-operational heartbeat, then an operational one, clears the code and the error.
    Receive(Frame(0x70A, {0x05}));
    EXPECT_EQ(Local<int>("EmergencyErrorCode"), 0);
    EXPECT_FALSE(Stored<bool>("OxvelError"));
    // After the restart the first of these samples is ignored and the second validates X off
    // neutral, so all axes stay at 0 until the neutral sample.
    Axes(10, 0, 512); // validating samples, X off neutral: all held at 0
    Axes(10, 0, 512);
    EXPECT_EQ(Axis("OxvelXAxis"), 0);
    Axes(0, 0, 512);
    Axes(10, 0, 512);
    EXPECT_EQ(Axis("OxvelXAxis"), 320);
}

TEST_F(OxvelModuleTest, ClusterReadingsPressTheirButtons)
{
    Axes(0, 0, 512, 1000); // released first: the buttons start stuck
    RightCluster(1000);
    // Each case sends the same raw reading to both clusters, so the expected buttons come from
    // both readings together.
    const struct {
        unsigned raw;
        bool pb8, pb9, pb10, pb11, pb12, pb13;
    } cases[] = {
        {700, true, false, false, false, false, true},  {1000, false, false, false, false, false, false},
        {0, true, true, true, true, true, true},        {600, true, true, false, false, true, true},
        {1024, false, false, false, false, false, false}, {870, false, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        Axes(0, 0, 512, c.raw);
        RightCluster(c.raw);
        EXPECT_EQ(Local<bool>("Oxvel1_PB8"), c.pb8) << c.raw;
        EXPECT_EQ(Local<bool>("Oxvel1_PB9"), c.pb9) << c.raw;
        EXPECT_EQ(Local<bool>("Oxvel1_PB10"), c.pb10) << c.raw;
        EXPECT_EQ(Local<bool>("Oxvel1_PB11"), c.pb11) << c.raw;
        EXPECT_EQ(Local<bool>("Oxvel1_PB12"), c.pb12) << c.raw;
        EXPECT_EQ(Local<bool>("Oxvel1_PB13"), c.pb13) << c.raw;
    }

    // Out of range: one error line, the buttons as they were, no fatal error.
    m_Log.Clear();
    for (int i = 0; i < 3; ++i)
        RightCluster(1100);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"Range not found for value 1100"});
    // PB11 keeps its value from the 870 case while the readings are out of range.
    EXPECT_TRUE(Local<bool>("Oxvel1_PB11"));
    EXPECT_TRUE(TakeFatalErrors().empty());
    // A minute later it is reported again.
    Run(60000);
    // After 60 s the out-of-range value is logged again.
    RightCluster(1101);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"Range not found for value 1101"});
}

TEST_F(OxvelModuleTest, LostHeartbeatReleasesTheButtonsAndCentresTheAxes)
{
    AddNode("grip", 10, 1, 100010).Boot();
    Run(4000);
    ASSERT_TRUE(m_Devices->IsCommunicating(OxvelModule::PartNumber, 1));
    ASSERT_FALSE(Local<bool>("OxvelReboot")) << "configured and operational";
    StartNeutral();
    Buttons(0x00);
    Buttons(0x04);
    Axes(10, 20, 600);
    ASSERT_TRUE(Local<bool>("Oxvel1_PB3"));
    ASSERT_EQ(Axis("OxvelXAxis"), 320);

    // The node stops its heartbeat (0x1017 := 0).
    m_Bus.Send(Frame(0x60A, {0x2B, 0x17, 0x10, 0x00, 0x00, 0x00}));
    Run(2000);
    EXPECT_FALSE(m_Devices->IsCommunicating(OxvelModule::PartNumber, 1));
    EXPECT_FALSE(Local<bool>("Oxvel1_PB3"));
    // When the node is lost, the raw Z reading is set to its neutral 512, so Z also reads 0.
    EXPECT_EQ(Local<int>("OxvelZAxis_RawA2D"), 512);
    EXPECT_EQ(Axis("OxvelXAxis"), 0);
    EXPECT_EQ(Axis("OxvelYAxis"), 0);
    EXPECT_EQ(Axis("OxvelZAxis"), 0);
}

TEST_F(OxvelModuleTest, ConfiguresTheGripAndNamesItsButtons)
{
    AddNode("grip", 10, 7, 100010).Boot();
    Run(3000);
    auto& objects = m_Bus.Nodes().Node(10)->Objects();
    // In each PDO communication object, sub 5 is the event timer and sub 1 the identifier.
    EXPECT_EQ(objects.Number(0x1800, 5), 1000u);
    EXPECT_EQ(objects.Number(0x1805, 5), 1000u);
    EXPECT_EQ(objects.Number(0x1804, 1), 0x1CAu);
    EXPECT_EQ(objects.Number(0x1805, 1), 0x2CAu);
    EXPECT_EQ(objects.Number(0x6421, 4), 4u);
    EXPECT_EQ(objects.Number(0x6423, 0), 1u);
    EXPECT_EQ(objects.Number(0x6426, 2), 32u);
    // The serial number given to the node at AddNode is what the device manager records.
    EXPECT_EQ(m_Devices->GetDeviceByModuleNumber(OxvelModule::PartNumber, 1).SerialNumber, 100010u);
    EXPECT_EQ(Stored<std::string>("OxvelPushbuttons").rfind("PB1-Upper Zone,PB2-Lower Zone,", 0), 0u);
}

} // namespace
