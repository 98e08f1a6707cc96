/*
 * Runs a Module's CANopen node mapping against an in-process simulated node on a virtual clock.
 * BenchModule defines the mapping: two SDO downloads, one upload read as a restart reason, and one
 * receive PDO feeding a 16-bit input. The fixture registers the device record, builds the
 * DeviceManager and mapping, and records every transmitted frame as text while forwarding it to
 * the bus. Run then advances the clock in 10 ms steps and pumps the node's replies back into the
 * mapping. The tests check the configuration order, node start and heartbeat read-back, PDO
 * decoding, and how a missing device record is reported through LOG_CRIT "FATAL ERROR" lines.
 */
#include "app/DeviceManager.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/MappedConstant.h"
#include "CAN/NullMappedValue.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/TimerFactory.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/Module.h"
#include "modules/ModuleVisitor.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <vector>

namespace {
// A namespace of its own keeps this fixture apart from the module bench's one of the same name.
namespace modulenodetest {

// Node 9 puts SDO requests on 0x609, NMT start bytes at 01 09, and the receive PDO on 0x189.
constexpr unsigned Part = 57203;
constexpr int Node = 9;

// A module kind for tests: it writes two objects, reads its reset reason from 0x2002
// and receives one PDO with a 16-bit input.
class BenchModule : public Module {
public:
    using Module::Module;
    // Visitors are not needed by these tests, so accepting one does nothing.
    void Accept(ModuleVisitor&) override {}
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override
    {
        auto mapping = MakeNodeMapping(devices, true, false);
        // 8-bit 0x11 to 0x2000 sub 0, seen as "2F 20 00 00 11".
        mapping->AddSDO(SDO_Builder::Download(0x2000).SetValue(MappedConstant::Create(8, 0x11)));
        // 16-bit 0x2233 to 0x2001 sub 2, sent little-endian as "33 22".
        mapping->AddSDO(SDO_Builder::Download(0x2001).SetSubIndex(2).SetValue(MappedConstant::Create(16, 0x2233)));
        // The upload of 0x2002 is read by CanOpenNodeRestartMappedValue; the node's value there is
        // logged as a watchdog reset in the first test.
        mapping->AddSDO(SDO_Builder::Upload(0x2002).SetValue(std::make_shared<CanOpenNodeRestartMappedValue>(
            devices->GetDeviceByModuleNumber(GetPartNumber(), GetModuleNumber()), devices, mapping.get())));
        // The PDO carries 16 bits of input, then 16 and 32 ignored bits, for 8 bytes in all; bytes
        // 34 12 give 0x1234.
        auto pdo = mapping->AddReceivePDO(false);
        pdo->ConnectValue(ConcreteMappedDatum<int>::Create(input, 16));
        pdo->ConnectValue(NullMappedValue::Create(16, 0));
        pdo->ConnectValue(NullMappedValue::Create(32, 0));
        return mapping;
    }

    // Created with the module, so the test can read what the PDO wrote.
    std::shared_ptr<CoreData::DiscreteDatum<int>> input = CoreData::DiscreteDatum<int>::Create();
};

std::string Text(const CanMessage& frame)
{
    char text[40];
    std::snprintf(text, sizeof text, "%03X:", static_cast<unsigned>(frame.m_Id));
    std::string out = text;
    // All data bytes are printed whatever the frame length, so texts always show eight bytes.
    for (unsigned char byte : frame.m_Data) {
        std::snprintf(text, sizeof text, " %02X", byte);
        out += text;
    }
    return out;
}

class ModuleNodeTest : public ::testing::Test {
protected:
    ModuleNodeTest()
    {
        factory.SeedExternalItems();
        fatal = factory.Get<bool>("FatalSystemError");
        // Starts false so that any fatal report would show as a change.
        fatal->Write(false);
    }

    void Register(unsigned module, int node)
    {
        CoreData::RegisteredDevice device;
        device.PartNumber = Part;
        device.ModuleNumber = module;
        device.NodeID = static_cast<unsigned>(node);
        // Writes a list holding only this device, replacing any earlier registration.
        factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write(CoreData::RegisteredDeviceList{device});
    }

    std::shared_ptr<CANOpenMapping> Connect(BenchModule& module)
    {
        // The manager is built here, after Register, so it reads the record the test set up.
        devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                  CoreData::TimerFactory::Make(100, true));
        auto mapping = module.GetMapping(devices);
        mapping->m_Transmit.connect([this](const CanMessage& frame) {
            sent.push_back(Text(frame));
            bus.Send(frame);
            return true;
        });
        return mapping;
    }

    void Run(std::shared_ptr<CANOpenMapping> mapping, int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            clock.Advance(10);
            bus.Pump([&](const CanMessage& frame) { mapping->HandleMessage(frame); });
        }
    }

    // The moved-from vector is cleared because its state after the move is not guaranteed.
    std::vector<std::string> TakeSent()
    {
        auto taken = std::move(sent);
        sent.clear();
        return taken;
    }

    std::vector<std::string> FatalErrors()
    {
        std::vector<std::string> found;
        for (const auto& line : log.Texts(LOG_CRIT))
            if (line.rfind("FATAL ERROR: ", 0) == 0)
                found.push_back(line.substr(13));
        return found;
    }

    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    coredata::test::LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<bool>> fatal;
    std::shared_ptr<DeviceManager> devices;
    canopensim::InProcessBus bus;
    std::vector<std::string> sent;
};

TEST_F(ModuleNodeTest, ModuleNodeIsConfiguredStartedAndCheckedAgainstASimulatedNode)
{
    Register(1, Node);
    BenchModule module(Part, 1);
    auto& node = bus.Nodes().AddNode(Node, canopensim::IndexOrder::HighByteFirst);
    node.Objects().SetNumber(0x2000, 0, 0, 1);
    node.Objects().SetNumber(0x2001, 2, 0, 2);
    node.Objects().SetNumber(0x2002, 0, 5, 1);
    auto mapping = Connect(module);
    EXPECT_EQ(mapping->GetNodeId(), Node) << "the node id of the module's record";

    node.Boot();
    Run(mapping, 10);
    EXPECT_TRUE(log.Contains("Start-up detected - CAN Node ID 9"));
    std::vector<std::string> perTick;
    // One SDO request per 100 ms: 500 to 0x1017 (producer heartbeat time), then 0x2000, 0x2001,
    // the 0x2002 upload, and then nothing.
    for (int tick = 0; tick < 5; ++tick) {
        Run(mapping, 100);
        const auto frames = TakeSent();
        EXPECT_LE(frames.size(), 1u) << "one request per tick";
        perTick.push_back(frames.empty() ? "-" : frames.front());
    }
    EXPECT_EQ(perTick, (std::vector<std::string>{"609: 2B 10 17 00 F4 01 00 00", "609: 2F 20 00 00 11 00 00 00",
                                                 "609: 2B 20 01 02 33 22 00 00", "609: 40 20 02 00 00 00 00 00", "-"}));
    EXPECT_TRUE(log.Contains("Watch Dog Timer Reset - CAN Node ID 9"));
    // 0x7F is pre-operational: the node is not started until every SDO has finished.
    EXPECT_EQ(node.State(), 0x7F) << "not started while the configuration ran";

    Run(mapping, 300);
    // After configuration an NMT start goes to node 9, and the node turns operational (0x05).
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"000: 01 09 00 00 00 00 00 00"});
    EXPECT_EQ(node.State(), 0x05);
    Run(mapping, 600);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{"609: 40 10 17 00 00 00 00 00"}) << "heartbeat time read back";
    Run(mapping, 1000);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(mapping->IsConfigurationComplete());
    EXPECT_TRUE(devices->IsCommunicatingByNodeID(Part, Node));

    mapping->HandleMessage([] {
        CanMessage pdo;
        pdo.m_Id = 0x189;
        pdo.m_Data[0] = 0x34;
        pdo.m_Data[1] = 0x12;
        return pdo;
    }());
    EXPECT_EQ(module.input->Read(), 0x1234);
    // Deactivating zeroes the PDO-fed inputs.
    module.DeactivateCAN();
    EXPECT_EQ(module.input->Read(), 0) << "a switched-off module's inputs read zero";
    EXPECT_TRUE(FatalErrors().empty());
}

TEST_F(ModuleNodeTest, MissingRecordIsReportedOnceAndAddressesNoNode)
{
    // Only module 2 is registered, so module 1 has no record.
    Register(2, Node);
    BenchModule module(Part, 1);
    auto mapping = Connect(module);
    EXPECT_EQ(mapping->GetPartNumber(), Part) << "the module's own part number";
    Run(mapping, 3000);
    mapping->HandleMessage([] {
        CanMessage heartbeat;
        heartbeat.m_Id = 0x710; // node 16: the low byte of the missing record's node id 10000
        heartbeat.m_Data[0] = 0x05;
        return heartbeat;
    }());
    EXPECT_TRUE(TakeSent().empty()) << "no NMT to node 0 or any other node";
    // Each missing record is logged once despite 3 s of running and the heartbeat.
    EXPECT_EQ(FatalErrors(), (std::vector<std::string>{"Module # 1 Part # 57203 was not found in the registered devices",
                                                      "Node ID 10000 Part # 57203 was not found in the registered devices"}));
}

} // namespace modulenodetest
} // namespace
