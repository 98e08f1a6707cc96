/*
 * Tests JoystickModule for its two kinds, TZLR and Varkstell, against a simulated CANopen bus. The
 * fixture first builds the module with axis masks and momentary switches and connects its mapping.
 * It then boots a simulated node, which walks the module's SDO configuration. Build must come
 * before StartNode, because StartNode, Requests and Node read the Rig that Build stores. The tests
 * compare the SDO requests, the items decoded from receive PDOs, the transmit PDO frames and SDO
 * writes, heartbeat loss, diagnostics, and the wait-then-reset done at shutdown.
 */
#include "app/ShutdownObserver.h"
#include "modules/JoystickModule.h"
#include "NodeBench.h"

#include <gtest/gtest.h>
#include <syslog.h>

namespace {

using cantest::Frame;
using moduletest::Strings;

// The part numbers come from the module class, so the tests follow whatever values it defines.
constexpr int TZLR = JoystickModule::TZLRPartNumber;
constexpr int Varkstell = JoystickModule::VarkstellPartNumber;

// One bench setup: the part and module number, the CAN node id, the two axis masks and the
// firmware version the simulated node reports.
struct Rig {
    int part;
    int module;
    unsigned node;
    std::uint8_t primary;
    std::uint8_t secondary;
    std::uint32_t firmware;
};

class JoystickModuleTest : public moduletest::NodeBench {
protected:
    // The module with its masks, registered at its node id, its mapping built.
    void Build(const Rig& setup, std::initializer_list<int> momentary = {})
    {
        // The setup is kept for StartNode, Requests and Node, which all read it later.
        m_Rig = setup;
        Register(static_cast<unsigned>(setup.part), static_cast<unsigned>(setup.module), setup.node);
        m_Module = std::make_shared<JoystickModule>(setup.part, setup.module);
        m_Module->SetPrimaryAxisMask(setup.primary);
        m_Module->SetSecondaryAxisMask(setup.secondary);
        for (int number : momentary)
            m_Module->SetSwitchMomentary(number);
        // The shutdown observer is given before the mapping is built. The shutdown test depends on
        // this module taking part in the shutdown phases.
        m_Module->SetShutdownObserver(&m_Shutdown);
        m_Mapping = m_Module->GetMapping(m_Devices);
        // Connect puts the mapping on the bench bus, so frames passed to Receive reach the module
        // even when no node is started.
        Connect(m_Mapping);
    }
    // Its node on the bus, booted; the configuration runs through.
    void StartNode(int lateMilliseconds = 0)
    {
        // The simulated node kind follows the part. Its serial number, 5000 plus the node id, is
        // checked against the device table in the configuration test.
        auto& node = AddNode(m_Rig.part == Varkstell ? "varkstell" : "tzlr", static_cast<unsigned char>(m_Rig.node),
                             m_Rig.firmware, 5000 + m_Rig.node);
        node.Faults().lateMilliseconds = lateMilliseconds;
        node.Boot();
        // m_Node stays null until StartNode runs, so only tests that start the node may read it.
        m_Node = &node;
    }
    // "D 200A.0" (download) or "U 2018.0" (upload) for each SDO request of the node.
    Strings Requests()
    {
        Strings requests;
        // TakeSent removes the frames it returns, so each call sees only the requests made since
        // the last one.
        for (const std::string& text : TakeSent(0x600 + m_Rig.node)) {
            // Removing the "60B: " prefix leaves the data bytes. The index is then taken from
            // bytes 1 and 2 in the order they are sent: "2F 20 11 00 ..." becomes "D 2011.00".
            const std::string bytes = text.substr(5);
            // Command byte 0x40 is the SDO upload request; any other command is listed as a
            // download.
            const bool upload = bytes.compare(0, 2, "40") == 0;
            requests.push_back(std::string(upload ? "U " : "D ") + bytes.substr(3, 2) + bytes.substr(6, 2) + "." +
                               bytes.substr(9, 2));
        }
        return requests;
    }
    // The last frame sent with the identifier, if any.
    std::string LastSent(std::uint32_t id)
    {
        const Strings frames = TakeSent(id);
        // The empty string stands for "nothing sent", which the joystick 5 cases expect for their
        // second-axis-only setup.
        return frames.empty() ? "" : frames.back();
    }
    unsigned Node() const { return m_Rig.node; }

    ShutdownObserver m_Shutdown;
    Rig m_Rig{};
    std::shared_ptr<JoystickModule> m_Module;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    canopensim::SimulatedNode* m_Node = nullptr;
};

struct ConfigurationCase {
    const char* name;
    Rig setup;
    // Only the requests that depend on kind, masks and firmware go here; the common start and the
    // final heartbeat read are added in the test.
    Strings rest; // after the requests every configuration starts with
};
// Names the case in gtest output instead of printing its bytes.
void PrintTo(const ConfigurationCase& c, std::ostream* os) { *os << c.name; }

class JoystickConfigurationTest : public JoystickModuleTest, public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(JoystickConfigurationTest, ListByKindMasksAndFirmwareVersion)
{
    const ConfigurationCase& c = GetParam();
    Build(c.setup);
    StartNode();
    Run(4000);
    // The common start of every configuration: the heartbeat time 0x1017 first, then the
    // thresholds, the limits and the two masks.
    Strings expected = {"D 1017.00", "D 200A.00", "D 200B.00", "D 2010.00", "D 2016.01",
                        "D 2016.02", "D 200C.00", "D 200D.00"};
    expected.insert(expected.end(), c.rest.begin(), c.rest.end());
    expected.push_back("U 1017.00"); // the heartbeat time read back once operational
    EXPECT_EQ(Requests(), expected);
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete());

    const bool varkstell = c.setup.part == Varkstell;
    auto& objects = m_Bus.Nodes().Node(static_cast<unsigned char>(Node()))->Objects();
    // 230 and 135 match GetFirstThreshold and GetSecondThreshold, and the limits in 0x2016 match
    // GetADUpperLimit and GetADLowerLimit for each kind in ModuleFields.
    EXPECT_EQ(objects.Number(0x200A, 0), 230u);
    EXPECT_EQ(objects.Number(0x200B, 0), 135u);
    EXPECT_EQ(objects.Number(0x2010, 0), 25u);
    EXPECT_EQ(objects.Number(0x2016, 1), varkstell ? 3892u : 3788u);
    EXPECT_EQ(objects.Number(0x2016, 2), varkstell ? 205u : 307u);
    EXPECT_EQ(objects.Number(0x200C, 0), c.setup.primary);
    EXPECT_EQ(objects.Number(0x200D, 0), c.setup.secondary);
    EXPECT_EQ(m_Devices->GetDeviceByModuleNumber(c.setup.part, 1).SerialNumber, 5000 + Node());
    EXPECT_EQ(Local<std::string>(m_Module->KindName() + "1_HardwareRevision"), "B");
    // 5 is the CANopen NMT state operational, so the node was started only after its configuration
    // ran through.
    EXPECT_EQ(m_Node->State(), 5) << "started once configured";
}

// The per-joystick objects follow the masks. For TZLR, 0x201B gets one subindex per joystick in
// primary OR secondary: 0x11 | 0x04 = 0x15 gives joysticks 1, 3 and 5. For Varkstell, 0x2012 gets
// one subindex per joystick in the primary mask only, so secondary 0x02 alone writes none.
// Firmware 24 drops 0x2027, 0x2021, 0x2020, 0x2025, 0x2026 and 0x2028 compared with 50, and
// firmware 18 also drops 0x201B.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JoystickConfigurationTest,
    ::testing::Values(
        ConfigurationCase{"TZLR_Firmware50",
                          {TZLR, 1, 11, 0x01, 0x01, 50},
                          {"D 200E.00", "D 2011.00", "U 1018.04", "U 2018.00", "U 2017.00", "U 2027.00", "U 2021.00",
                           "D 2020.00", "D 201B.01", "D 2025.00", "D 200F.00", "U 2026.00", "D 2028.00"}},
        ConfigurationCase{"TZLR_Firmware24",
                          {TZLR, 1, 11, 0x01, 0x01, 24},
                          {"D 200E.00", "D 2011.00", "U 1018.04", "U 2018.00", "U 2017.00", "D 201B.01", "D 200F.00"}},
        ConfigurationCase{"TZLR_Firmware18",
                          {TZLR, 1, 11, 0x01, 0x01, 18},
                          {"D 200E.00", "D 2011.00", "U 1018.04", "U 2018.00", "U 2017.00", "D 200F.00"}},
        ConfigurationCase{"TZLR_Joysticks1And3And5",
                          {TZLR, 1, 11, 0x11, 0x04, 50},
                          {"D 200E.00", "D 2011.00", "U 1018.04", "U 2018.00", "U 2017.00", "U 2027.00", "U 2021.00",
                           "D 2020.00", "D 201B.01", "D 201B.03", "D 201B.05", "D 2025.00", "D 200F.00", "U 2026.00",
                           "D 2028.00"}},
        ConfigurationCase{"TZLR_Joystick5SecondAxisOnly",
                          {TZLR, 1, 11, 0x00, 0x10, 50},
                          {"D 200E.00", "D 2011.00", "U 1018.04", "U 2018.00", "U 2017.00", "U 2027.00", "U 2021.00",
                           "D 2020.00", "D 201B.05", "D 2025.00", "D 200F.00", "U 2026.00", "D 2028.00"}},
        ConfigurationCase{"Varkstell_Joystick1Dual",
                          {Varkstell, 1, 19, 0x01, 0x01, 50},
                          {"D 2011.00", "D 2012.01", "D 2013.00", "D 2014.00", "D 2022.00", "U 1018.04", "U 2018.00",
                           "U 2017.00", "U 2027.00", "U 2021.00", "D 200F.00", "U 2026.00", "D 2028.00"}},
        ConfigurationCase{"Varkstell_Joystick2FirstAxis",
                          {Varkstell, 1, 19, 0x02, 0x00, 50},
                          {"D 2011.00", "D 2012.02", "D 2013.00", "D 2014.00", "D 2022.00", "U 1018.04",
                           "U 2018.00", "U 2017.00", "U 2027.00", "U 2021.00", "D 200F.00", "U 2026.00", "D 2028.00"}},
        ConfigurationCase{"Varkstell_Joystick2SecondAxisOnly",
                          {Varkstell, 1, 19, 0x00, 0x02, 50},
                          {"D 2011.00", "D 2013.00", "D 2014.00", "D 2022.00", "U 1018.04", "U 2018.00", "U 2017.00",
                           "U 2027.00", "U 2021.00", "D 200F.00", "U 2026.00", "D 2028.00"}}),
    [](const ::testing::TestParamInfo<ConfigurationCase>& info) { return std::string(info.param.name); });

TEST_F(JoystickModuleTest, OneBitObjectsTravelInTheTopBitOfTheirByte)
{
    Build({TZLR, 1, 11, 0x01, 0x00, 50});
    StartNode();
    Run(4000);
    Strings oneBit;
    // The frame text "60B: 2F 20 11 ..." has the command byte at offset 5 and the index bytes at
    // offsets 8 to 12. 2F is a one-byte download.
    for (const std::string& frame : TakeSent(0x60B))
        if (frame.compare(5, 2, "2F") == 0 && (frame.compare(8, 5, "20 11") == 0 || frame.compare(8, 5, "20 25") == 0))
            oneBit.push_back(frame);
    // Both one-bit objects carry 0x80, so the set bit travels as bit 7 of the data byte.
    EXPECT_EQ(oneBit, (Strings{"60B: 2F 20 11 00 80 00 00 00", "60B: 2F 20 25 00 80 00 00 00"}));
}

TEST_F(JoystickModuleTest, TZLRDualJoystickOneWithMomentarySwitchTwo)
{
    // Switch 2 is momentary; the other four switches are not.
    Build({TZLR, 1, 11, 0x01, 0x01, 50}, {2});
    StartNode();
    Run(4000);

    // Every button, every switch contact held in the first frame: the momentary switch
    // counts only after a release.
    Receive(Frame(0x18B, {0xF8, 0xFF, 0x03, 0x00, 0x34, 0x12, 16, 2}));
    // All five buttons decode, even though the masks name joystick 1 only.
    for (const char* button : {"TZLR1_JS1_PB", "TZLR1_JS2_PB", "TZLR1_JS3_PB", "TZLR1_JS4_PB", "TZLR1_JS5_PB"})
        EXPECT_TRUE(Local<bool>(button)) << button;
    for (int number = 1; number <= 5; ++number) {
        const std::string name = "TZLR1_SW" + std::to_string(number);
        // Switch 2 is held from the first frame on, so it reads false and is flagged stuck. The
        // latching switches read both contacts true.
        EXPECT_EQ(Local<bool>(name + "A"), number != 2) << name;
        EXPECT_EQ(Local<bool>(name + "B"), number != 2) << name;
    }
    EXPECT_TRUE(Stored<bool>("XML_TZLR1_SW2_FWStuck"));
    EXPECT_EQ(Local<int>("TZLR1_JS1_2"), 0x1234);
    // Bytes 4 and 5 (0x34, 0x12) give axis 2 as 0x1234. Bytes 6 and 7 give axis 1 as 2 * 256 + 16
    // = 528.
    EXPECT_EQ(Local<int>("TZLR1_JS1_1"), 528) << "bytes 16, 2: low byte first";

    // Joysticks 2 to 5 have no fields.
    Receive(Frame(0x28B, {1, 2, 3, 4, 5, 6, 7, 8}));
    // With masks 0x01, joysticks 2 to 5 are not configured, so these frames leave their axes at 0.
    Receive(Frame(0x38B, {1, 2, 3, 4, 5, 6, 7, 8}));
    for (const char* axis : {"TZLR1_JS2_1", "TZLR1_JS2_2", "TZLR1_JS3_1", "TZLR1_JS3_2", "TZLR1_JS4_1", "TZLR1_JS4_2",
                             "TZLR1_JS5_1", "TZLR1_JS5_2"})
        EXPECT_EQ(Local<int>(axis), 0) << axis;

    // Error bits of the first axis and transmission errors.
    Receive(Frame(0x48B, {0x1F, 0x0F, 0x1F, 0x0F, 0x1F, 0x0F, 0xAB, 0xFF}));
    EXPECT_TRUE(Local<bool>("TZLR1JS1IntegrityErr1"));
    EXPECT_TRUE(Local<bool>("TZLR1JS1LoRangeErr2"));
    // Joystick 2 is not configured, so its error flags stay false although the frame sets bits in
    // every byte.
    EXPECT_FALSE(Local<bool>("TZLR1JS2HiRangeErr1"));
    // Byte 6 of 0x48B is the transmission error byte.
    EXPECT_EQ(Local<unsigned char>("TZLR1TransErr"), 0xAB);
    Receive(Frame(0x1CB, {0x1F, 0x0F, 0x1F, 0x1F}));
    EXPECT_TRUE(Local<bool>("TZLR1JS1OffCenterErr2"));
    EXPECT_TRUE(Local<bool>("TZLR1PB1Err"));
    EXPECT_FALSE(Local<bool>("TZLR1PB2Err"));
    EXPECT_TRUE(Local<bool>("TZLR1JS1NormErr"));
    // The raw readings are read low byte first: bytes 0 and 1 give 0x0201, and bytes 6 and 7 give
    // 0x0807.
    Receive(Frame(0x2CB, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    EXPECT_EQ(Local<int>("TZLR1_RawA2D_1_Noninverted"), 0x0201);
    EXPECT_EQ(Local<int>("TZLR1_RawA2D_2_Inverted"), 0x0807);

    // Transmit PDO 1 follows joystick 1's error byte; joystick 2 has none.
    SetLocal<unsigned char>("TZLR1JS1ActiveErr", 7);
    SetLocal<unsigned char>("TZLR1JS2ActiveErr", 5);
    SetLocal<unsigned char>("TZLR1SystemActiveErr", 3);
    Run(1100); // changes after the first of a tick go out with the next periodic frame
    // Byte 0 carries joystick 1's error byte 7 and byte 5 the system error 3. Joystick 2's value 5
    // appears nowhere.
    EXPECT_EQ(LastSent(0x20B), "20B: 07 00 00 00 00 03 00 00");
    SetLocal<unsigned char>("TZLR1_JS1_ActivePercent", 40);
    SetLocal<bool>("TZLR1WinkingHoistJS", true);
    SetLocal<bool>("TZLR1_JS1DisableLED", true);
    Store<bool>("JoystickNormalizationModeActive", true);
    Store<int>("BacklightLevel", 0);
    Run(1100);
    // The 40 % goes out as 0x28 in byte 0. Byte 5 follows BacklightLevel: 0 gives 0x05 here, and
    // 12 gives 0x64 below.
    EXPECT_EQ(LastSent(0x30B), "30B: 28 00 00 00 00 05 03 01");
    Store<int>("BacklightLevel", 12);
    // This check runs without Run, so the backlight change was sent as soon as it was stored.
    EXPECT_EQ(LastSent(0x30B), "30B: 28 00 00 00 00 64 03 01");
}

TEST_F(JoystickModuleTest, AFrameWithoutDataMovesNoAxis)
{
    Build({TZLR, 1, 11, 0x01, 0x01, 50});
    // The node is never started; frames still decode through the connected mapping.
    Receive(Frame(0x18B, {0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 16, 2}));
    CanMessage empty = Frame(0x18B, {0xF8, 0xFF, 0x03, 0x00, 0x99, 0x09, 0x77, 0x07});
    // The data bytes stay filled but the length is 0, so any decoding of them would show up in the
    // checks below.
    empty.m_Length = 0;
    Receive(empty);
    // The axes and the button keep the values of the full frame before.
    EXPECT_EQ(Local<int>("TZLR1_JS1_2"), 0x1234);
    EXPECT_EQ(Local<int>("TZLR1_JS1_1"), 528);
    EXPECT_FALSE(Local<bool>("TZLR1_JS1_PB"));
    EXPECT_EQ(m_Log.Texts(LOG_WARNING),
              Strings{"Frame 0x18b of CAN Node ID 11 (part 57268) carries 0 of the 8 data bytes read from it: not decoded"});
}

TEST_F(JoystickModuleTest, VarkstellHasNoTransmitPdosAndItsOwnButtons)
{
    Build({Varkstell, 1, 19, 0x01, 0x00, 50});
    StartNode();
    Run(4000);
    Store<int>("BacklightLevel", 7);
    SetLocal<unsigned char>("Varkstell1JS1ActiveErr", 1);
    Run(2000);
    // Node 19 is 0x13. Varkstell sends nothing on 0x213 or 0x313; its values go to the node by SDO
    // instead.
    EXPECT_TRUE(TakeSent(0x213).empty());
    EXPECT_TRUE(TakeSent(0x313).empty());
    auto& objects = m_Bus.Nodes().Node(19)->Objects();
    // BacklightLevel 7 is written to 0x2014 as 42.
    EXPECT_EQ(objects.Number(0x2014, 0), 42u) << "backlight level 7";
    EXPECT_EQ(objects.Number(0x2012, 1), 1u) << "joystick 1's error byte written again on its change";

    // 0xDF sets every bit of byte 0 except bit 5.
    Receive(Frame(0x193, {0xDF, 0x00}));
    for (const char* button : {"Varkstell1_PB1", "Varkstell1_PB2", "Varkstell1_PB3", "Varkstell1_PB6", "Varkstell1_JS1_TR"})
        EXPECT_TRUE(Local<bool>(button)) << button;
    Receive(Frame(0x493, {0, 0, 0, 0, 0, 0, 0xAB, 0}));
    // Byte 6 of 0x493 is not decoded for Varkstell, so 0xAB there leaves the transmission error at
    // 0.
    EXPECT_EQ(Local<unsigned char>("Varkstell1TransErr"), 0) << "byte 6 is null";
    // 0x81 in byte 2 sets bits 0 and 7, which decode as PB1Err and PB8Err; PB4Err stays false.
    Receive(Frame(0x1D3, {0, 0, 0x81, 0}));
    EXPECT_TRUE(Local<bool>("Varkstell1PB8Err"));
    EXPECT_TRUE(Local<bool>("Varkstell1PB1Err"));
    EXPECT_FALSE(Local<bool>("Varkstell1PB4Err"));
}

// Joystick 5's error, percentage and button fields exist with its first axis only.
struct JoystickFiveCase {
    // The expected frames are empty strings when nothing is sent. errorBits says whether PB5Err
    // and NormErr decode at all.
    std::uint8_t primary, secondary;
    int firstAxis, secondAxis;
    const char* tpdo1; // "" for none
    const char* tpdo2;
    bool errorBits;
};
void PrintTo(const JoystickFiveCase& c, std::ostream* os) { *os << (c.primary ? "FirstAxis" : "SecondAxisOnly"); }

class JoystickFiveTest : public JoystickModuleTest, public ::testing::WithParamInterface<JoystickFiveCase> {};

TEST_P(JoystickFiveTest, FieldsFollowItsFirstAxis)
{
    const JoystickFiveCase& c = GetParam();
    Build({TZLR, 1, 11, c.primary, c.secondary, 50});
    // Either mask with only bit 4 set yields a single id, for joystick 5.
    ASSERT_EQ(m_Module->GetJoystickIds().size(), 1u);
    EXPECT_EQ(m_Module->GetJoystickIds().front().joystickNumber, 5);
    // Bytes 4 to 7 of 0x38B are joystick 5's axes, low byte first: 0x2211 and 0x4433. An axis left
    // out of the masks stays 0.
    Receive(Frame(0x38B, {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Local<int>("TZLR1_JS5_1"), c.firstAxis);
    EXPECT_EQ(Local<int>("TZLR1_JS5_2"), c.secondAxis);
    // These calls discard frames sent earlier, so LastSent sees only what follows the two changes.
    TakeSent(0x20B);
    TakeSent(0x30B);
    SetLocal<unsigned char>("TZLR1JS5ActiveErr", 9);
    SetLocal<unsigned char>("TZLR1_JS5_ActivePercent", 50);
    Run(100);
    EXPECT_EQ(LastSent(0x20B), c.tpdo1);
    // With the first axis, byte 4 of 0x20B carries error 9 and byte 4 of 0x30B carries 50 as 0x32.
    // With the second axis only, neither frame is sent.
    EXPECT_EQ(LastSent(0x30B), c.tpdo2);
    // Bit 4 of bytes 2 and 3 belongs to joystick 5. It decodes only when joystick 5's first axis
    // is configured.
    Receive(Frame(0x1CB, {0, 0, 0x10, 0x10}));
    EXPECT_EQ(Local<bool>("TZLR1PB5Err"), c.errorBits);
    EXPECT_EQ(Local<bool>("TZLR1JS5NormErr"), c.errorBits);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, JoystickFiveTest,
    ::testing::Values(
        JoystickFiveCase{0x10, 0x00, 0x2211, 0, "20B: 00 00 00 00 09 00 00 00", "30B: 00 00 00 00 32 0D 00 00", true},
        JoystickFiveCase{0x00, 0x10, 0, 0x4433, "", "", false}),
    [](const ::testing::TestParamInfo<JoystickFiveCase>& info) {
        return std::string(info.param.primary ? "FirstAxis" : "SecondAxisOnly");
    });

// A change goes out at once (later ones of the same tick wait for the node to communicate).
TEST_F(JoystickModuleTest, OnlyModuleOneSendsTheSystemError)
{
    // Module 2 on node 60 runs before module 1 on node 59, whose 0x200 + 59 = 0x23B is the
    // identifier expected. Each Build replaces the module and its mapping.
    for (int module : {2, 1}) {
        Build({TZLR, module, static_cast<unsigned>(58 + module), 0x01, 0x00, 50});
        const std::string prefix = "TZLR" + std::to_string(module);
        const std::uint32_t tpdo1 = 0x200 + Node();
        SetLocal<unsigned char>(prefix + "SystemActiveErr", 4);
        // Only module 1 sends the frame, with the system error 4 in byte 5.
        EXPECT_EQ(TakeSent(tpdo1), module == 1 ? Strings{"23B: 00 00 00 00 00 04 00 00"} : Strings{}) << module;
    }
}

TEST_F(JoystickModuleTest, LostHeartbeatZeroesTheFirstThreeReceivePdosOnly)
{
    // Masks 0x1F configure all five joysticks, so every axis below has a field.
    Build({TZLR, 1, 11, 0x1F, 0x1F, 50});
    StartNode();
    Run(4000);
    ASSERT_TRUE(m_Devices->IsCommunicating(TZLR, 1));
    Receive(Frame(0x18B, {0x00, 0x00, 0x00, 0x00, 1, 1, 2, 2}));
    // The first frame has everything released; the second presses joystick 1's button and contact
    // A of switch 1.
    Receive(Frame(0x18B, {0x08, 0x01, 0x00, 0x00, 1, 1, 2, 2}));
    Receive(Frame(0x28B, {3, 3, 4, 4, 5, 5, 6, 6}));
    Receive(Frame(0x38B, {7, 7, 8, 8, 9, 9, 10, 10}));
    Receive(Frame(0x48B, {0x01, 0, 0, 0, 0, 0, 0x22, 0}));
    Receive(Frame(0x1CB, {0x01, 0, 0, 0}));
    Receive(Frame(0x2CB, {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(Local<bool>("TZLR1_JS1_PB"));
    ASSERT_TRUE(Local<bool>("TZLR1_SW1A"));
    ASSERT_FALSE(Local<bool>("FloatCancel"));

    // The node's heartbeat stops (0x1017 := 0).
    m_Bus.Send(Frame(0x60B, {0x2B, 0x10, 0x17, 0x00, 0x00, 0x00}));
    // After 2 s without a heartbeat the device no longer communicates, and the module sets
    // FloatCancel.
    Run(2000);
    EXPECT_FALSE(m_Devices->IsCommunicating(TZLR, 1));
    EXPECT_TRUE(Local<bool>("FloatCancel"));
    EXPECT_FALSE(Local<bool>("TZLR1_JS1_PB"));
    EXPECT_FALSE(Local<bool>("TZLR1_SW1A"));
    // The buttons, switches and axes of 0x18B, 0x28B and 0x38B are zeroed.
    for (const char* axis : {"TZLR1_JS1_1", "TZLR1_JS1_2", "TZLR1_JS2_1", "TZLR1_JS3_2", "TZLR1_JS4_1", "TZLR1_JS5_2"})
        EXPECT_EQ(Local<int>(axis), 0) << axis;
    // The error and raw frames 0x48B, 0x1CB and 0x2CB keep their last values.
    EXPECT_TRUE(Local<bool>("TZLR1JS1IntegrityErr1"));
    EXPECT_EQ(Local<unsigned char>("TZLR1TransErr"), 0x22);
    EXPECT_TRUE(Local<bool>("TZLR1JS1OffCenterErr1"));
    EXPECT_EQ(Local<int>("TZLR1_RawA2D_1_Noninverted"), 0x0201);
}

TEST_F(JoystickModuleTest, DiagnosticsMirrorTheItemsAndSelectTheCalibratedJoystick)
{
    Build({TZLR, 1, 11, 0x01, 0x00, 50});
    StartNode();
    Run(4000);
    // EnableDiagnostics is turned off and then on, so the check runs on a change to true.
    Store<bool>("EnableDiagnostics", false);
    Store<bool>("EnableDiagnostics", true);
    Store<bool>("MonitorTZLR1", true);
    SetLocal<bool>("TZLR1_JS1_PB", true);
    // Once monitoring is on, local items are mirrored into stored items, including the hardware
    // revision read at configuration.
    EXPECT_TRUE(Stored<bool>("TZLR1_JS1_PB"));
    EXPECT_EQ(Stored<std::string>("TZLR1_HardwareRevision"), "B");

    const struct {
        int joystick;
        int state;
    } cases[] = {{1, 11}, {5, 15}, {6, 0}, {3, 13}, {-1, 0}, {0, 0}};
    for (const auto& c : cases) {
        Store<int>("TZLR1_MonitorJoystick", c.joystick);
        Run(300);
        EXPECT_EQ(Local<int>("57268_1_CalibrationState"), c.state) << c.joystick;
        // The same state is written to object 0x200F on the node.
        EXPECT_EQ(m_Node->Objects().Number(0x200F, 0), static_cast<unsigned>(c.state)) << c.joystick;
    }
}

TEST_F(JoystickModuleTest, ModuleFields)
{
    // No node or mapping is needed: these values come from the part and module number alone.
    JoystickModule tzlr(TZLR, 2);
    JoystickModule varkstell(Varkstell, 1);
    EXPECT_EQ(tzlr.GetADUpperLimit(), 3788u);
    EXPECT_EQ(tzlr.GetADLowerLimit(), 307u);
    EXPECT_EQ(varkstell.GetADUpperLimit(), 3892u);
    EXPECT_EQ(varkstell.GetADLowerLimit(), 205u);
    for (const JoystickModule* module : {&tzlr, &varkstell}) {
        EXPECT_EQ(module->GetFirstThreshold(), 230u);
        EXPECT_EQ(module->GetSecondThreshold(), 135u);
        EXPECT_EQ(module->GetThresholdFloor(), 75u);
    }
    EXPECT_EQ(tzlr.CalibrationStateName(), "57268_2_CalibrationState");
    EXPECT_FALSE(Stored<bool>("MonitorTZLR2"));
    EXPECT_FALSE(Stored<bool>("MonitorVarkstell1"));

    // 0x05 | 0x02 = 0x07 gives joysticks 1, 2 and 3. The interlock mask 0x18 adds no ids.
    tzlr.SetPrimaryAxisMask(0x05);
    tzlr.SetSecondaryAxisMask(0x02);
    tzlr.SetInterlockMask(0x18);
    Strings ids;
    for (const JoystickId& id : tzlr.GetJoystickIds())
        ids.push_back(std::to_string(id.partNumber) + "/" + std::to_string(id.moduleNumber) + "/" +
                      std::to_string(id.joystickNumber) + "/" + std::to_string(id.spare));
    EXPECT_EQ(ids, (Strings{"57268/2/1/0", "57268/2/2/0", "57268/2/3/0"}));
    // A module with no axis masks has no joystick ids.
    EXPECT_TRUE(varkstell.GetJoystickIds().empty());

    // The log is cleared, so only the errors of the calls below are compared.
    m_Log.Clear();
    tzlr.SetSwitchMomentary(6);
    tzlr.SetSwitchMomentary(0);
    tzlr.SetSwitchMomentary(5);
    // Only switches 1 to 5 exist. 6 and 0 are refused with an error log, so only switch 5 becomes
    // momentary.
    for (int number = 0; number <= 6; ++number)
        EXPECT_EQ(tzlr.IsSwitchMomentary(number), number == 5) << number;
    EXPECT_EQ(m_Log.Texts(LOG_ERR), (Strings{"JoystickModule::SetSwitchMomentary - TZLR2 has no switch 6",
                                             "JoystickModule::SetSwitchMomentary - TZLR2 has no switch 0"}));
}

// The shutdown waits for a joystick node that communicates until its configuration is
// through, then resets it.
TEST_F(JoystickModuleTest, ShutdownWaitsForTheConfigurationThenResetsTheNode)
{
    Build({TZLR, 1, 11, 0x01, 0x01, 50});
    StartNode();
    // After 600 ms the node communicates but its configuration is not through.
    Run(600);
    ASSERT_TRUE(m_Devices->IsCommunicating(TZLR, 1));
    ASSERT_FALSE(m_Mapping->IsConfigurationComplete());
    // Discards earlier NMT frames, so only those sent after the shutdown starts are checked.
    TakeSent(0x000);

    Store<bool>("ShutdownImmediately", true);
    EXPECT_TRUE(Stored<bool>("Shutdown0Active"));
    Run(600);
    EXPECT_FALSE(m_Mapping->IsConfigurationComplete());
    EXPECT_FALSE(Stored<bool>("Shutdown1Active")) << "still configuring";
    EXPECT_TRUE(TakeSent(0x000).empty());

    Run(3000);
    // NMT command 0x81 is reset node, here for node 0x0B, which is node 11.
    EXPECT_EQ(TakeSent(0x000).at(0), "000: 81 0B 00 00 00 00 00 00");
    // The mapping is inactive after the reset.
    EXPECT_FALSE(m_Mapping->IsActive());
    // The reset node's boot-up restarts its configuration, which the inactive mapping
    // holds back: the phase ends by its time-out.
    Run(1500);
    EXPECT_TRUE(Stored<bool>("Shutdown1Active"));
}

} // namespace
