/*
 * Exercises CANOpenMapping for one registered device, part 57203 at node 9, through
 * NodeMappingTest. Frames come in through Receive, straight to HandleMessage, or through Deliver
 * and Run, which pass them over an in-process simulated bus. What the mapping transmits is
 * recorded as text. Time moves on a virtual clock in 10 ms steps against a 100 ms tick and a 500
 * ms SDO time-out. The tests cover boot-up and heartbeats, configuration SDOs one per tick, PDO
 * identifiers and timing, emergencies, emergency-stop resets, deactivation, shutdown, and logging
 * of short frames and refused configuration objects.
 */
#include "app/DeviceManager.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/MappedConstant.h"
#include "CAN/MappingTestSupport.h"
#include "CAN/NullMappedValue.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Timestamped.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using cantest::Frame;
using cantest::Hex;

// Part number of the one device in the registry; it appears in every node report and short-frame
// line.
constexpr unsigned Part = 57203;
// Node 9 puts heartbeat states on 0x709, emergencies on 0x089 and SDO answers on 0x589, and takes
// requests on 0x609.
constexpr int Node = 9;

// Renders a frame as three uppercase hex digits of its identifier, a colon and the data bytes.
// Node 9's requests read "609: ..." and NMT frames "000: ...".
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
    // Creates the boolean items the emergency-stop handling reads, all false, and the ResetNode
    // item. It also builds a registry of one device, whose serial 4711 and module 1 appear in
    // emergency reports. The DeviceManager runs on its own 100 ms periodic timer.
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

    // Makes a new mapping at each call, replacing the last, with a 500 ms SDO timer and a 100 ms
    // tick. The transmit slot returns true, so every frame counts as taken by the bus. It forwards
    // frames to the simulated nodes only when m_WithNodes is set.
    void Build(bool resetAllowed = true, bool standardIndexOrder = false)
    {
        m_Mapping = std::make_shared<CANOpenMapping>(Part, Node, resetAllowed, m_Devices, standardIndexOrder,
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
        // Each step advances the clock 10 ms, then delivers what the simulated nodes queued, so an
        // answer reaches the mapping before the next tick.
        for (int t = 0; t < milliseconds; t += 10) {
            m_Clock.Advance(10);
            Pump();
        }
    }
    void Pump()
    {
        // Without simulated nodes there is nothing to deliver, so tests that use Deliver set
        // m_WithNodes first.
        if (m_WithNodes)
            m_Bus.Pump([this](const CanMessage& frame) { m_Mapping->HandleMessage(frame); });
    }
    void Receive(std::uint32_t id, std::initializer_list<unsigned> bytes, timespec reached = {})
    {
        CanMessage frame = Frame(id, bytes);
        // The timestamp the frame carries, zero by default; receive PDOs pass it on to timestamped
        // values.
        frame.m_Timestamp = reached;
        m_Mapping->HandleMessage(frame);
    }
    // A frame that a node sends on the simulated bus, with the data bytes it carries
    // (the others stand as the bus delivered them).
    void Deliver(std::uint32_t id, std::initializer_list<unsigned> bytes, unsigned length = 8)
    {
        CanMessage frame = Frame(id, bytes);
        // The length can be smaller than the bytes given, making a short frame whose bytes past
        // the length stay in the data.
        frame.m_Length = static_cast<std::uint8_t>(length);
        // Scheduled with delay 0 on the simulated nodes and pumped at once.
        m_Bus.Nodes().Schedule(0, frame);
        Pump();
    }
    // The log lines that start with the text.
    std::vector<std::string> LinesStartingWith(const std::string& head) const
    {
        std::vector<std::string> found;
        for (const auto& line : m_Log.Lines())
            if (line.text.compare(0, head.size(), head) == 0)
                found.push_back(line.text);
        return found;
    }

    std::vector<std::string> TakeSent()
    {
        auto sent = std::move(m_Sent);
        // Clearing after the move leaves m_Sent empty whatever state the move left it in.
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
        // The whole log is cleared, so the next call returns only lines logged after this one.
        m_Log.Clear();
        return found;
    }
    // Whether the DeviceManager currently counts node 9 of the part as communicating.
    bool Heard() { return m_Devices->IsCommunicatingByNodeID(Part, Node); }

    coredata::test::VirtualClock m_Clock;
    std::vector<std::shared_ptr<CoreData::Datum<bool>>> m_Bools;
    std::shared_ptr<CoreData::Datum<int>> m_ResetNode;
    std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> m_DevicesItem;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    std::vector<std::string> m_Sent;
    std::vector<bool> m_Communicating;
    // When true, transmitted frames also go to m_Bus, and Pump hands the bus's frames to the
    // mapping.
    bool m_WithNodes = false;
    canopensim::InProcessBus m_Bus;
};

// A download of 500 (F4 01) to object 0x1017 sub 0, index written high byte first; it is the first
// request of each configuration run.
const std::string HeartbeatTimeRequest = "609: 2B 10 17 00 F4 01 00 00";
// NMT frames on identifier 0 addressed to node 9: start, and reset.
const std::string StartNode = "000: 01 09 00 00 00 00 00 00";
const std::string ResetNode = "000: 81 09 00 00 00 00 00 00";

TEST_F(NodeMappingTest, ConfiguresAndStartsASimulatedNodeAfterItsBootUp)
{
    m_WithNodes = true;
    // The simulated node takes index bytes high byte first, as the mapping sends them by default.
    auto& node = m_Bus.Nodes().AddNode(Node, canopensim::IndexOrder::HighByteFirst);
    node.Objects().SetNumber(0x2000, 0, 0, 1);
    node.Objects().SetNumber(0x2001, 2, 0, 2);
    Build();
    // Two configuration objects, sent after the heartbeat time in the order they are added.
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
        // Records the first frame of each tick, or "-" when the tick sent nothing.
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
    // A boot-up heartbeat (state 0) lets the configuration start at the next tick.
    Receive(0x709, {0x00});
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest});
    // 0x60 confirms the download, which completes the configuration.
    Receive(0x589, {0x60, 0x10, 0x17, 0x00});
    Receive(0x709, {0x7F});
    Receive(0x709, {0x7F});
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{StartNode, StartNode})) << "start repeated with each heartbeat";
    Receive(0x709, {0x05});
    EXPECT_TRUE(TakeSent().empty());
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"609: 40 10 17 00 00 00 00 00"});
    // The read-back answers 1000 (E8 03) instead of 500, so the node is reset and its
    // configuration starts over.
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
        // Each case starts from a node that is not heard, so its first heartbeat counts as the
        // first one.
        m_Devices->SetCommunicatingByNodeID(Part, Node, false);
        Build(c.resetAllowed);
        // Removes lines from earlier builds, so only this case's reports are compared.
        m_Log.Clear();
        for (unsigned state : c.states)
            Receive(0x709, {state});
        EXPECT_EQ(TakeReports(), c.reports);
        EXPECT_EQ(TakeSent(), c.sent);
        // Any heartbeat makes the node heard, whether it was reset or not.
        EXPECT_TRUE(Heard());
    }
}

TEST_F(NodeMappingTest, SilenceIsOneCommunicationFailureAndStopsTheTransmitPDOs)
{
    Build();
    // Kept to show whether the mapping still sends PDOs after the node goes silent.
    auto tx = m_Mapping->AddTransmitPDO(100);
    // The last heartbeat arrives at time 0; 1400 ms later there is no failure yet.
    Receive(0x709, {0x05});
    TakeSent();
    m_Log.Clear();
    m_Communicating.clear();
    Run(1400);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_FALSE(TakeSent().empty()) << "PDOs go out while the node is heard";
    Run(100);
    // The failure is reported between 1400 and 1500 ms after the last heartbeat.
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"CAN Communication Failure - CAN Node ID 9"});
    m_Communicating.clear();
    TakeSent();
    Run(1000);
    EXPECT_TRUE(TakeReports().empty()) << "reported once, not at every tick";
    EXPECT_TRUE(TakeSent().empty());
    // Each of the ten ticks in that second signals "not communicating".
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
    // Transmit PDOs take 0x200, 0x300, 0x400 and 0x500 plus the node, and the receive PDO takes
    // 0x180 plus the node. The fifth transmit PDO, set to 0x249, keeps its offset 0x240.
    EXPECT_EQ(ids, (std::vector<int>{0x209, 0x309, 0x409, 0x509, 0x249, 0x189}));
    m_Mapping->SetNodeId(42);
    ids.clear();
    for (auto& pdo : pdos)
        ids.push_back(pdo->GetMessageId());
    ids.push_back(rx->GetMessageId());
    // With node 42 (0x2A) every identifier keeps its base and takes the new node, so 0x249 becomes
    // 0x26A.
    EXPECT_EQ(ids, (std::vector<int>{0x22A, 0x32A, 0x42A, 0x52A, 0x26A, 0x1AA}));
    EXPECT_EQ(m_Mapping->GetNodeId(), 42);
}

TEST_F(NodeMappingTest, TransmitPDOPeriodAndAChangeBetweenTicks)
{
    Build();
    auto value = CoreData::DiscreteDatum<int>::Create();
    // A 500 ms period is five ticks of 100 ms.
    auto tx = m_Mapping->AddTransmitPDO(500);
    // The 32-bit value fills bytes 0 to 3 low byte first, and the constant fills bytes 4 to 7.
    tx->ConnectValue(ConcreteMappedDatum<int>::Create(value, 32));
    tx->ConnectValue(MappedConstant::Create(32, 0));
    Receive(0x709, {0x00});
    Receive(0x589, {0x60, 0x10, 0x17, 0x00}); // nothing runs: the configuration is complete at the first tick anyway
    // Drops any pending SDO sequences, so only PDO frames count from here on.
    m_Mapping->ClearSequences();
    TakeSent();

    auto ticksWithPDO = [this](int ticks) {
        std::vector<int> at;
        for (int tick = 1; tick <= ticks; ++tick) {
            // A heartbeat at every tick keeps the node heard, so the PDO keeps going out.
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
    // A written change is sent at once, without waiting for the tick.
    value->Write(7);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"209: 07 00 00 00 00 00 00 00"});
    EXPECT_EQ(ticksWithPDO(7), std::vector<int>{6}) << "the next periodic frame at tick 7 of the period";
}

TEST_F(NodeMappingTest, EmergencyIsRecordedAndReported)
{
    Build();
    auto code = CoreData::WriteCachedDatum<int>::GetLocal("EmergencyErrorCode");
    // The code is read from the first two bytes, low byte first: 00 10 gives 0x1000, which is
    // 4096.
    Receive(0x089, {0x00, 0x10, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(code->Read(), 4096);
    const auto lines = m_Log.Texts(LOG_ERR);
    // Five lines: the code and node, then part, serial and module from the registry, then a
    // firmware version.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Received Emergency Code: 0x1000 - CAN Node ID 9");
    EXPECT_EQ(lines[1], "    Part Number: 57203");
    EXPECT_EQ(lines[2], "    Serial Number: 4711");
    EXPECT_EQ(lines[3], "    Module Number: 1");
    EXPECT_EQ(lines[4].compare(0, 22, "    Firmware Version: "), 0);

    m_Log.Clear();
    // Node 33 is 0x21, so its emergency arrives on 0x0A1. No device at node 33 is registered, so
    // the report ends after the part number, and the item takes code 0.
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
    // Makes the reset on emergency stop depend on DashKeyPower being on.
    m_Mapping->RequireKeyPowerForEStopReset();
    Receive(0x709, {0x00});
    Run(100);
    // The configuration is complete here, so the reset below can be seen to restart it.
    Receive(0x589, {0x60, 0x10, 0x17, 0x00});
    EXPECT_TRUE(m_Mapping->IsConfigurationComplete());
    TakeSent();
    m_Log.Clear();

    auto estop = m_Factory.Get<bool>("EStopActive");
    auto key = m_Factory.Get<bool>("DashKeyPower");
    estop->Write(true);
    EXPECT_TRUE(TakeSent().empty()) << "no reset without key power";
    // The stop goes inactive and active again with key power on; only this rising edge resets the
    // node.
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
        // Written false before each build, so the later write is a change from false to true.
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

// A deactivated node's receive PDOs decode eight zero bytes from their source, and a
// counter among their values reads 0 without a stamp: no frame of the bus, which the
// controllers take for no step of the counter.
TEST_F(NodeMappingTest, DeactivatedNodeDecodesZerosAndSendsNoSDO)
{
    Build();
    auto input = CoreData::DiscreteDatum<int>::Create();
    auto counter = CoreData::DiscreteDatum<CoreData::Timestamped<int>>::Create();
    auto rx = m_Mapping->AddReceivePDO(false);
    // Bytes 0 to 3 feed the input, bytes 4 and 5 the timestamped counter, and bytes 6 and 7 a
    // constant.
    rx->ConnectValue(ConcreteMappedDatum<int>::Create(input, 32));
    rx->ConnectValue(ConcreteMappedDatum<CoreData::Timestamped<int>>::Create(counter, 16));
    rx->ConnectValue(MappedConstant::Create(16, 0));
    // 02 01 gives 0x0102 and 34 12 gives 0x1234; the counter takes the frame's timestamp of 3600
    // s.
    Receive(0x189, {0x02, 0x01, 0, 0, 0x34, 0x12, 0, 0}, timespec{3600, 5});
    EXPECT_EQ(input->Read(), 0x0102);
    EXPECT_EQ(counter->Read().value, 0x1234);
    EXPECT_EQ(counter->Read().stamp.tv_sec, 3600);
    Receive(0x709, {0x00});

    m_Mapping->Deactivate();
    // Deactivation sends a reset and writes zero to every receive PDO value, the counter's stamp
    // included.
    EXPECT_EQ(TakeSent(), std::vector<std::string>{ResetNode});
    EXPECT_EQ(input->Read(), 0);
    EXPECT_EQ(counter->Read().value, 0);
    EXPECT_EQ(counter->Read().stamp.tv_sec, 0) << "no frame's stamp";
    EXPECT_EQ(counter->Read().stamp.tv_nsec, 0) << "no frame's stamp";
    Run(300);
    EXPECT_TRUE(TakeSent().empty()) << "SDO requests are held back";
    m_Mapping->Activate();
    Run(100);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest});
}

// Only a request that went onto the bus can fail: one the bus refuses, or one whose
// node is switched off before its time-out, ends without a failure line; the request
// goes out again once the bus takes it, or the node is active again.
TEST_F(NodeMappingTest, ARequestThatDidNotGoOutOrWasCutOffIsNoFailure)
{
    const std::string failure = "Configuration object 0x1017";
    {
        SCOPED_TRACE("the bus refuses");
        Build();
        bool busTakes = false;
        // Replaces the recording slot with one that reports each frame as refused until busTakes
        // is set.
        m_Mapping->m_Transmit.disconnect_all_slots();
        m_Mapping->m_Transmit.connect([&](const CanMessage& frame) {
            if (busTakes)
                m_Sent.push_back(Text(frame));
            return busTakes;
        });
        Receive(0x709, {0x00});
        // Refused at every tick, past the 500 ms time-out, within the heartbeat's 1500 ms.
        Run(1000);
        EXPECT_TRUE(LinesStartingWith(failure).empty());
        EXPECT_FALSE(m_Mapping->IsConfigurationComplete());
        busTakes = true;
        Run(100);
        EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest}) << "sent at the next tick";
        m_Mapping.reset();
    }
    {
        SCOPED_TRACE("switched off while waiting for the answer");
        m_Log.Clear();
        Build();
        Receive(0x709, {0x00});
        Run(100);
        EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest});
        m_Mapping->Deactivate();
        // Past the 500 ms time-out, within the heartbeat's 1500 ms.
        Run(1000);
        EXPECT_TRUE(LinesStartingWith(failure).empty());
        EXPECT_EQ(TakeSent(), std::vector<std::string>{ResetNode}) << "the deactivation's reset, no request";
        m_Mapping->Activate();
        Run(100);
        EXPECT_EQ(TakeSent(), std::vector<std::string>{HeartbeatTimeRequest});
        // Activation logs one notice that the held configuration now runs.
        EXPECT_EQ(m_Log.Texts(LOG_NOTICE), std::vector<std::string>{"Configuration of CAN Node ID 9 (part 57203) held "
                                                                     "while the node was not active: runs now"});
        m_Mapping.reset();
    }
}

TEST_F(NodeMappingTest, ShutdownResetsAndDeactivatesAtTheFirstQuietTick)
{
    Build();
    Receive(0x709, {0x00});
    Run(100);
    TakeSent();
    // Shutdown waits while the heartbeat-time download is still unanswered.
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
    // 0, and values of 128 and above, are no valid node ids; the NMT frame is dropped for each of
    // them.
    for (int id : {0, 128, 10000}) {
        m_Mapping->SetNodeId(id);
        m_Mapping->SendNMT(0x81);
        EXPECT_TRUE(TakeSent().empty()) << id;
    }
    EXPECT_EQ(m_Log.Texts(LOG_ERR).size(), 1u) << "logged once";
}

// A frame shorter than what is read from it changes nothing, restarts nothing, and is
// logged once; a frame of the right length is decoded, whatever stands after its data.
TEST_F(NodeMappingTest, ShortFramesOfEachKindAreNotDecodedAndLoggedOnce)
{
    struct Values {
        int twoBytes, eightBytes, throttled, emergency;
        bool operator==(const Values& o) const
        {
            return twoBytes == o.twoBytes && eightBytes == o.eightBytes && throttled == o.throttled && emergency == o.emergency;
        }
    };
    // Values set by the frames delivered before each case: 34 12, 0B 0A, 04 03 02 01 and 00 10,
    // all low byte first.
    const Values before{0x1234, 0x0A0B, 0x01020304, 0x1000};
    struct Case {
        const char* name;
        std::uint32_t id;
        std::initializer_list<unsigned> bytes;
        unsigned length;
        Values after;
        const char* logged; // the short-frame line, or none
        std::vector<std::string> reports;
        bool configured;
    };
    // Marks the cases that log no short-frame line.
    const char* const noLine = nullptr;
    const Case cases[] = {
        {"PDO reading two bytes, one carried", 0x189, {0x99, 0x99, 0x99}, 1, before,
         "Frame 0x189 of CAN Node ID 9 (part 57203) carries 1 of the 2 data bytes read from it: not decoded", {}, false},
        {"PDO reading two bytes, none carried", 0x189, {0x99, 0x99}, 0, before,
         "Frame 0x189 of CAN Node ID 9 (part 57203) carries 0 of the 2 data bytes read from it: not decoded", {}, false},
        {"PDO reading eight bytes, two carried and stale bytes after", 0x289, {0x01, 0x02, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
         2, before, "Frame 0x289 of CAN Node ID 9 (part 57203) carries 2 of the 8 data bytes read from it: not decoded", {},
         false},
        {"throttled PDO reading four bytes, three carried", 0x389, {0x55, 0x55, 0x55, 0x55}, 3, before,
         "Frame 0x389 of CAN Node ID 9 (part 57203) carries 3 of the 4 data bytes read from it: not decoded", {}, false},
        {"emergency without data", 0x089, {0xFF, 0xFF}, 0, before,
         "Frame 0x089 of CAN Node ID 9 (part 57203) carries 0 of the 2 data bytes read from it: not decoded", {}, false},
        {"emergency of one byte", 0x089, {0x11, 0xFF}, 1, before,
         "Frame 0x089 of CAN Node ID 9 (part 57203) carries 1 of the 2 data bytes read from it: not decoded", {}, false},
        {"heartbeat without data (a stale boot-up state)", 0x709, {0x00}, 0, before,
         "Frame 0x709 of CAN Node ID 9 (part 57203) carries 0 of the 1 data bytes read from it: not decoded", {}, false},
        {"SDO answer of four bytes to the heartbeat-time read-back", 0x589, {0x4B, 0x10, 0x17, 0x00}, 4, before,
         "Frame 0x589 of CAN Node ID 9 (part 57203) carries 4 of the 8 data bytes read from it: not decoded", {}, false},
        // The right length.
        {"PDO reading two bytes, two carried and stale bytes after", 0x189, {0x78, 0x56, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         2, {0x5678, 0x0A0B, 0x01020304, 0x1000}, noLine, {}, false},
        {"throttled PDO reading four bytes, four carried", 0x389, {0x0D, 0x0C, 0x0B, 0x0A}, 4,
         {0x1234, 0x0A0B, 0x0A0B0C0D, 0x1000}, noLine, {}, false},
        {"emergency of two bytes", 0x089, {0x11, 0x22}, 2, {0x1234, 0x0A0B, 0x01020304, 0x2211}, noLine,
         {"Received Emergency Code: 0x2211 - CAN Node ID 9"}, false},
        {"heartbeat of one byte", 0x709, {0x05}, 1, before, noLine, {}, false},
        {"SDO answer of eight bytes with 500", 0x589, {0x4B, 0x10, 0x17, 0x00, 0xF4, 0x01}, 8, before, noLine, {}, true},
    };
    const std::string shortLine = "Frame 0x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_WithNodes = true;
        // Each case starts unheard and with a new mapping, so the boot-up below is a first
        // heartbeat.
        m_Devices->SetCommunicatingByNodeID(Part, Node, false);
        Build();
        auto twoBytes = CoreData::DiscreteDatum<int>::Create();
        auto eightBytes = CoreData::DiscreteDatum<int>::Create();
        auto throttled = CoreData::DiscreteDatum<int>::Create();
        auto emergency = CoreData::DiscreteDatum<int>::Create();
        m_Mapping->SetEmergencyItem(emergency);
        auto rx1 = m_Mapping->AddReceivePDO(false); // data bytes 0 and 1, then blanks and a constant
        // Only the 16-bit item is read from the frame; the null value and the constant are not, so
        // two bytes are enough.
        rx1->ConnectValue(ConcreteMappedDatum<int>::Create(twoBytes, 16));
        rx1->ConnectValue(NullMappedValue::Create(16, 0));
        rx1->ConnectValue(MappedConstant::Create(32, 0));
        auto rx2 = m_Mapping->AddReceivePDO(false); // data bytes 0 to 3, and byte 7
        rx2->ConnectValue(ConcreteMappedDatum<int>::Create(eightBytes, 32));
        rx2->ConnectValue(NullMappedValue::Create(24, 0));
        // The 8-bit item after 24 null bits sits in byte 7, so this PDO needs all eight bytes.
        rx2->ConnectValue(ConcreteMappedDatum<int>::Create(CoreData::DiscreteDatum<int>::Create(), 8));
        auto rx3 = m_Mapping->AddReceivePDO(true);
        // Reads four bytes; the null 32 bits after them are not counted.
        rx3->ConnectValue(ConcreteMappedDatum<int>::Create(throttled, 32));
        rx3->ConnectValue(NullMappedValue::Create(32, 0));

        // Configured and started; the heartbeat time is being read back.
        Deliver(0x709, {0x00});
        Run(100);
        Deliver(0x589, {0x60, 0x10, 0x17, 0x00});
        Deliver(0x709, {0x7F});
        Deliver(0x709, {0x05});
        Run(100);
        EXPECT_EQ(TakeSent(), (std::vector<std::string>{HeartbeatTimeRequest, StartNode, "609: 40 10 17 00 00 00 00 00"}));
        Deliver(0x189, {0x34, 0x12});
        Deliver(0x289, {0x0B, 0x0A, 0x00, 0x00});
        Deliver(0x389, {0x04, 0x03, 0x02, 0x01});
        Deliver(0x089, {0x00, 0x10});
        Run(100); // past the throttle window
        ASSERT_EQ((Values{twoBytes->Read(), eightBytes->Read(), throttled->Read(), emergency->Read()}), before);
        m_Log.Clear();

        // The case's frame goes out with its own length; the Run gives any tick or time-out a
        // chance to react to it.
        Deliver(c.id, c.bytes, c.length);
        Run(100);
        EXPECT_EQ((Values{twoBytes->Read(), eightBytes->Read(), throttled->Read(), emergency->Read()}), c.after);
        EXPECT_EQ(LinesStartingWith(shortLine), c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
        EXPECT_TRUE(TakeSent().empty()) << "no reset, no configuration again";
        EXPECT_EQ(TakeReports(), c.reports) << "no start-up detected";
        EXPECT_EQ(m_Mapping->IsConfigurationComplete(), c.configured);
        m_Mapping.reset();
    }
}

TEST_F(NodeMappingTest, ShortFramesAreLoggedOncePerIdentifierThenAtMostOnceAMinute)
{
    Build();
    // The PDO reads 64 bits, so every 0x189 frame shorter than eight bytes is short.
    auto rx = m_Mapping->AddReceivePDO(false);
    rx->ConnectValue(ConcreteMappedDatum<int>::Create(CoreData::DiscreteDatum<int>::Create(), 32));
    rx->ConnectValue(ConcreteMappedDatum<int>::Create(CoreData::DiscreteDatum<int>::Create(), 32));
    // Hands a frame of the given length, with no data given, straight to the mapping.
    auto deliver = [this](std::uint32_t id, unsigned length) {
        CanMessage frame = Frame(id, {});
        frame.m_Length = static_cast<std::uint8_t>(length);
        m_Mapping->HandleMessage(frame);
    };
    const std::string head = "Frame 0x";
    // Three short frames of 0x189 and two of 0x089 produce one line per identifier.
    for (int i = 0; i < 3; ++i)
        deliver(0x189, 4);
    deliver(0x089, 1);
    deliver(0x089, 0);
    EXPECT_EQ(LinesStartingWith(head),
              (std::vector<std::string>{
                  "Frame 0x189 of CAN Node ID 9 (part 57203) carries 4 of the 8 data bytes read from it: not decoded",
                  "Frame 0x089 of CAN Node ID 9 (part 57203) carries 1 of the 2 data bytes read from it: not decoded"}));
    m_Log.Clear();
    m_Clock.Advance(CANOpenMapping::ReportPauseMilliseconds - 1);
    // Within the pause after the first line, a short frame is counted, not logged.
    deliver(0x189, 7);
    EXPECT_TRUE(LinesStartingWith(head).empty()) << "within the minute";
    m_Clock.Advance(1);
    deliver(0x189, 0);
    // At the end of the pause the next one is logged with the count: the second and third 4-byte
    // frames and the 7-byte one make 3.
    EXPECT_EQ(LinesStartingWith(head),
              std::vector<std::string>{"Frame 0x189 of CAN Node ID 9 (part 57203) carries 0 of the 8 data bytes read "
                                       "from it: not decoded (3 more since the last report)"});

    // While the node id is not assigned, only the heartbeat is looked at, and it too
    // needs its state byte.
    m_Log.Clear();
    m_Mapping->ClearAssigned();
    m_Mapping->Activate();
    deliver(0x709, 0);
    deliver(0x189, 0);
    EXPECT_EQ(LinesStartingWith(head), std::vector<std::string>{"Frame 0x709 of CAN Node ID 9 (part 57203) carries 0 of "
                                                                "the 1 data bytes read from it: not decoded"});
}

// A node that refuses one object of its configuration, or never answers for it: the
// object is asked for again at every tick after its time-out, the node is not started,
// and the failure is logged when it starts, once a minute while it lasts and once when
// the object goes through.
TEST_F(NodeMappingTest, ARefusedConfigurationObjectIsRetriedAndLoggedUntilItGoesThrough)
{
    const struct {
        const char* name;
        std::uint32_t abortCode; // 0: the node does not answer
        bool standardIndexOrder;
        const char* failed;
    } cases[] = {
        {"refused", 0x06020000, false, "failed: abort code 0x06020000; attempt 1, retrying"},
        {"refused, CiA 301 index order", 0x06090011, true, "failed: abort code 0x06090011; attempt 1, retrying"},
        {"never answered", 0, false, "failed: no answer; attempt 1, retrying"},
    };
    const std::string head = "Configuration object 0x2001 sub 2 of CAN Node ID 9 (part 57203) ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bus per case, so no node or queued frame carries over.
        canopensim::InProcessBus bus;
        auto& node = bus.Nodes().AddNode(Node, c.standardIndexOrder ? canopensim::IndexOrder::CiA301
                                                                    : canopensim::IndexOrder::HighByteFirst);
        node.Objects().SetNumber(0x2000, 0, 0, 1);
        node.Objects().SetNumber(0x2001, 2, 0, 2);
        // The simulated node refuses downloads to 0x2001 sub 2 with the case's abort code.
        node.Faults().refused = canopensim::NodeFaults::RefusedObject{0x2001, 2, c.abortCode};
        // The case starts unheard, so the node's boot-up counts as a start-up.
        m_Devices->SetCommunicatingByNodeID(Part, Node, false);
        Build(true, c.standardIndexOrder);
        // Adds a slot next to the fixture's recording one; m_WithNodes is false, so only this slot
        // carries frames to the case's bus.
        m_Mapping->m_Transmit.connect([&bus](const CanMessage& frame) { return bus.Send(frame); });
        for (auto builder : {SDO_Builder::Download(0x2000).SetValue(MappedConstant::Create(8, 0x11)),
                             SDO_Builder::Download(0x2001).SetSubIndex(2).SetValue(MappedConstant::Create(16, 0x2233))})
            m_Mapping->AddSDO(c.standardIndexOrder ? builder.SwapIndexBytes() : builder);
        auto run = [&](int milliseconds) {
            for (int t = 0; t < milliseconds; t += 10) {
                m_Clock.Advance(10);
                bus.Pump([this](const CanMessage& frame) { m_Mapping->HandleMessage(frame); });
            }
        };
        // Downloads of 0x2001 sub 2 sent so far.
        auto attempts = [this] {
            int count = 0;
            for (const auto& frame : m_Sent)
                count += frame.compare(0, 7, "609: 2B") == 0 && frame.compare(14, 2, "02") == 0;
            return count;
        };
        m_Log.Clear();
        node.Boot();
        run(5000);
        EXPECT_EQ(LinesStartingWith(head), std::vector<std::string>{head + c.failed}) << "logged once";
        // From 300 ms on, once per time-out of 500 ms and the tick that follows it.
        EXPECT_GE(attempts(), 8) << "asked again after each time-out";
        EXPECT_LE(attempts(), 10);
        EXPECT_EQ(node.State(), 0x7F) << "not started";

        // A minute after the first report, the next one.
        run(57000);
        const auto lines = LinesStartingWith(head);
        ASSERT_EQ(lines.size(), 2u);
        // Only the head and "failed:" are compared, since the attempt number has changed.
        EXPECT_EQ(lines[1].compare(0, head.size() + 7, head + "failed:"), 0) << lines[1];
        EXPECT_GT(attempts(), 100) << "the retries go on";
        EXPECT_EQ(node.State(), 0x7F);

        // The node takes the object: one line, and the node is started.
        node.Faults().refused.reset();
        // Attempts so far, which the line for the success must report.
        const int failed = attempts();
        run(2000);
        const auto done = LinesStartingWith(head + "done after ");
        EXPECT_EQ(done, std::vector<std::string>{head + "done after " + std::to_string(failed) + " failed attempts"});
        EXPECT_EQ(LinesStartingWith(head).size(), 3u);
        EXPECT_EQ(node.Objects().Number(0x2001, 2), 0x2233u);
        EXPECT_EQ(node.State(), 0x05);

        // Refused again after a reset of the node: a new failure, logged at once.
        m_Log.Clear();
        node.Faults().refused = canopensim::NodeFaults::RefusedObject{0x2001, 2, c.abortCode};
        // An NMT reset (0x81) reboots the simulated node, so its configuration runs again from the
        // start.
        node.HandleNmt(0x81);
        run(1000);
        EXPECT_EQ(LinesStartingWith(head), std::vector<std::string>{head + c.failed});
        // Clears the sent frames, so the next case counts its attempts from zero.
        m_Sent.clear();
        m_Mapping.reset();
    }
}

} // namespace
