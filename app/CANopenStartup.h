#pragma once

#include "CoreData/Datum.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CANMessageProcessor;
class CANOpenMapping;
class ICANBus;
class DeviceManager;
class JoystickVisitor;
class LSS_SetupVisitor;
class LegacyFirmwareDetector;
class ShutdownObserver;
class SystemModuleList;
class UnknownHeartbeatHandler;

// The CANopen network of can0 as the normal start-up leaves it running: unknown
// heartbeats answered by a reset, every module at its node id (LSS set-up and
// pairing), the joystick controllers under the shutdown sequence, and the detector of
// old module firmware. Lives until the program ends; its parts go in reverse order.
class CANopenStartup {
public:
    // Declares what the set-up gets and no one else declares, then
    // builds everything in start-up order on the modules of the list (the configuration
    // has been read): the LSS set-up walks the list, the node ids the modules will use
    // are reset (ResetNodes with LSS_SetupVisitor::StartupResetNodeIds), then the
    // mappings are built and connected. can0 is the processor of the bus can0Bus, on
    // which the LSS set-up sends its NMT resets. beforeConnect runs after the module
    // walks, just before the module mappings are built and connected.
    CANopenStartup(const std::shared_ptr<SystemModuleList>& modules, const std::shared_ptr<DeviceManager>& devices,
                   const std::shared_ptr<CANMessageProcessor>& can0, const std::shared_ptr<ICANBus>& can0Bus,
                   ShutdownObserver* shutdown, const std::function<void()>& beforeConnect = {});
    ~CANopenStartup();
    CANopenStartup(const CANopenStartup&) = delete;
    CANopenStartup& operator=(const CANopenStartup&) = delete;

    // The NMT resets of the normal start, before any LSS activity: reset-node to each
    // node id of the list (none 0, which resets every node on the bus), then to node 18,
    // the holding node of devices not paired yet.
    static void ResetNodes(CANMessageProcessor& can0, const std::vector<unsigned>& nodes);

    // Recovery mode drives the hub alone: its node mapping at node 6 on can0. Returns
    // the mapping (empty without a hub).
    static std::shared_ptr<CANOpenMapping> ConnectHubOnly(const std::shared_ptr<SystemModuleList>& modules,
                                                          const std::shared_ptr<DeviceManager>& devices,
                                                          const std::shared_ptr<CANMessageProcessor>& can0);

private:
    std::shared_ptr<UnknownHeartbeatHandler> m_UnknownHeartbeats;
    std::unique_ptr<LSS_SetupVisitor> m_Setup;
    std::unique_ptr<JoystickVisitor> m_Joysticks;
    std::shared_ptr<CoreData::Datum<CoreData::RegisteredDeviceList>> m_Devices;
    std::unique_ptr<LegacyFirmwareDetector> m_Legacy;
};

// The rows of the store the hub's node mapping gets, declared with the catalogue's
// defaults where the store lacks them.
void DeclareHubMappingItems();
