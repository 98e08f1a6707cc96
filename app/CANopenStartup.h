#pragma once

#include <functional>
#include <memory>

class CANMessageProcessor;
class CommStateValidator;
class DeviceManager;
class EStopWiringVerifier;
class LSS_SetupVisitor;
class LegacyFirmwareDetector;
class ShutdownObserver;
class SystemModuleList;
class UnknownHeartbeatHandler;

// The CANopen network of can0 as the normal start-up leaves it running: unknown
// heartbeats answered by a reset, every module at its node id (LSS set-up and
// pairing), the joystick controllers under the shutdown sequence, and the network
// monitors. Lives until the program ends.
class CANopenStartup {
public:
    // Declares what the set-up and the monitors get and no one else declares, then
    // builds everything in start-up order on the modules of the list (the configuration
    // has been read and the nodes reset). beforeConnect runs after the module walks,
    // just before the module mappings are built and connected.
    CANopenStartup(const std::shared_ptr<SystemModuleList>& modules, const std::shared_ptr<DeviceManager>& devices,
                   const std::shared_ptr<CANMessageProcessor>& can0, ShutdownObserver* shutdown,
                   const std::function<void()>& beforeConnect = {});
    ~CANopenStartup();
    CANopenStartup(const CANopenStartup&) = delete;
    CANopenStartup& operator=(const CANopenStartup&) = delete;

    // Recovery mode drives the hub alone: its node mapping at node 6 on can0.
    static void ConnectHubOnly(const std::shared_ptr<SystemModuleList>& modules,
                               const std::shared_ptr<DeviceManager>& devices,
                               const std::shared_ptr<CANMessageProcessor>& can0);

private:
    std::shared_ptr<UnknownHeartbeatHandler> m_UnknownHeartbeats;
    std::unique_ptr<LSS_SetupVisitor> m_Setup;
    std::unique_ptr<LegacyFirmwareDetector> m_Legacy;
    std::unique_ptr<CommStateValidator> m_CommState;
    std::unique_ptr<EStopWiringVerifier> m_EStopWiring;
};

// The rows of the store the hub's node mapping gets, declared with the catalogue's
// defaults where the store lacks them.
void DeclareHubMappingItems();
