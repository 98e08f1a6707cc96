/*
 * Exercises LegacyMapping, which watches for the heartbeat of one legacy node and, on seeing it,
 * raises the LegacyWQEDetected flag and moves the module's CANOpenMapping and its registered
 * device entry to that node. The fixture registers one device, part 57241 module 1 at node 13, in
 * a DeviceManager that both mappings share, and counts every write of the flag. The module moves
 * only after SetMapping has been called.
 */
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/LegacyMapping.h"
#include "CoreData/TimerFactory.h"
#include "app/DeviceManager.h"

#include "MappingTestSupport.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using cantest::Frame;

const unsigned WqePart = 57241;
const int WqeNode = 13;
const int LegacyNode = 5;

class Legacy : public cantest::ItemTest {
protected:
    Legacy()
    {
        CoreData::RegisteredDevice device;
        device.PartNumber = WqePart;
        device.ModuleNumber = 1;
        device.NodeID = WqeNode;
        // The list must exist in the factory before the DeviceManager below is built from it.
        Item<CoreData::RegisteredDeviceList>("Devices", CoreData::RegisteredDeviceList{device});
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Detected = Item<bool>("LegacyWQEDetected", false);
        // Counting writes tells a repeated detection apart from a single one, since the value
        // reads true either way.
        m_Detected->changed = [this](CoreData::Datum<bool>&, const bool&) { ++m_DetectedWrites; };
        Item<bool>("EStopActive", false);
        m_Mapping = NodeMapping(WqePart, WqeNode);
        m_Legacy = std::make_shared<LegacyMapping>(WqePart, LegacyNode, m_Factory.Get<bool>("LegacyWQEDetected"), m_Devices);
    }

    std::shared_ptr<CANOpenMapping> NodeMapping(unsigned part, int node)
    {
        return std::make_shared<CANOpenMapping>(part, node, true, m_Devices, false, CoreData::TimerFactory::Make(500, false));
    }

    // Gives the node ID the DeviceManager holds for its first registered device, the only one the
    // fixture adds.
    unsigned CachedNodeId() { return m_Devices->GetDevices().front().NodeID; }

    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CoreData::Datum<bool>> m_Detected;
    int m_DetectedWrites = 0;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    std::shared_ptr<LegacyMapping> m_Legacy;
};

TEST_F(Legacy, HeartbeatSetsDetectionOnceAndMovesTheModuleToTheLegacyNode)
{
    m_Legacy->SetMapping(m_Mapping);
    // Cleared first so that IsActive afterwards shows only what this heartbeat did.
    m_Mapping->ClearAssigned();
    // 0x700 + 5 = 0x705 is the legacy node's heartbeat.
    m_Legacy->HandleMessage(Frame(0x700 + LegacyNode, {0x7F}));
    EXPECT_TRUE(m_Detected->Read());
    EXPECT_EQ(m_DetectedWrites, 1);
    EXPECT_EQ(m_Mapping->GetNodeId(), LegacyNode);
    EXPECT_TRUE(m_Mapping->IsActive());
    EXPECT_EQ(CachedNodeId(), static_cast<unsigned>(LegacyNode));

    // Already there: nothing else happens.
    m_Mapping->ClearAssigned();
    m_Legacy->HandleMessage(Frame(0x700 + LegacyNode, {0x05}));
    EXPECT_EQ(m_DetectedWrites, 1);
    EXPECT_FALSE(m_Mapping->IsActive());
    EXPECT_TRUE(TakeFatalErrors().empty());
}

TEST_F(Legacy, OnlyItsOwnHeartbeatCounts)
{
    m_Legacy->SetMapping(m_Mapping);
    // 0x70D is the module's own heartbeat, 0x085 and 0x585 carry node 5 under other function
    // codes, and 0x700 is node 0; none of them detects or moves anything.
    for (std::uint32_t id : {0x700u + WqeNode, 0x080u + LegacyNode, 0x580u + LegacyNode, 0x700u})
        m_Legacy->HandleMessage(Frame(id, {5}));
    EXPECT_FALSE(m_Detected->Read());
    EXPECT_EQ(m_Mapping->GetNodeId(), WqeNode);
    EXPECT_EQ(CachedNodeId(), static_cast<unsigned>(WqeNode));
}

TEST_F(Legacy, WithoutModuleMappingOnlyDetects)
{
    m_Detected->Write(true);
    m_DetectedWrites = 0;
    // The flag is already true and its counter reset; this heartbeat writes nothing, and with no
    // mapping set the registered node stays 13.
    m_Legacy->HandleMessage(Frame(0x700 + LegacyNode));
    EXPECT_EQ(m_DetectedWrites, 0);
    EXPECT_EQ(CachedNodeId(), static_cast<unsigned>(WqeNode));
}

TEST_F(Legacy, UnregisteredDeviceIsReportedAndTheModuleStillMoves)
{
    // Part 57268 is not registered, so heartbeat 0x707 reports a fatal error yet still moves the
    // mapping to node 7 and adds no device.
    auto other = NodeMapping(57268, 11);
    LegacyMapping legacy(57268, 7, m_Factory.Get<bool>("LegacyWQEDetected"), m_Devices);
    legacy.SetMapping(other);
    legacy.HandleMessage(Frame(0x707));
    EXPECT_EQ(other->GetNodeId(), 7);
    EXPECT_EQ(TakeFatalErrors(), std::vector<std::string>{"Module # 1 Part # 57268 was not found in the registered devices"});
    EXPECT_EQ(m_Devices->GetDevices().size(), 1u);
}

} // namespace
