/*
 * Tests SimulatorModule against a simulated node 20: how the hardware revision letter item sets
 * the revision number, what transmit frame 0x214 carries and when it is sent, and that
 * SimulatorPresent stays false without a node. StartNode registers the module, connects its
 * mapping, boots the node and runs 2000 ms, so the mapping is configured before a test looks at
 * the bus.
 */
#include "modules/SimulatorModule.h"
#include "NodeBench.h"

#include <gtest/gtest.h>

namespace {

using moduletest::Strings;

class SimulatorModuleTest : public moduletest::NodeBench {
protected:
    // The default simulator module at node 20, its node booted and configured.
    std::shared_ptr<CANOpenMapping> StartNode(SimulatorModule& module)
    {
        Register(SimulatorModule::PartNumber, 1, 20);
        auto mapping = module.GetMapping(m_Devices);
        Connect(mapping);
        AddNode("simulator", 20, 20, 100020).Boot();
        Run(2000);
        return mapping;
    }
};

TEST_F(SimulatorModuleTest, RevisionLetterSetsTheRevisionNumberOnlyForALetterOfTheTable)
{
    m_Factory.Declare<std::string>("Version_HardwareConfigRev", "C");
    SimulatorModule module(SimulatorModule::PartNumber, 1);
    EXPECT_EQ(Stored<int>("HardwareConfig_Revision_int"), 0) << "a letter already there waits for its next change";

    const struct {
        const char* letter;
        int number;
    } cases[] = {{"C", 2}, {"R", 17}, {"S", 17}, {"c", 17}, {"AB", 17}, {"", 17}, {"A", 0}};
    for (const auto& c : cases) {
        Store<std::string>("Version_HardwareConfigRev", c.letter);
        EXPECT_EQ(Stored<int>("HardwareConfig_Revision_int"), c.number) << '"' << c.letter << '"';
    }
}

TEST_F(SimulatorModuleTest, TransmitPdoCarriesKeyPowerShutdownAndTheConfiguration)
{
    SimulatorModule module(SimulatorModule::PartNumber, 1);
    m_Factory.Declare<int>("Version_HardwareConfig_int", 258);
    Store<std::string>("Version_HardwareConfigRev", "C");
    Store<bool>("DashKeyPower", true);
    StartNode(module);
    EXPECT_TRUE(Stored<bool>("SimulatorPresent"));

    // Every 300 ms while nothing changes.
    TakeSent(0x214);
    Run(900);
    // Byte 0 holds key power as 0x01 and shutdown as 0x02. Bytes 1–2 hold 258 low byte first (02
    // 01), and byte 3 holds 2 for revision C.
    EXPECT_EQ(TakeSent(0x214), Strings(3, "214: 01 02 01 02 00 00 00 00"));

    // A shutdown request goes out at once.
    Store<bool>("ShutdownImmediately", true);
    EXPECT_EQ(TakeSent(0x214), Strings{"214: 03 02 01 02 00 00 00 00"});
    Run(100);
    Store<bool>("DashKeyPower", false);
    EXPECT_EQ(TakeSent(0x214), Strings{"214: 02 02 01 02 00 00 00 00"});
}

TEST_F(SimulatorModuleTest, WithoutTheNodeSimulatorPresentStaysFalse)
{
    Register(SimulatorModule::PartNumber, 1, 20);
    SimulatorModule module(SimulatorModule::PartNumber, 1);
    Connect(module.GetMapping(m_Devices));
    Run(3000);
    EXPECT_FALSE(Stored<bool>("SimulatorPresent"));
    EXPECT_TRUE(TakeSent(0x214).empty()) << "no periodic frame for a silent node";
}

} // namespace
