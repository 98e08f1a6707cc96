#include "app/DeviceManager.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/MappedConstant.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using cantest::Frame;
using cantest::Hex;

constexpr unsigned Part = 57203;
constexpr int Node = 9;

std::string Text(const CanMessage& frame)
{
    char id[16];
    std::snprintf(id, sizeof id, "%03X: ", static_cast<unsigned>(frame.m_Id));
    return id + Hex(frame);
}

// One node mapping of part 57203 at node 9, registered as module 1, on a 100 ms tick and
// a 500 ms SDO time-out, on the virtual clock. What it sends is recorded, and handed
// to the in-process simulated nodes when a test has added one.
class NodeMappingTest : public cantest::ItemTest {
protected:
    NodeMappingTest()
    {
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress", "DashKeyPower"})
            m_Bools.push_back(Item<bool>(name, false));
        m_ResetNode = Item<int>("ResetNode", 0);
        CoreData::RegisteredDevice device;
        device.PartNumber = Part;
        device.ModuleNumber = 1;
        device.NodeID = Node;
        device.SerialNumber = 4711;
        device.Parameters = {17};
        m_DevicesItem = Item<CoreData::RegisteredDeviceList>("Devices", CoreData::RegisteredDeviceList{device});
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
    }

    void Build(bool resetAllowed = true)
    {
        m_Mapping = std::make_shared<CANOpenMapping>(Part, Node, resetAllowed, m_Devices, false,
                                                     CoreData::TimerFactory::Make(500, false));
        m_Mapping->SetTimer(CoreData::TimerFactory::Make(100, true));
        m_Mapping->m_Transmit.connect([this](const CanMessage& frame) {
            m_Sent.push_back(Text(frame));
            if (m_WithNodes)
                m_Bus.Send(frame);
            return true;
        });
        m_Mapping->Communicating.connect([this](bool on) { m_Communicating.push_back(on); });
    }

    // Time passes in 10 ms steps; frames travel between the steps.
    void Run(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            m_Clock.Advance(10);
            Pump();
        }
    }
    void Pump()
    {
        if (m_WithNodes)
            m_Bus.Pump([this](const CanMessage& frame) { m_Mapping->HandleMessage(frame); });
    }
    void Receive(std::uint32_t id, std::initializer_list<unsigned> bytes) { m_Mapping->HandleMessage(Frame(id, bytes)); }

    std::vector<std::string> TakeSent()
    {
        auto sent = std::move(m_Sent);
        m_Sent.clear();
        return sent;
    }
    // The error lines that start a node report ("<text> - CAN Node ID 9").
    std::vector<std::string> TakeReports()
    {
        std::vector<std::string> found;
        for (const auto& line : m_Log.Texts(LOG_ERR))
            if (line.find(" - CAN Node ID ") != std::string::npos)
                found.push_back(line);
        m_Log.Clear();
        return found;
    }
    bool Heard() { return m_Devices->IsCommunicatingByNodeID(Part, Node); }

    coredata::test::VirtualClock m_Clock;
    std::vector<std::shared_ptr<CoreData::Datum<bool>>> m_Bools;
    std::shared_ptr<CoreData::Datum<int>> m_ResetNode;
    std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> m_DevicesItem;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    std::vector<std::string> m_Sent;
    std::vector<bool> m_Communicating;
    bool m_WithNodes = false;
    canopensim::InProcessBus m_Bus;
};

const std::string HeartbeatTimeRequest = "609: 2B 10 17 00 F4 01 00 00";
const std::string StartNode = "000: 01 09 00 00 00 00 00 00";
const std::string ResetNode = "000: 81 09 00 00 00 00 00 00";

TEST_F(NodeMappingTest, ConfiguresAndStartsASimulatedNodeAfterItsBootUp)
{
    m_WithNodes = true;
    auto& node = m_Bus.Nodes().AddNode(Node, canopensim::IndexOrder::HighByteFirst);
    node.Objects().SetNumber(0x2000, 0, 0, 1);
    node.Objects().SetNumber(0x2001, 2, 0, 2);
    Build();
    m_Mapping->AddSDO(SDO_Builder::Download(0x2000).SetValue(MappedConstant::Create(8, 0x11)));
    m_Mapping->AddSDO(SDO_Builder::Download(0x2001).SetSubIndex(2).SetValue(MappedConstant::Create(16, 0x2233)));

    node.Boot();
    Pump();
    EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Start-up detected - CAN Node ID 9", "Heartbeat acquired - CAN Node ID 9"}));
    EXPECT_TRUE(TakeSent().empty()) << "a node that announced its boot-up is not reset";

    // One request per tick, each answered before the next tick.
    std::vector<std::string> perTick;
    for (int tick = 0; tick < 4; ++tick) {
        Run(100);
        const auto sent = TakeSent();
        perTick.push_back(sent.empty() ? "-" : sent.front());
        EXPECT_LE(sent.size(), 1u);
    }
    EXPECT_EQ(perTick, (std::vector<std::string>{HeartbeatTimeRequest, "609: 2F 20 00 00 11 00 00 00",
                                                 "609: 2B 20 01 02 33 22 00 00", "-"}));
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete());
    EXPECT_EQ(node.Objects().Number(0x2001, 2), 0x2233u);
    EXPECT_EQ(node.State(), 0x7F) << "no start while the list was pending";

    // The next pre-operational heartbeat brings the start; operational after
    // pre-operational reads the heartbeat time back.
    Run(200);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{StartNode}));
    EXPECT_EQ(node.State(), 0x05);
    // Its next heartbeat (the period restarted with the 0x1017 download) reports operational.
    Run(600);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{"609: 40 10 17 00 00 00 00 00"}));
    Run(1000);
    EXPECT_TRUE(TakeSent().empty()) << "500 read back changes nothing";
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete());
    EXPECT_TRUE(Heard());
    EXPECT_EQ(m_Devices->GetNodeStateByNodeID(Part, Node), 0x05);
}

TEST_F(NodeMappingTest, HeartbeatTimeOtherThan500RestartsTheConfigurationAndResetsTheNode)
{
    Build();
    Receive(0x709, {0x00});
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest});
    Receive(0x589, {0x60, 0x10, 0x17, 0x00});
    Receive(0x709, {0x7F});
    Receive(0x709, {0x7F});
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{StartNode, StartNode})) << "start repeated with each heartbeat";
    Receive(0x709, {0x05});
    EXPECT_TRUE(TakeSent().empty());
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"609: 40 10 17 00 00 00 00 00"});
    Receive(0x589, {0x4B, 0x10, 0x17, 0x00, 0xE8, 0x03});
    EXPECT_EQ(TakeSent(), std::vector<std::string>{ResetNode});
    EXPECT_FALSE(m_Mapping->IsConfigurationComplete());
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest}) << "the configuration runs again";
}

TEST_F(NodeMappingTest, HeartbeatCases)
{
    struct Case {
        const char* name;
        bool resetAllowed;
        std::vector<unsigned> states;
        std::vector<std::string> reports;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"first heartbeat operational, reset allowed", true, {0x05},
         {"Heartbeat acquired - Resetting - CAN Node ID 9"}, {ResetNode}},
        {"first heartbeat operational, no reset", false, {0x05}, {"Heartbeat acquired - CAN Node ID 9"}, {}},
        {"pre-operational after operational is a start-up", false, {0x05, 0x7F},
         {"Heartbeat acquired - CAN Node ID 9", "Start-up detected - CAN Node ID 9"}, {}},
        {"boot-up first is never reset", true, {0x00},
         {"Start-up detected - CAN Node ID 9", "Heartbeat acquired - CAN Node ID 9"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Devices->SetCommunicatingByNodeID(Part, Node, false);
        Build(c.resetAllowed);
        m_Log.Clear();
        for (unsigned state : c.states)
            Receive(0x709, {state});
        EXPECT_EQ(TakeReports(), c.reports);
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_TRUE(Heard());
    }
}

TEST_F(NodeMappingTest, SilenceIsOneCommunicationFailureAndStopsTheTransmitPDOs)
{
    Build();
    auto tx = m_Mapping->AddTransmitPDO(100);
    Receive(0x709, {0x05});
    TakeSent();
    m_Log.Clear();
    m_Communicating.clear();
    Run(1400);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_FALSE(TakeSent().empty()) << "PDOs go out while the node is heard";
    Run(100);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"CAN Communication Failure - CAN Node ID 9"});
    m_Communicating.clear();
    TakeSent();
    Run(1000);
    EXPECT_TRUE(TakeReports().empty()) << "reported once, not at every tick";
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(m_Communicating, std::vector<bool>(10, false));
    EXPECT_FALSE(Heard());
}

TEST_F(NodeMappingTest, TransmitPDOsAreNumberedAndMoveWithTheNodeId)
{
    Build();
    std::vector<std::shared_ptr<PDO_MessageMapping>> pdos;
    for (int i = 0; i < 5; ++i)
        pdos.push_back(m_Mapping->AddTransmitPDO(300));
    pdos[4]->SetMessageId(0x240 + Node);
    auto rx = m_Mapping->AddReceivePDO(false);
    std::vector<int> ids;
    for (auto& pdo : pdos)
        ids.push_back(pdo->GetMessageId());
    ids.push_back(rx->GetMessageId());
    EXPECT_EQ(ids, (std::vector<int>{0x209, 0x309, 0x409, 0x509, 0x249, 0x189}));
    m_Mapping->SetNodeId(42);
    ids.clear();
    for (auto& pdo : pdos)
        ids.push_back(pdo->GetMessageId());
    ids.push_back(rx->GetMessageId());
    EXPECT_EQ(ids, (std::vector<int>{0x22A, 0x32A, 0x42A, 0x52A, 0x26A, 0x1AA}));
    EXPECT_EQ(m_Mapping->GetNodeId(), 42);
}

TEST_F(NodeMappingTest, TransmitPDOPeriodAndAChangeBetweenTicks)
{
    Build();
    auto value = CoreData::DiscreteDatum<int>::Create();
    auto tx = m_Mapping->AddTransmitPDO(500);
    tx->ConnectValue(ConcreteMappedDatum<int>::Create(value, 32));
    tx->ConnectValue(MappedConstant::Create(32, 0));
    Receive(0x709, {0x00});
    Receive(0x589, {0x60, 0x10, 0x17, 0x00}); // nothing runs: the configuration is complete at the first tick anyway
    m_Mapping->ClearSequences();
    TakeSent();

    auto ticksWithPDO = [this](int ticks) {
        std::vector<int> at;
        for (int tick = 1; tick <= ticks; ++tick) {
            Receive(0x709, {0x05});
            Run(100);
            for (const auto& frame : TakeSent())
                if (frame.compare(0, 4, "209:") == 0)
                    at.push_back(tick);
        }
        return at;
    };
    EXPECT_EQ(ticksWithPDO(15), (std::vector<int>{5, 10, 15})) << "once every 5 ticks";

    // From a fresh period: a change between ticks 1 and 2 goes out at once and restarts it.
    EXPECT_EQ(ticksWithPDO(1), std::vector<int>{});
    value->Write(7);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"209: 07 00 00 00 00 00 00 00"});
    EXPECT_EQ(ticksWithPDO(7), std::vector<int>{6}) << "the next periodic frame at tick 7 of the period";
}

TEST_F(NodeMappingTest, EmergencyIsRecordedAndReported)
{
    Build();
    auto code = CoreData::WriteCachedDatum<int>::GetLocal("EmergencyErrorCode");
    Receive(0x089, {0x00, 0x10, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(code->Read(), 4096);
    const auto lines = m_Log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Received Emergency Code: 0x1000 - CAN Node ID 9");
    EXPECT_EQ(lines[1], "    Part Number: 57203");
    EXPECT_EQ(lines[2], "    Serial Number: 4711");
    EXPECT_EQ(lines[3], "    Module Number: 1");
    EXPECT_EQ(lines[4].compare(0, 22, "    Firmware Version: "), 0);

    m_Log.Clear();
    m_Mapping->SetNodeId(33);
    Receive(0x0A1, {0x00, 0x00});
    const auto missing = m_Log.Texts(LOG_ERR);
    EXPECT_EQ(missing, (std::vector<std::string>{"Received Emergency Code: 0x0 - CAN Node ID 33", "    Part Number: 57203",
                                                 "    Device not found in Registered Devices!"}));
    EXPECT_EQ(code->Read(), 0);
}

TEST_F(NodeMappingTest, EmergencyStopResetsTheNodeWithKeyPower)
{
    Build();
    m_Mapping->RequireKeyPowerForEStopReset();
    Receive(0x709, {0x00});
    Run(100);
    Receive(0x589, {0x60, 0x10, 0x17, 0x00});
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete());
    TakeSent();
    m_Log.Clear();

    auto estop = m_Factory.Get<bool>("EStopActive");
    auto key = m_Factory.Get<bool>("DashKeyPower");
    estop->Write(true);
    EXPECT_TRUE(TakeSent().empty()) << "no reset without key power";
    estop->Write(false);
    key->Write(true);
    estop->Write(true);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{ResetNode});
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"ESTOP activated - Resetting - CAN Node ID 9"});
    EXPECT_FALSE(m_Mapping->IsConfigurationComplete()) << "the configuration restarts";
    estop->Write(false);
    EXPECT_TRUE(TakeSent().empty()) << "the end of the emergency stop does nothing";
}

TEST_F(NodeMappingTest, EmergencyStopResetConditions)
{
    const struct {
        const char* name;
        bool resetAllowed, skipDuringTest, testRunning, active, shutdown;
        bool resets;
    } cases[] = {
        {"plain", true, false, false, true, false, true},
        {"reset not allowed", false, false, false, true, false, false},
        {"during the E-stop test, skipped", true, true, true, true, false, false},
        {"during the E-stop test, not skipped", true, false, true, true, false, true},
        {"skip set, no test running", true, true, false, true, false, true},
        {"inactive node", true, false, false, false, false, false},
        {"shutdown without the key-power option", true, false, false, true, true, true},
    };
    auto estop = m_Factory.Get<bool>("EStopActive");
    auto test = m_Factory.Get<bool>("ESTOPTest_InProgress");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        estop->Write(false);
        Build(c.resetAllowed);
        if (c.skipDuringTest)
            m_Mapping->SkipEStopResetDuringTest();
        if (!c.active)
            m_Mapping->Deactivate();
        if (c.shutdown)
            m_Mapping->BeginShutdown();
        test->Write(c.testRunning);
        TakeSent();
        estop->Write(true);
        EXPECT_EQ(TakeSent(), c.resets ? std::vector<std::string>{ResetNode} : std::vector<std::string>{});
        m_Mapping.reset();
    }
}

TEST_F(NodeMappingTest, DeactivatedNodeDecodesZerosAndSendsNoSDO)
{
    Build();
    auto input = CoreData::DiscreteDatum<int>::Create();
    auto rx = m_Mapping->AddReceivePDO(false);
    rx->ConnectValue(ConcreteMappedDatum<int>::Create(input, 32));
    rx->ConnectValue(MappedConstant::Create(32, 0));
    Receive(0x189, {0x02, 0x01, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(input->Read(), 0x0102);
    Receive(0x709, {0x00});

    m_Mapping->Deactivate();
    EXPECT_EQ(TakeSent(), std::vector<std::string>{ResetNode});
    EXPECT_EQ(input->Read(), 0);
    Run(300);
    EXPECT_TRUE(TakeSent().empty()) << "SDO requests are held back";
    m_Mapping->Activate();
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest});
}

TEST_F(NodeMappingTest, ShutdownResetsAndDeactivatesAtTheFirstQuietTick)
{
    Build();
    Receive(0x709, {0x00});
    Run(100);
    TakeSent();
    m_Mapping->BeginShutdown();
    Run(100);
    EXPECT_TRUE(TakeSent().empty()) << "the configuration is still running";
    Receive(0x589, {0x60, 0x10, 0x17, 0x00});
    Run(100);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{ResetNode, ResetNode})) << "the tick's reset, then the deactivation's";
    EXPECT_FALSE(m_Mapping->IsActive());
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{ResetNode}) << "repeated while the shutdown stays requested";
}

TEST_F(NodeMappingTest, NMTForNoValidNodeIdSendsNothing)
{
    Build();
    for (int id : {0, 128, 10000}) {
        m_Mapping->SetNodeId(id);
        m_Mapping->SendNMT(0x81);
        EXPECT_TRUE(TakeSent().empty()) << id;
    }
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 1u) << "logged once";
}

} // namespace
