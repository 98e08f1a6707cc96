/*
 * Exercises the LSS set-up visitor on a simulated CANopen network rig. Kinds fitted once stay at
 * their factory ids without LSS traffic, and pool ids count down from 60 across kinds. Paired
 * devices are moved by LSS to their module's node, while unknown serials are parked at node 18
 * until paired. Duplicates are reported and resets by node or module act only on what exists. Each
 * test configures modules first, then adds simulated devices and advances virtual time with Run,
 * judging the result from bus frames rendered as "ID: bytes" text and from captured syslog lines.
 */
#include "CAN/MappingTestSupport.h"
#include "support/LssNetworkRig.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

constexpr unsigned TenPort = 3306417, TwentyPort = 57203, RX27 = 3302659;

// Every frame comparison in these tests uses this form: the identifier as three uppercase hex
// digits, a colon and a space, then cantest::Hex's data text, e.g. "7E5: 40 00 00 00 00 00 00 00".
std::string Text(const CanMessage& frame)
{
    char id[16];
    std::snprintf(id, sizeof id, "%03X: ", static_cast<unsigned>(frame.m_Id));
    return id + cantest::Hex(frame);
}

// "S0 S1 S2 S3" of an LSS argument, least significant byte first.
std::string Bytes32(std::uint32_t value)
{
    // Each byte is masked and printed least significant first, so 0x0A0B0C0D gives "0D 0C 0B 0A";
    // the eleven characters and terminator fit in the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
                  value >> 24);
    return text;
}

// The set-up on the rig, with the frames of the bus and the log lines at hand.
class LssSetupTest : public cantest::ItemTest {
protected:
    // The comma expression seeds the factory's external items before the rig is built from the
    // factory, so those items exist when the rig takes it.
    LssSetupTest() : m_Rig((m_Factory.SeedExternalItems(), m_Factory)) {}

    // These forward to the rig so the tests read as plain calls.
    void Configure(const std::vector<std::pair<unsigned, unsigned>>& modules) { m_Rig.Configure(modules); }
    void Pair(const char* item, const PairingInfoDatum::Table& table) { m_Rig.Pair(item, table); }
    PairingInfoDatum::Table Pairing(const char* item) { return m_Rig.Pairing(item); }
    void AddDevice(unsigned part, std::uint32_t serial) { m_Rig.AddDevice(part, serial); }
    void Run(int milliseconds) { m_Rig.Run(milliseconds); }
    Module& ModuleOf(unsigned part, unsigned number) { return m_Rig.ModuleOf(part, number); }
    int NodeOf(unsigned part, unsigned number) { return m_Rig.NodeOf(part, number); }

    // The frames on the bus with the identifier.
    Strings Frames(std::uint32_t id)
    {
        Strings texts;
        // The whole bus log is scanned in send order, so a frame sent twice appears twice.
        for (const CanMessage& frame : m_Bus.Log())
            if (frame.m_Id == id)
                texts.push_back(Text(frame));
        return texts;
    }
    bool Saw(std::uint32_t id, const std::string& bytes)
    {
        const Strings all = Frames(id);
        // The "ID: " prefix comes from rendering an empty frame with the same id and keeping its
        // first five characters, so bytes must be the full eight-byte data text and the match is
        // exact.
        return std::find(all.begin(), all.end(), Text(cantest::Frame(id)).substr(0, 5) + bytes) != all.end();
    }
    Strings Notices() { return m_Log.Texts(LOG_NOTICE); }
    bool Logged(const std::string& text, int priority = LOG_NOTICE)
    {
        const Strings all = m_Log.Texts(priority);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    coredata::test::LssNetworkRig m_Rig;
    // These references bind to the rig's members and are valid because m_Rig is declared, and so
    // constructed, before them.
    canopensim::InProcessBus& m_Bus = m_Rig.m_Bus;
    std::shared_ptr<DeviceManager>& m_Devices = m_Rig.m_Devices;
    std::unique_ptr<LSS_SetupVisitor>& m_Setup = m_Rig.m_Setup;
};

TEST_F(LssSetupTest, KindsFittedOnceLiveAtTheirFactoryIdsWithoutLss)
{
    // The hub, operator interface and simulator are not listed here; the module list holds them by
    // default, which is why they appear in the expected table.
    Configure({{3319085, 1}, {57241, 1}, {3302659, 1}, {57268, 1}, {TenPort, 1}, {TwentyPort, 1}});
    for (unsigned part : {3319085u, 57241u, 3302659u, 57268u, TenPort, TwentyPort})
        AddDevice(part, 5000 + part % 1000);
    Run(3000);

    const std::vector<std::pair<unsigned, int>> expected = {{3319085, 19}, {57241, 13}, {3302659, 14}, {57268, 11},
                                                            {TenPort, 15},  {TwentyPort, 9}, {3324476, 6},  {3308732, 16},
                                                            {3325481, 20}};
    for (const auto& [part, node] : expected) {
        EXPECT_EQ(NodeOf(part, 1), node) << part;
        EXPECT_EQ(m_Devices->GetNodeID(part, 1), static_cast<unsigned>(node)) << part;
    }
    // No frame on 0x7E5 and an empty node table mean no module went through the pool.
    EXPECT_TRUE(Frames(0x7E5).empty());
    EXPECT_TRUE(m_Setup->NodeTable().empty());
    // Each device is configured and started at its own id.
    for (int node : {19, 13, 14, 11, 15, 9})
        EXPECT_TRUE(Saw(0x000, Text(cantest::Frame(0, {1, static_cast<unsigned>(node)})).substr(5))) << node;
    EXPECT_TRUE(TakeFatalErrors().empty());
}

TEST_F(LssSetupTest, PoolIdsCountDownFrom60AcrossTheKindsInTableOrder)
{
    // Configured out of order, yet the RX27s take 60 and 59 before the 20-ports: ids follow the
    // kinds' table order and then the module numbers, not the order given here.
    Configure({{TwentyPort, 1}, {TwentyPort, 2}, {TwentyPort, 3}, {RX27, 2}, {RX27, 1}});
    EXPECT_EQ(NodeOf(RX27, 1), 60);
    EXPECT_EQ(NodeOf(RX27, 2), 59);
    EXPECT_EQ(NodeOf(TwentyPort, 1), 58);
    EXPECT_EQ(NodeOf(TwentyPort, 2), 57);
    EXPECT_EQ(NodeOf(TwentyPort, 3), 56);
    EXPECT_EQ(m_Devices->GetNodeID(TwentyPort, 3), 56u);
    // at() throws if 57 is absent, failing the test; the entry maps the pool id to part and module
    // number.
    const auto entry = m_Setup->NodeTable().at(57);
    EXPECT_EQ(entry, std::make_pair(std::uint32_t(TwentyPort), std::uint32_t(2)));
    // The RX27 serial number is read in the CiA 301 index order at node 14.
    AddDevice(RX27, 0);
    Run(200);
    EXPECT_TRUE(Saw(0x60E, "40 18 10 04 00 00 00 00"));
    EXPECT_TRUE(TakeFatalErrors().empty());
}

TEST_F(LssSetupTest, PairedDevicesMoveToTheirModulesAndUnknownOnesAreParked)
{
    const std::uint32_t paired = 0x0A0B0C0D, unknown = 4711;
    // The entry with module 0 is dropped when the configuration is applied, leaving only the
    // paired serial.
    Pair("TenPort_PairingInfo", {{paired, 2}, {999, 0}});
    Configure({{TenPort, 1}, {TenPort, 2}});
    EXPECT_EQ(NodeOf(TenPort, 1), 60);
    EXPECT_EQ(NodeOf(TenPort, 2), 59);
    EXPECT_EQ(Pairing("TenPort_PairingInfo"), (PairingInfoDatum::Table{{paired, 2}})) << "unpaired entries go at start";

    AddDevice(TenPort, paired);
    Run(100);
    // A new 10-port first answers at its factory id 15, hence the SDO request on 0x60F.
    EXPECT_TRUE(Saw(0x60F, "40 10 18 04 00 00 00 00"));
    // Four switch-selective frames come first, the last carrying the paired serial in Bytes32
    // order.
    const Strings select = {"7E5: 40 00 00 00 00 00 00 00", "7E5: 41 B1 73 32 00 00 00 00", "7E5: 42 00 00 00 00 00 00 00",
                            "7E5: 43 " + Bytes32(paired) + " 00 00 00"};
    Strings sent = Frames(0x7E5);
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(Strings(sent.begin(), sent.begin() + 4), select);
    // The device is then given node 0x3B, which is 59 and belongs to module 2, and is switched
    // back out of configuration.
    EXPECT_EQ(sent[4], "7E5: 11 3B 00 00 00 00 00 00");
    EXPECT_EQ(sent[5], "7E5: 04 00 00 00 00 00 00 00");
    EXPECT_TRUE(Logged("Initializing LSS - 3306417 " + std::to_string(paired) + " 59"));

    // The device boots at 59, where module 2's mapping configures and starts it.
    Run(3000);
    EXPECT_EQ(m_Bus.Nodes().NodeBySerial(paired)->NodeId(), 59);
    EXPECT_TRUE(Saw(0x000, "01 3B 00 00 00 00 00 00"));

    // A device the table lacks enters it unpaired and waits at node 18.
    m_Bus.ClearLog();
    AddDevice(TenPort, unknown);
    Run(1500);
    // The unknown serial is selected the same way but given 0x12, which is 18, the holding node,
    // and is appended to the table with module 0.
    EXPECT_TRUE(Saw(0x7E5, "43 " + Bytes32(unknown) + " 00 00 00"));
    EXPECT_TRUE(Saw(0x7E5, "11 12 00 00 00 00 00 00"));
    EXPECT_EQ(m_Bus.Nodes().NodeBySerial(unknown)->NodeId(), 18);
    EXPECT_EQ(Pairing("TenPort_PairingInfo"), (PairingInfoDatum::Table{{paired, 2}, {unknown, 0}}));
    EXPECT_TRUE(Logged(" - Pairing info not found"));
    EXPECT_TRUE(Logged(" - Unassigned..."));

    // The operator pairs the parked device to module 1: node 18 is reset, the device comes
    // back at 15 and is moved to 60.
    m_Bus.ClearLog();
    // Pairing the parked device sends the reset of node 18 at once (Run(0)); it returns at factory
    // id 15 and LSS then moves it to 60.
    Pair("TenPort_PairingInfo", {{paired, 2}, {unknown, 1}});
    Run(0);
    EXPECT_EQ(Frames(0x000), Strings{"000: 81 12 00 00 00 00 00 00"});
    Run(3000);
    EXPECT_EQ(m_Bus.Nodes().NodeBySerial(unknown)->NodeId(), 60);
    EXPECT_TRUE(Logged("Initializing LSS - 3306417 " + std::to_string(unknown) + " 60"));

    // Moved from module 1 to module 2: module 1's node is reset.
    m_Log.Clear();
    m_Bus.ClearLog();
    // Moving it to module 2 resets module 1's node 60 (0x3C).
    Pair("TenPort_PairingInfo", {{paired, 2}, {unknown, 2}});
    Run(0);
    EXPECT_TRUE(Logged("ResetByModuleNumber 3306417-1"));
    EXPECT_TRUE(Logged(" - Node ID: 60"));
    EXPECT_TRUE(Saw(0x000, "81 3C 00 00 00 00 00 00"));
    EXPECT_TRUE(TakeFatalErrors().empty());
}

TEST_F(LssSetupTest, ASecondDeviceForAModuleIsReportedAsDuplicate)
{
    const std::uint32_t first = 1001, second = 1002;
    Pair("TwentyPort_PairingInfo", {{first, 1}, {second, 1}});
    Configure({{TwentyPort, 1}, {TwentyPort, 2}});
    AddDevice(TwentyPort, first);
    Run(3000);
    ASSERT_EQ(m_Bus.Nodes().NodeBySerial(first)->NodeId(), 60);
    // Registering the first serial as communicating at 60 makes the second device for module 1 a
    // duplicate.
    m_Devices->SetSerialNumberByNodeID(TwentyPort, 60, first);
    ASSERT_TRUE(m_Devices->IsCommunicatingByNodeID(TwentyPort, 60));

    AddDevice(TwentyPort, second);
    Run(200);
    EXPECT_TRUE(Logged(" - Duplicate!", LOG_ERR));
    // After a duplicate, module 1's mapping is inactive and a reset of node 60 is requested.
    EXPECT_FALSE(ModuleOf(TwentyPort, 1).GetMapping(m_Devices)->IsActive());
    EXPECT_TRUE(m_Devices->IsResetRequestedByNodeID(TwentyPort, 60));
    TakeFatalErrors();
}

TEST_F(LssSetupTest, ResetNodeActsOnNodeIdsOneTo127Only)
{
    Configure({{TenPort, 1}, {TenPort, 2}});
    auto resetNode = m_Factory.Get<int>("ResetNode");
    m_Bus.ClearLog();
    // Values outside 1..127 send no NMT frame.
    for (int ignored : {256, -1, 0})
        resetNode->Write(ignored);
    EXPECT_TRUE(Frames(0x000).empty());

    // Node 33 (0x21) has no module: the reset is still sent, but no module is reported.
    resetNode->Write(33);
    EXPECT_EQ(Frames(0x000), Strings{"000: 81 21 00 00 00 00 00 00"});
    EXPECT_TRUE(Logged("ResetByNodeId 33"));
    EXPECT_FALSE(Logged(" - module found!"));

    m_Log.Clear();
    resetNode->Write(60);
    const Strings expected = {"ResetByNodeId 60", " - module found!", " - Part: 3306417 - Module: 1"};
    const Strings notices = Notices();
    ASSERT_GE(notices.size(), 3u);
    EXPECT_EQ(Strings(notices.begin(), notices.begin() + 3), expected);
    EXPECT_TRUE(Saw(0x000, "81 3C 00 00 00 00 00 00"));
}

TEST_F(LssSetupTest, ResetOfAModuleTheConfigurationLacksResetsNothing)
{
    Configure({{TenPort, 1}, {TenPort, 2}});
    m_Bus.ClearLog();
    // Module 7 is not configured, so nothing is reset; the Oxvel grip is not configured either, so
    // ConfigureMapping logs an error without a fatal report.
    m_Setup->ResetByModuleNumber(TenPort, 7);
    m_Setup->ConfigureMapping(738120, 1);
    EXPECT_TRUE(Frames(0x000).empty());
    EXPECT_TRUE(Logged("ResetByModuleNumber 3306417-7"));
    EXPECT_TRUE(Logged("LSS_SetupVisitor::ConfigureMapping - Can't find module 738120-1", LOG_ERR));
    EXPECT_TRUE(TakeFatalErrors().empty());
}

} // namespace
