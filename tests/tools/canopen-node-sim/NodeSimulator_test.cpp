/*
 * Tests a simulated set of CANopen nodes driven through an in-process bus on a virtual clock. It
 * covers NMT state changes and heartbeats, expedited and block SDO transfers run by the
 * controller's own sequence classes, injected node faults, script lines, module profiles, LSS
 * renumbering of factory devices and valve feedback periods. The fixture adds two nodes with
 * opposite index byte orders, boots them and clears the log. Each test then starts a sequence that
 * sends onto the bus, advances the clock in 10 ms steps and pumps the answers back to the
 * sequence. It checks what the bus logged. m_Clock and m_Timeout are not declared here; they come
 * from the SdoTest base.
 */
#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SdoTestSupport.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/MappedConstant.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "CAN/CANOpen/LSS_Handler.h"
#include "tools/canopen-node-sim/InProcessBus.h"
#include "tools/canopen-node-sim/ModuleProfiles.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

using canopensim::IndexOrder;
using canopensim::InProcessBus;
using canopensim::NodeFaults;
using canopensim::SimulatedNode;
using cantest::Frame;
using cantest::Hex;
using cantest::NumberValue;
using Bytes = std::vector<unsigned char>;
using cantest::Serializer;

// The simulated nodes on the virtual clock, and a controller that runs one sequence.
class NodeSimulatorTest : public cantest::SdoTest {
protected:
    NodeSimulatorTest()
    {
        // Node 9 takes index bytes high byte first and node 5 takes them in CiA 301 order, so
        // every test meets both orders. The tests read the third argument back as object 0x1018
        // sub 2 and the fourth as 0x1018 sub 4.
        m_Bus.Nodes().AddNode(9, IndexOrder::HighByteFirst, 3325481, 0x0A0B0C0D);
        m_Bus.Nodes().AddNode(5, IndexOrder::CiA301, 3324476, 77);
        // The log is cleared after booting so that each test sees only the frames its own steps
        // caused, not the boot-up frames.
        m_Bus.Nodes().BootAll();
        m_Bus.ClearLog();
    }

    // Valid only for ids that the fixture or the test has added, because the returned pointer is
    // dereferenced unchecked.
    SimulatedNode& Node(unsigned char id) { return *m_Bus.Nodes().Node(id); }

    // Starts the sequence and lets the bus run for the time given.
    void Run(SDO_Sequence& sequence, std::int64_t milliseconds = 0)
    {
        // Every frame the sequence sends goes onto the shared bus, and m_Timeout is the sequence's
        // own time-out.
        sequence.Start([this](const CanMessage& frame) { return m_Bus.Send(frame); }, m_Timeout);
        Let(sequence, milliseconds);
    }
    // Time passes; answers reach the sequence as they come.
    void Let(SDO_Sequence& sequence, std::int64_t milliseconds)
    {
        // Only SDO responses of the sequence's node reach it: for node 9 that is 0x589. Heartbeats
        // and other nodes' answers are pumped but dropped.
        auto deliver = [&sequence](const CanMessage& frame) {
            if (frame.m_Id == 0x580u + sequence.GetNodeId())
                sequence.HandleResponse(frame);
        };
        // One pump before any time passes lets an immediate answer arrive at time zero. The loop
        // then rounds up to whole 10 ms steps: 5 ms gives one step of 10 ms, and 0 gives none.
        m_Bus.Pump(deliver);
        for (std::int64_t step = 0; step < milliseconds; step += 10) {
            m_Clock.Advance(10);
            m_Bus.Pump(deliver);
        }
    }
    // The frames of the log with the identifier, as "id: bytes" texts.
    std::vector<std::string> Logged(std::uint32_t id) const
    {
        std::vector<std::string> texts;
        for (const auto& frame : m_Bus.Log())
            if (frame.m_Id == id)
                texts.push_back(Hex(frame));
        return texts;
    }

    InProcessBus m_Bus;
};

TEST_F(NodeSimulatorTest, NmtResetsBootAndHeartbeatFollowsObject1017)
{
    // With the boot period of 500 ms, one second holds two pre-operational heartbeats (state
    // 0x7F).
    m_Clock.Advance(1000);
    EXPECT_EQ(Logged(0x709), (std::vector<std::string>{"7F 00 00 00 00 00 00 00", "7F 00 00 00 00 00 00 00"}));
    m_Bus.ClearLog();

    // NMT command 0x01 to node 9 alone; node 9's next heartbeat shows operational (0x05) while
    // node 5 stays pre-operational.
    m_Bus.Nodes().HandleFrame(Frame(0x000, {0x01, 0x09}));
    m_Clock.Advance(500);
    EXPECT_EQ(Logged(0x709), std::vector<std::string>{"05 00 00 00 00 00 00 00"});
    EXPECT_EQ(Logged(0x705), std::vector<std::string>{"7F 00 00 00 00 00 00 00"}) << "only node 9 started";
    m_Bus.ClearLog();

    // Reset of node 9 alone, then of every node: boot-up at once, pre-operational after.
    for (unsigned target : {9u, 0u}) {
        // Command 0x81 resets a node; target 0 addresses every node, so node 5 sends a boot-up
        // only in that round.
        m_Bus.Nodes().HandleFrame(Frame(0x000, {0x81, target}));
        EXPECT_EQ(Logged(0x709), std::vector<std::string>{"00 00 00 00 00 00 00 00"});
        EXPECT_EQ(Logged(0x705).size(), target == 0 ? 1u : 0u);
        m_Bus.ClearLog();
        m_Clock.Advance(500);
        EXPECT_EQ(Logged(0x709), std::vector<std::string>{"7F 00 00 00 00 00 00 00"});
        m_Bus.ClearLog();
    }

    // 1000 ms written to a CiA 301 node (index bytes low first), then 0: no heartbeat.
    for (unsigned long period : {1000ul, 0ul}) {
        // 0x1710 is object 0x1017 with its index bytes low first, as node 5 expects. Over 2000 ms
        // a 1000 ms period gives two heartbeats, and 0 gives none.
        auto write = SingleSDO_Sequence::CreateDownload(0x1710, 0, MappedConstant::Create(16, period), false);
        write->SetNodeId(5);
        Run(*write);
        EXPECT_TRUE(write->IsComplete()) << period;
        m_Bus.ClearLog();
        m_Clock.Advance(2000);
        EXPECT_EQ(Logged(0x705).size(), period ? 2u : 0u);
    }
    // A reset brings back the period of the boot.
    m_Bus.Nodes().HandleFrame(Frame(0x000, {0x81, 0x05}));
    m_Bus.ClearLog();
    m_Clock.Advance(1000);
    EXPECT_EQ(Logged(0x705).size(), 2u);
}

TEST_F(NodeSimulatorTest, ExpeditedTransfersEndToEnd)
{
    struct Case {
        const char* what;
        NodeFaults faults;
        std::int64_t wait;
        bool completes;
        unsigned long value;
    };
    // The command bytes in the case names are the expedited upload answers the node is made to
    // give: 0x4B for two bytes, 0x43 for four, 0x42 with no size, and 0x41 to begin a segmented
    // upload, which this sequence does not complete.
    NodeFaults late300, late700, abort, silent, two, four, unsized, segmented;
    late300.lateMilliseconds = 300;
    late700.lateMilliseconds = 700;
    abort.abort = true;
    silent.silent = true;
    two.uploadAnswer = NodeFaults::UploadAnswer::TwoBytes;
    four.uploadAnswer = NodeFaults::UploadAnswer::FourBytes;
    unsized.uploadAnswer = NodeFaults::UploadAnswer::Unsized;
    segmented.uploadAnswer = NodeFaults::UploadAnswer::Segmented;
    const Case cases[] = {
        {"natural", NodeFaults(), 0, true, 0x1234},
        {"0x4B", two, 0, true, 0x1234},
        {"0x43", four, 0, true, 0x1234},
        {"0x42", unsized, 0, true, 0x1234},
        {"0x41", segmented, 500, false, 0},
        {"abort", abort, 500, false, 0},
        {"silent", silent, 500, false, 0},
        {"late within the time-out", late300, 300, true, 0x1234},
        {"later than the time-out", late700, 500, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object is set again in each case so that each case reads the same two-byte 0x1234,
        // whatever the case before it did.
        Node(9).Objects().SetNumber(0x2001, 0, 0x1234, 2);
        Node(9).Faults() = c.faults;
        auto value = std::make_shared<NumberValue>(16, true);
        auto upload = SingleSDO_Sequence::CreateUpload(0x2001, 0, value, false);
        upload->SetNodeId(9);
        Run(*upload, c.wait);
        EXPECT_EQ(upload->IsComplete(), c.completes);
        EXPECT_FALSE(upload->IsRunning());
        EXPECT_EQ(value->value, c.value);
        // Pumping after a further second clears out any late answer, so it cannot reach the next
        // case's sequence.
        m_Clock.Advance(1000); // late answers drain
        m_Bus.Pump(nullptr);
    }
    // The faults are cleared so that the identity and write checks below run against a node that
    // answers normally.
    Node(9).Faults() = NodeFaults();

    // The identity of both nodes, each in its index order; a missing object is refused.
    auto serial = std::make_shared<NumberValue>(32, true);
    // Node 9 reads the index high byte first, so 0x1018 is sent as it stands; node 5 gets the same
    // object as 0x1810.
    auto high = SingleSDO_Sequence::CreateUpload(0x1018, 4, serial, false);
    high->SetNodeId(9);
    Run(*high);
    EXPECT_EQ(serial->value, 0x0A0B0C0Du);
    auto product = std::make_shared<NumberValue>(32, true);
    auto cia = SingleSDO_Sequence::CreateUpload(0x1810, 2, product, false);
    cia->SetNodeId(5);
    Run(*cia);
    EXPECT_EQ(product->value, 3324476u);
    // Node 9 reads 0x1810 as an object it does not hold. It aborts with 0x06020000, and its answer
    // echoes the index bytes as they were received, followed by the code low byte first.
    auto missing = SingleSDO_Sequence::CreateUpload(0x1810, 2, product, false);
    missing->SetNodeId(9);
    Run(*missing, 500);
    EXPECT_FALSE(missing->IsComplete());
    EXPECT_EQ(Logged(0x589).back(), "80 18 10 02 00 00 02 06");

    // Written, then read back.
    Node(9).Objects().SetNumber(0x2005, 1, 0, 4);
    auto write = SingleSDO_Sequence::CreateDownload(0x2005, 1, std::make_shared<NumberValue>(32, true, 0xCAFE), false);
    write->SetNodeId(9);
    Run(*write);
    EXPECT_TRUE(write->IsComplete());
    EXPECT_EQ(Node(9).Objects().Number(0x2005, 1), 0xCAFEu);
}

// One refused object: every transfer of it is aborted with the code (or never
// answered, with code 0), in either index order; its neighbours are served.
TEST_F(NodeSimulatorTest, ARefusedObjectIsAbortedOrLeftUnansweredAndItsNeighboursAreServed)
{
    enum Transfer { Upload, Download, BlockDownload };
    const struct {
        const char* name;
        unsigned char node;
        // For node 5 the request carries 0x0520, which that node reads in CiA 301 order as object
        // 0x2005.
        unsigned short sentIndex; // as the request carries it
        Transfer transfer;
        // The other subindex is 1 - subIndex: refusing 1 leaves 0 served, and refusing 0 leaves 1
        // served.
        unsigned char subIndex;   // refused; the other of 0 and 1 is served
        std::uint32_t abortCode;
        std::vector<std::string> answers;
    } cases[] = {
        {"upload, high byte first", 9, 0x2005, Upload, 1, 0x06020000, {"80 20 05 01 00 00 02 06"}},
        {"upload, CiA 301", 5, 0x0520, Upload, 1, 0x06020000, {"80 05 20 01 00 00 02 06"}},
        {"download", 9, 0x2005, Download, 1, 0x06090011, {"80 20 05 01 11 00 09 06"}},
        {"block download", 9, 0x2005, BlockDownload, 0, 0x06020000, {"80 20 05 00 00 00 02 06"}},
        {"never answered", 9, 0x2005, Upload, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedNode& node = Node(c.node);
        // Both subindices start at 7, so the check after the refused transfer shows that a
        // download of 5 wrote nothing.
        node.Objects().SetNumber(0x2005, 0, 7, 4);
        node.Objects().SetNumber(0x2005, 1, 7, 4);
        node.Faults().refused = NodeFaults::RefusedObject{0x2005, c.subIndex, c.abortCode};
        m_Bus.ClearLog();
        std::shared_ptr<SDO_Sequence> refused;
        // The false condition selects the standard CRC; the legacy table is exercised later in the
        // block transfer test.
        if (c.transfer == BlockDownload)
            refused = BlockSDO_Sequence::CreateDownload(c.sentIndex, std::make_shared<Serializer>(Bytes{1, 2}),
                                                        CoreData::MakeFalseCondition(), false);
        else if (c.transfer == Download)
            refused = SingleSDO_Sequence::CreateDownload(c.sentIndex, c.subIndex,
                                                         std::make_shared<NumberValue>(32, true, 5), false);
        else
            refused = SingleSDO_Sequence::CreateUpload(c.sentIndex, c.subIndex, std::make_shared<NumberValue>(32, true), false);
        refused->SetNodeId(c.node);
        Run(*refused, 500);
        EXPECT_FALSE(refused->IsComplete());
        // The abort echoes the index bytes as sent, so the CiA 301 case shows 05 20. With abort
        // code 0 the node stays silent and nothing is logged.
        EXPECT_EQ(Logged(0x580u + c.node), c.answers);
        EXPECT_EQ(node.Objects().Number(0x2005, c.subIndex), 7u) << "not written";

        auto value = std::make_shared<NumberValue>(32, true);
        auto neighbour = SingleSDO_Sequence::CreateUpload(c.sentIndex, 1 - c.subIndex, value, false);
        neighbour->SetNodeId(c.node);
        Run(*neighbour);
        EXPECT_TRUE(neighbour->IsComplete());
        EXPECT_EQ(value->value, 7u);
        // The faults are cleared before the next case, so each case refuses only its own subindex.
        node.Faults() = NodeFaults();
    }
    // Told to stop refusing, the node serves the object.
    auto value = std::make_shared<NumberValue>(32, true);
    auto upload = SingleSDO_Sequence::CreateUpload(0x2005, 1, value, false);
    upload->SetNodeId(9);
    Run(*upload);
    EXPECT_TRUE(upload->IsComplete());
    EXPECT_EQ(value->value, 7u);
}

TEST_F(NodeSimulatorTest, BlockTransfersEndToEnd)
{
    // The bytes are unsigned char, so iota wraps and the 1000 bytes run 0 to 255 and then start
    // again at 0.
    Bytes data(1000);
    std::iota(data.begin(), data.end(), 0);
    Node(9).Objects().Set(0x1F51, 0, {});
    for (unsigned blockSize : {127u, 1u, 5u}) {
        // The node's block size governs downloads; 1 and 5 force many short blocks, while 127 is
        // the largest block the protocol allows.
        Node(9).SetBlockSize(blockSize);
        auto serializer = std::make_shared<Serializer>(data);
        auto download = BlockSDO_Sequence::CreateDownload(0x1F51, serializer, CoreData::MakeFalseCondition(), false);
        download->SetNodeId(9);
        Run(*download);
        EXPECT_TRUE(download->IsComplete()) << blockSize;
        EXPECT_EQ(Node(9).Objects().Get(0x1F51, 0), data) << blockSize;
    }

    for (unsigned blockSize : {1u, 4u, 127u}) {
        auto serializer = std::make_shared<Serializer>();
        // For uploads the controller chooses the block size, so it is passed to the sequence
        // rather than set on the node.
        auto upload = BlockSDO_Sequence::CreateUpload(0x1F51, blockSize, serializer, CoreData::MakeFalseCondition(), false);
        upload->SetNodeId(9);
        Run(*upload);
        EXPECT_TRUE(upload->IsComplete()) << blockSize;
        // The serializer must receive the whole object in exactly one delivery, not in pieces.
        ASSERT_EQ(serializer->delivered.size(), 1u);
        EXPECT_EQ(serializer->delivered[0], data);
    }

    // A wrong CRC: nothing delivered, the node hears the abort at the time-out, and the
    // next try goes through.
    Node(9).Faults().wrongCrc = true;
    auto serializer = std::make_shared<Serializer>();
    auto upload = BlockSDO_Sequence::CreateUpload(0x1F51, 1, serializer, CoreData::MakeFalseCondition(), false);
    upload->SetNodeId(9);
    Run(*upload, 500);
    EXPECT_FALSE(upload->IsComplete());
    EXPECT_FALSE(upload->IsRunning());
    EXPECT_TRUE(serializer->delivered.empty());
    // The controller sends the abort on 0x609 with code 0x05040000 written low byte first.
    EXPECT_EQ(Logged(0x609).back(), "80 1F 51 00 05 04 00 00");
    Node(9).Faults().wrongCrc = false;
    // The same sequence object is started again and completes once the fault is gone.
    Run(*upload);
    EXPECT_TRUE(upload->IsComplete());

    // A node with the legacy table agrees only with a controller told to use it.
    Bytes odd = {0x7A, 0x7A, 0xA1};
    Node(9).SetLegacyCrc(true);
    for (bool legacy : {false, true}) {
        auto download = BlockSDO_Sequence::CreateDownload(0x1F51, std::make_shared<Serializer>(odd),
                                                          legacy ? CoreData::MakeTrueCondition() : CoreData::MakeFalseCondition(), false);
        download->SetNodeId(9);
        Run(*download, 500);
        EXPECT_EQ(download->IsComplete(), legacy);
    }
    // Only the round that used the legacy table completed, so the object holds the odd bytes.
    EXPECT_EQ(Node(9).Objects().Get(0x1F51, 0), odd);

    // Segments lost on the way: the download times out; the node forgets the broken
    // transfer after its own time-out, so the next try goes through.
    Node(9).SetLegacyCrc(false);
    Node(9).SetBlockSize(127);
    // A queue limit of 10 frames cannot hold a 127-segment block, so segments are dropped and
    // Dropped counts them.
    m_Bus.SetQueueLimit(10);
    auto lossy = BlockSDO_Sequence::CreateDownload(0x1F51, std::make_shared<Serializer>(data), CoreData::MakeFalseCondition(), false);
    lossy->SetNodeId(9);
    Run(*lossy, 500);
    EXPECT_FALSE(lossy->IsComplete());
    EXPECT_GT(m_Bus.Dropped(), 0u);
    m_Bus.SetQueueLimit(0);
    // The node only forgets the broken transfer after SimulatedNode::TransferTimeout has passed,
    // so the retry finds it idle.
    m_Clock.Advance(SimulatedNode::TransferTimeout);
    Run(*lossy);
    EXPECT_TRUE(lossy->IsComplete());
    EXPECT_EQ(Node(9).Objects().Get(0x1F51, 0), data);
}

TEST_F(NodeSimulatorTest, ScriptLinesSendFramesAtTheirTimes)
{
    std::string error;
    // A leading number delays the frame by that many milliseconds; a line without one is sent at
    // once, and the log pads it to eight bytes.
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("250 089#1000010000000000", error)) << error;
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("189#0102", error)) << error;
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("  # a comment", error));
    EXPECT_TRUE(m_Bus.Nodes().ScheduleLine("", error));
    EXPECT_EQ(Logged(0x189), std::vector<std::string>{"01 02 00 00 00 00 00 00"});
    EXPECT_TRUE(Logged(0x089).empty());
    m_Clock.Advance(250);
    EXPECT_EQ(Logged(0x089), std::vector<std::string>{"10 00 01 00 00 00 00 00"});

    // Each of these lines is rejected with a non-empty error: a time that is not a number, a
    // negative time, a time with no frame, an extra word and an odd count of hex digits.
    for (const char* bad : {"x 181#00", "-5 181#00", "100", "100 181#00 extra", "181#0"}) {
        error.clear();
        EXPECT_FALSE(m_Bus.Nodes().ScheduleLine(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A duplicate id throws, and so do ids 0 and 128.
    EXPECT_THROW(m_Bus.Nodes().AddNode(9, IndexOrder::CiA301), std::invalid_argument);
    EXPECT_THROW(m_Bus.Nodes().AddNode(0, IndexOrder::CiA301), std::invalid_argument);
    EXPECT_THROW(m_Bus.Nodes().AddNode(128, IndexOrder::CiA301), std::invalid_argument);
}

// The operator-side modules answer every object the control program configures on them,
// in their index order, and report the firmware version they were given.
TEST_F(NodeSimulatorTest, OperatorModulesHoldTheObjectsTheirConfigurationListNeeds)
{
    struct Object {
        std::uint16_t index;
        std::uint8_t subIndex;
    };
    // The common objects that the 8-bit-version kinds other than the one at node 16 also hold.
    const std::vector<Object> joystick = {{0x200A, 0}, {0x200B, 0}, {0x2010, 0}, {0x2016, 1}, {0x2016, 2}, {0x200C, 0},
                                          {0x200D, 0}, {0x2011, 0}, {0x1018, 4}, {0x2018, 0}, {0x2017, 0}, {0x2027, 0},
                                          {0x2021, 0}, {0x200F, 0}, {0x2026, 0}, {0x2028, 0}};
    const struct {
        const char* kind;
        unsigned char node;
        std::vector<Object> has;
        std::vector<Object> lacks;
        Object version;
        unsigned versionBits;
    } cases[] = {
        {"tzlr", 11, {{0x200E, 0}, {0x2020, 0}, {0x2025, 0}, {0x201B, 1}, {0x201B, 5}}, {{0x2012, 1}, {0x2014, 0}},
         {0x2018, 0}, 8},
        {"varkstell", 19, {{0x2012, 1}, {0x2012, 2}, {0x2013, 0}, {0x2014, 0}, {0x2022, 0}},
         {{0x200E, 0}, {0x2020, 0}, {0x2025, 0}, {0x201B, 1}}, {0x2018, 0}, 8},
        {"grip", 10, {{0x1800, 5}, {0x1805, 5}, {0x1804, 1}, {0x1805, 1}, {0x6421, 3}, {0x6421, 5}, {0x6423, 0},
                      {0x6426, 1}, {0x6426, 2}}, {{0x2018, 0}}, {0x100A, 0}, 32},
        {"oi", 16, {{0x2002, 0}, {0x2006, 0}}, {{0x2018, 0}}, {0x2001, 0}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const canopensim::ModuleProfile* profile = canopensim::FindProfile(c.kind);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->defaultNodeId, c.node);
        // The third argument is the firmware version read back below as 37, and the fourth is the
        // serial number held in 0x1018 sub 4.
        SimulatedNode& node = m_Bus.Nodes().AddModule(*profile, c.node, 37, 4711);
        std::vector<Object> has = c.has;
        // Node 16 is the oi kind; of the kinds here, only tzlr and varkstell get the common list
        // added.
        if (c.versionBits == 8 && c.node != 16)
            has.insert(has.end(), joystick.begin(), joystick.end());
        for (const Object& object : has)
            EXPECT_TRUE(node.Objects().Has(object.index, object.subIndex)) << std::hex << object.index << " " << int(object.subIndex);
        for (const Object& object : c.lacks)
            EXPECT_FALSE(node.Objects().Has(object.index, object.subIndex)) << std::hex << object.index;
        EXPECT_EQ(node.Objects().Number(0x1018, 2), profile->partNumber);
        EXPECT_EQ(node.Objects().Number(0x1018, 4), 4711u);

        // The version as the controller reads it, in the node's index order.
        const unsigned short index = profile->order == IndexOrder::CiA301
                                         ? static_cast<unsigned short>((c.version.index >> 8) | (c.version.index << 8))
                                         : c.version.index;
        auto value = std::make_shared<NumberValue>(c.versionBits, true);
        auto read = SingleSDO_Sequence::CreateUpload(index, c.version.subIndex, value, false);
        read->SetNodeId(c.node);
        Run(*read);
        EXPECT_TRUE(read->IsComplete());
        EXPECT_EQ(value->value, 37u);
    }
}

} // namespace

namespace {

// Factory devices share their kind's default id until LSS moves them; the new id is
// taken at the next NMT reset, or at once by option, and a later reset brings the
// device back to its factory id.
TEST_F(NodeSimulatorTest, FactoryDevicesShareTheirDefaultIdUntilLssMovesThem)
{
    const auto& tenPort = *canopensim::FindProfile("10port");
    for (bool atOnce : {false, true}) {
        InProcessBus bus;
        bus.Nodes().SetLssTakesIdAtOnce(atOnce);
        // Both factory modules get the profile's default id; the boot-up count on 0x70F shows that
        // id is 15.
        bus.Nodes().AddFactoryModule(tenPort, 20, 111);
        bus.Nodes().AddFactoryModule(tenPort, 20, 222);
        bus.Nodes().BootAll();
        auto frames = [&](std::uint32_t id) {
            std::vector<std::string> texts;
            for (const auto& frame : bus.Log())
                if (frame.m_Id == id)
                    texts.push_back(Hex(frame));
            return texts;
        };
        EXPECT_EQ(frames(0x70F).size(), 2u) << "both boot at 15";
        bus.ClearLog();
        // Both answer a serial number request at 15.
        bus.Send(Frame(0x60F, {0x40, 0x10, 0x18, 0x04}));
        bus.Pump(nullptr);
        EXPECT_EQ(frames(0x58F).size(), 2u);
        bus.ClearLog();

        // The second is selected by its LSS address (vendor and revision 0) and given 59.
        for (const CanMessage& request : {MakeLssRequest32(0x40, 0), MakeLssRequest32(0x41, 3306417),
                                          MakeLssRequest32(0x42, 0), MakeLssRequest32(0x43, 222),
                                          MakeLssRequest(0x11, 59), MakeLssRequest(0x04, 0)})
            bus.Send(request);
        bus.Pump(nullptr);
        // One selection reply and one id reply come back, so only the device with serial 222
        // matched the address.
        EXPECT_EQ(frames(0x7E4), (std::vector<std::string>{"44 01 00 00 00 00 00 00", "11 00 00 00 00 00 00 00"}));
        // Unless the option is set, the new id takes effect only at a reset. The reset addressed
        // to 15 leaves serial 111 at 15, as the check below shows.
        if (!atOnce) {
            EXPECT_EQ(bus.Nodes().NodeBySerial(222)->NodeId(), 15) << "until the next reset";
            bus.Send(Frame(0x000, {0x81, 15}));
            bus.Pump(nullptr);
        }
        EXPECT_EQ(bus.Nodes().NodeBySerial(222)->NodeId(), 59);
        EXPECT_EQ(bus.Nodes().NodeBySerial(111)->NodeId(), 15);
        // The boot-up on 0x73B is 0x700 plus 59, so the moved device boots under its new id.
        EXPECT_EQ(frames(0x73B), std::vector<std::string>{"00 00 00 00 00 00 00 00"}) << "boot-up at the new id";

        // A reset of the moved device brings it back to its factory id.
        bus.Send(Frame(0x000, {0x81, 59}));
        bus.Pump(nullptr);
        EXPECT_EQ(bus.Nodes().NodeBySerial(222)->NodeId(), 15);
    }
    // This adds to the fixture bus, where node 9 already exists, so the id clashes.
    EXPECT_THROW(m_Bus.Nodes().AddModule(tenPort, 9, 20), std::invalid_argument) << "a chosen id stays unique";
}

} // namespace

namespace {

// A valve module sends its feedback counters every 100 ms once started, or at the
// period its node was given (the fb= option): 5 ms to a second, as modules do.
TEST_F(NodeSimulatorTest, AValveModuleSendsItsFeedbackAtItsOwnPeriod)
{
    const canopensim::ModuleProfile* tenPort = canopensim::FindProfile("10port");
    ASSERT_TRUE(tenPort);
    m_Bus.Nodes().AddModule(*tenPort, 15, 20);
    m_Bus.Nodes().AddModule(*tenPort, 14, 20);
    // The period applies to the node added last, here node 14; the throw after node 3 shows that
    // the latest node must be a valve module.
    m_Bus.Nodes().SetFeedbackPeriod(20);
    EXPECT_THROW(m_Bus.Nodes().SetFeedbackPeriod(0), std::invalid_argument);
    m_Bus.Nodes().AddNode(3, IndexOrder::CiA301);
    EXPECT_THROW(m_Bus.Nodes().SetFeedbackPeriod(20), std::invalid_argument) << "no valve module";
    for (unsigned node : {14u, 15u})
        m_Bus.Send(Frame(0x000, {0x01, node}));
    // The start commands are pumped with a handler that discards them, so the nodes act on them
    // before the log is cleared.
    m_Bus.Pump([](const CanMessage&) {});
    m_Bus.ClearLog();
    for (int step = 0; step < 100; ++step) {
        m_Clock.Advance(10);
        m_Bus.Pump([](const CanMessage&) {});
    }
    // A hundred 10 ms steps make one second: ten frames at the 100 ms default, and fifty at 20 ms.
    EXPECT_EQ(Logged(0x18F).size(), 10u) << "every 100 ms";
    EXPECT_EQ(Logged(0x18E).size(), 50u) << "every 20 ms";
}

} // namespace
