// The node ids of kinds fitted more than once, handed out from 60 down, beside modules
// at fixed ids (hub 6, operator interface 16, simulator 20, the Oxvel grip 10, and the
// 10-port and the direct module fitted once at their factory ids 15 and 13): no two
// modules share a node id and none is outside 1..127; a configuration with more
// modules than the pool holds is reported, naming the first module left without one,
// which stays off the bus with the modules after it.
#include "app/CANopenStartup.h"
#include "CAN/MappingTestSupport.h"
#include "support/LssNetworkRig.h"
#include "modules/LSS_Info.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lss_node_pool_test {
namespace {

using coredata::test::CaseName;
using coredata::test::NamedCase;

constexpr unsigned TwentyPort = 57203, TenPort = 3306417, Direct = 57241, Oxvel = 738120;
// The ids from 60 down that nothing else on can0 uses.
constexpr unsigned PoolSize = 45;

class LssNodePool : public cantest::ItemTest, public ::testing::WithParamInterface<NamedCase<unsigned>> {
protected:
    LssNodePool() : m_Rig((m_Factory.SeedExternalItems(), m_Factory)) {}

    // The Oxvel grip, the 10-port and the direct module once each, and the pooled
    // 20-ports (part number, module number).
    static std::vector<std::pair<unsigned, unsigned>> Configuration(unsigned pooled)
    {
        std::vector<std::pair<unsigned, unsigned>> modules = {{Oxvel, 1}, {TenPort, 1}, {Direct, 1}};
        for (unsigned number = 1; number <= pooled; ++number)
            modules.push_back({TwentyPort, number});
        return modules;
    }

    coredata::test::LssNetworkRig m_Rig;
};

TEST_P(LssNodePool, EveryModuleHasANodeOfItsOwnOrTheFirstWithoutOneIsReported)
{
    const unsigned pooled = GetParam().value;
    const auto modules = Configuration(pooled);
    m_Rig.Configure(modules);
    m_Rig.Run(1000);

    // Every mapping built, by node id; the fixed ones where they belong.
    std::map<int, std::pair<unsigned, unsigned>> nodes;
    unsigned connected = 0;
    for (const auto& module : m_Rig.m_Modules->Modules()) {
        const auto mapping = module->GetBuiltMapping();
        if (!mapping)
            continue;
        const int node = mapping->GetNodeId();
        const std::pair<unsigned, unsigned> which{module->GetPartNumber(), module->GetModuleNumber()};
        EXPECT_GE(node, 1) << which.first << "-" << which.second;
        EXPECT_LE(node, 127) << which.first << "-" << which.second;
        const auto [other, fresh] = nodes.emplace(node, which);
        EXPECT_TRUE(fresh) << "node " << node << ": " << which.first << "-" << which.second << " and "
                           << other->second.first << "-" << other->second.second;
        connected += which.first == TwentyPort;
    }
    for (const auto& [part, node] : std::vector<std::pair<unsigned, int>>{{TenPort, 15}, {Direct, 13}, {Oxvel, 10}})
        EXPECT_EQ(m_Rig.ModuleOf(part, 1).GetBuiltMapping()->GetNodeId(), node) << part;
    EXPECT_EQ(m_Rig.ModuleOf(TwentyPort, 1).GetBuiltMapping()->GetNodeId(), 60);
    // Every frame to a node goes to a module's, or to the factory id where new 20-ports
    // are asked for their serial numbers.
    const int factoryId = static_cast<int>(m_Rig.m_Setup->Kind(TwentyPort)->DefaultNodeId());
    for (const CanMessage& frame : m_Rig.m_Bus.Log()) {
        const int node = static_cast<int>(frame.m_Id & 0x7F);
        if (frame.m_Id >= 0x180 && frame.m_Id < 0x780) {
            EXPECT_TRUE(nodes.count(node) == 1 || node == factoryId) << std::hex << frame.m_Id;
        }
    }

    const std::vector<std::string> fatal = TakeFatalErrors();
    if (pooled <= PoolSize) {
        EXPECT_EQ(connected, pooled);
        EXPECT_TRUE(fatal.empty()) << fatal.front();
        return;
    }
    EXPECT_EQ(connected, PoolSize);
    EXPECT_EQ(fatal, std::vector<std::string>{
                         "LSS set-up: no free CANopen node id for module 46 of part 57203: the node ids from 60 down to "
                         "1 that no other device uses (45) are given out to the modules of kinds fitted more than once; "
                         "this module and the ones after it are left off the bus"});
    // No device is moved to a module left off the bus.
    EXPECT_EQ(m_Rig.m_Setup->Kind(TwentyPort)->FindModule(PoolSize + 1), nullptr);
}

// 40 is what the ids from 60 to 21 hold; from 41 on the pool goes below the simulator's 20.
const NamedCase<unsigned> PooledCounts[] = {{"Forty", 40}, {"FortyOne", 41}, {"FortySix", 46},
                                            {"Sixty", 60}, {"SixtyOne", 61}, {"TwoHundredFiftySix", 256}};

INSTANTIATE_TEST_SUITE_P(Configurations, LssNodePool, ::testing::ValuesIn(PooledCounts), CaseName());

// The start's NMT resets and the pool agree: the ids the start resets, before the
// set-up connects anything, are those the modules then use, each once, pooled and
// fixed alike, then the holding node 18. The hub (6) and the operator interface (16)
// are never reset: their node mappings do not allow it. 41 pooled modules reach 17,
// 42 reach 12, 45 the pool's last id 2, and the 46th has none.
class LssStartupResets : public LssNodePool {};

TEST_P(LssStartupResets, GoToEveryIdTheModulesUseEachOnceThenTheHoldingNode)
{
    const unsigned pooled = GetParam().value;
    const auto modules = Configuration(pooled);
    m_Rig.Walk(modules);
    CANopenStartup::ResetNodes(*m_Rig.m_Processor, m_Rig.m_Setup->StartupResetNodeIds());
    const std::size_t resetFrames = m_Rig.m_Bus.Log().size();
    m_Rig.m_Setup->Connect(m_Rig.m_Processor);
    m_Rig.Run(1000);
    TakeFatalErrors();

    std::multiset<int> reset;
    std::vector<int> order;
    for (std::size_t i = 0; i < m_Rig.m_Bus.Log().size(); ++i) {
        const CanMessage& frame = m_Rig.m_Bus.Log()[i];
        if (frame.m_Id != 0x000 || frame.m_Data[0] != 0x81)
            continue;
        EXPECT_LT(i, resetFrames) << "a reset of node " << int(frame.m_Data[1]) << " after the set-up began";
        reset.insert(frame.m_Data[1]);
        order.push_back(frame.m_Data[1]);
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), 18) << "the holding node last";
    std::multiset<int> used{18};
    for (const auto& module : m_Rig.m_Modules->Modules())
        if (const auto mapping = module->GetBuiltMapping())
            if (mapping->GetNodeId() != 6 && mapping->GetNodeId() != 16)
                used.insert(mapping->GetNodeId());
    EXPECT_EQ(reset, used);
    const int lowest = m_Rig.ModuleOf(TwentyPort, std::min(pooled, PoolSize)).GetBuiltMapping()->GetNodeId();
    EXPECT_EQ(reset.count(lowest), 1u) << "the last pooled module's node " << lowest;
}

const NamedCase<unsigned> ResetPooledCounts[] = {
    {"FortyOne", 41}, {"FortyTwo", 42}, {"FortyFive", 45}, {"FortySix", 46}};

INSTANTIATE_TEST_SUITE_P(Configurations, LssStartupResets, ::testing::ValuesIn(ResetPooledCounts), CaseName());

} // namespace
} // namespace lss_node_pool_test
