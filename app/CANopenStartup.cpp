/*
 * Brings up the CANopen network on can0 in a fixed order. Store rows are declared and an
 * unknown-heartbeat handler is attached. The LSS set-up and the joystick visitor then walk the
 * module list, the node ids in use are reset, and the module mappings are connected. Last, a
 * detector of old firmware is built on the registered device list. The object keeps each helper it
 * builds for as long as it lives, while ConnectHubOnly connects the hub's mapping alone.
 */
#include "app/CANopenStartup.h"

#include "app/DeviceManager.h"
#include "app/ExternalItems.h"
#include "app/ShutdownObserver.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/LegacyFirmwareDetector.h"
#include "CAN/CANOpen/UnknownHeartbeatHandler.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "modules/HubModule.h"
#include "modules/JoystickVisitor.h"
#include "modules/LSS_SetupVisitor.h"
#include "modules/SystemModuleList.h"

#include <cstdint>

namespace {

// Period of the timer handed to the unknown-heartbeat handler.
const int UnknownHeartbeatPeriodMilliseconds = 5000;

// The display edits the pairing tables; a store without one gets an empty table.
void DeclarePairingTables()
{
    auto factory = CoreData::Factory::latest();
    for (const char* name : {"Varkstell_PairingInfo", "WQE_PairingInfo", "RX27_PairingInfo", "TZLR_PairingInfo",
                             "TenPort_PairingInfo", "TwentyPort_PairingInfo"})
        factory->Declare<CoreData::ByteBlock>(name, CoreData::ByteBlock{1});
}

} // namespace

// Called from both the full start-up and ConnectHubOnly, so the hub's mapping finds its rows
// either way.
void DeclareHubMappingItems()
{
    ExternalItems::Declare({"Hub_IN1_Pullup", "Hub_IN2_Pullup", "Hub_IN3_Pullup"});
}

CANopenStartup::CANopenStartup(const std::shared_ptr<SystemModuleList>& modules,
                               const std::shared_ptr<DeviceManager>& devices,
                               const std::shared_ptr<CANMessageProcessor>& can0, const std::shared_ptr<ICANBus>& can0Bus,
                               ShutdownObserver* shutdown, const std::function<void()>& beforeConnect)
{
    DeclarePairingTables();
    DeclareHubMappingItems();

    // Nodes that answer on can0 although no device list knows them are reset again.
    m_UnknownHeartbeats = std::make_shared<UnknownHeartbeatHandler>();
    // The handler checks heartbeats against both the store's Devices list and the local
    // DefaultDevices list. It is attached to can0 both as a transmitter and as a mapping.
    m_UnknownHeartbeats->SetTimer(CoreData::TimerFactory::Make(UnknownHeartbeatPeriodMilliseconds, true));
    m_UnknownHeartbeats->AddDeviceList(CoreData::Factory::latest()->Get<CoreData::RegisteredDeviceList>("Devices"));
    m_UnknownHeartbeats->AddDeviceList(
        CoreData::LocalFactory::GetDatum<CoreData::RegisteredDeviceList>("DefaultDevices", false));
    can0->ConnectTransmitter(m_UnknownHeartbeats);
    can0->AddMapping(m_UnknownHeartbeats);

    // The set-up gets its own manager over the local DefaultDevices list, made afresh here.
    m_Setup = std::make_unique<LSS_SetupVisitor>(devices, MakeDefaultDevicesManager(), can0Bus);
    // This walk comes before ResetNodes, which then resets the ids the set-up reports.
    modules->Accept(*m_Setup);
    // Every node the modules will use boots afresh before the set-up talks to it.
    ResetNodes(*can0, m_Setup->StartupResetNodeIds());
    // Joystick mappings register with the shutdown sequence when Connect builds them.
    m_Joysticks = std::make_unique<JoystickVisitor>(shutdown);
    modules->Accept(*m_Joysticks);
    // An empty beforeConnect is skipped.
    if (beforeConnect)
        beforeConnect();
    m_Setup->Connect(can0);

    // The Devices handle is fetched after Connect and kept for the detector, which is declared
    // after it and so is destroyed first.
    m_Devices = CoreData::Factory::latest()->Get<CoreData::RegisteredDeviceList>("Devices");
    m_Legacy = std::make_unique<LegacyFirmwareDetector>(m_Devices);
}

// Members go in reverse declaration order: the firmware detector first, the heartbeat handler
// last.
CANopenStartup::~CANopenStartup() = default;

// Ids outside 1 to 127 and the holding id are skipped in the loop, so the holding node is reset
// exactly once, and last. Repeats in the list are reset each time: for {6, 0, 18, 200, 6} the
// resets go to 6, 6, then 18.
void CANopenStartup::ResetNodes(CANMessageProcessor& can0, const std::vector<unsigned>& nodes)
{
    for (const unsigned node : nodes)
        if (node >= 1 && node <= 127 && node != LSS_SetupVisitor::HoldingNodeId)
            can0.ResetNode(static_cast<std::uint8_t>(node));
    can0.ResetNode(static_cast<std::uint8_t>(LSS_SetupVisitor::HoldingNodeId));
}

std::shared_ptr<CANOpenMapping> CANopenStartup::ConnectHubOnly(const std::shared_ptr<SystemModuleList>& modules,
                                                               const std::shared_ptr<DeviceManager>& devices,
                                                               const std::shared_ptr<CANMessageProcessor>& can0)
{
    auto hub = modules->GetHubModule();
    // Without a hub nothing is declared or connected.
    if (!hub)
        return nullptr;
    DeclareHubMappingItems();
    auto mapping = hub->GetMapping(devices);
    can0->AddMapping(mapping);
    can0->ConnectTransmitter(mapping);
    return mapping;
}
