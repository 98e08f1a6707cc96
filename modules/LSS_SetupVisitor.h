#pragma once

#include "CAN/CANOpen/CANOpenNetwork.h"
#include "CoreData/Datum.h"
#include "modules/ModuleVisitor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CANMessageProcessor;
class CANOpenMapping;
class IDeviceManager;
class ICANBus;
class LSS_Handler;
class LSS_Info;
class LegacyMapping;
class Module;

// Gives every module of the walked list its CANopen node id on can0 and connects the
// module's node mapping to the can0 processor:
//   hub 6, Oxvel grip 10, operator interface 16, simulator 20 (fixed);
//   a kind of the pairing table (Varkstell 19, WQE 13, RX27 14, TZLR 11, 10-port 15,
//   20-port 9) fitted once: at that factory default node id;
//   fitted several times: a node id each from a pool counted down from 60, across the
//   kinds in that order, the devices moved there by LSS after their pairing tables
//   ("<Kind>_PairingInfo", serial number -> module number). The pool skips every id
//   used otherwise on can0 (the ids above, 18, the controller's 3 and 4, the old
//   firmware's 1 and 5) and ends at 1: a module left without an id is reported as a
//   fatal error and stays off the bus, as do the pooled modules after it.
// A device whose serial number the table lacks enters it unpaired (module 0) and, like
// every unpaired one, is parked at node 18. Serves the display's "ResetNode" requests.
//
//   LSS_SetupVisitor lss(devices, defaultDevices, can0Bus);
//   modules->Accept(lss);
//   lss.Connect(can0);
class LSS_SetupVisitor : public ModuleVisitor {
public:
    static constexpr unsigned FirstPoolNodeId = 60;
    static constexpr unsigned HoldingNodeId = 18;

    // The default devices are the manager of the in-process "DefaultDevices" list, which
    // keeps the default record of each kind. NMT resets go out on the bus given (can0).
    LSS_SetupVisitor(std::shared_ptr<IDeviceManager> devices, std::shared_ptr<IDeviceManager> defaultDevices,
                     std::shared_ptr<ICANBus> bus);
    ~LSS_SetupVisitor() override;
    LSS_SetupVisitor(const LSS_SetupVisitor&) = delete;
    LSS_SetupVisitor& operator=(const LSS_SetupVisitor&) = delete;

    void VisitDirectModule(DirectModule& module) override;
    void VisitHubModule(HubModule& module) override;
    void VisitOxvelModule(OxvelModule& module) override;
    void VisitRX27InputModule(RX27InputModule& module) override;
    void VisitJoystickModule(JoystickModule& module) override;
    void VisitOperatorInterfaceModule(OperatorInterfaceModule& module) override;
    void VisitSimulatorModule(SimulatorModule& module) override;
    void VisitTenPortValveModule(TenPortValveModule& module) override;
    void VisitTwentyPortValveModule(TwentyPortValveModule& module) override;

    // After the walk: the node ids on can0 that the modules met will use and that the
    // start resets before the set-up, each once, highest first: the Oxvel grip's 10 and
    // the simulator's 20 when met, the factory id of every kind fitted once, and the ids
    // Connect gives from the pool to the modules of kinds fitted more often. The hub's 6
    // and the operator interface's 16 are not among them: their node mappings never
    // reset them.
    std::vector<unsigned> StartupResetNodeIds() const;

    // Connects the LSS master, the legacy detectors and every module mapping met by the
    // walk; once, after the walk.
    void Connect(const std::shared_ptr<CANMessageProcessor>& processor);

    // A serial number read at the kind's default node id: moves the device to its
    // module's node id, or parks it at 18 when unpaired.
    void AssignDevice(const std::shared_ptr<LSS_Info>& kind, std::uint32_t serialNumber);
    // Forgets what the device record of the module held and resets its node. Nothing
    // happens for a module the configuration does not have.
    void ResetByModuleNumber(std::uint32_t partNumber, std::uint32_t moduleNumber);
    // The "ResetNode" request: resets node ids 1 to 127; other values are ignored (0 is
    // what the display clears the item with).
    void ResetByNodeId(int nodeId);
    // Marks the module's mapping assigned again.
    void ConfigureMapping(std::uint32_t partNumber, std::uint32_t moduleNumber);

    // Node ids from the pool: node id -> (part number, module number).
    const std::map<unsigned, std::pair<std::uint32_t, std::uint32_t>>& NodeTable() const { return m_NodeTable; }
    const std::shared_ptr<LSS_Handler>& Master() const { return m_Master; }
    // The pairing kind of the part number, or empty.
    std::shared_ptr<LSS_Info> Kind(std::uint32_t partNumber) const;

private:
    // The node ids of the modules of kinds fitted several times, in the order given out.
    class NodePool {
    public:
        // The next free node id, 0 when none is left.
        unsigned Take();
        // How many there are.
        static unsigned Size();

    private:
        unsigned m_Next = FirstPoolNodeId;
    };

    void ConnectMapping(Module& module, unsigned nodeId, const std::shared_ptr<CANMessageProcessor>& processor);
    void ConnectModuleMappings(const std::shared_ptr<LSS_Info>& kind, NodePool& pool,
                               const std::shared_ptr<CANMessageProcessor>& processor);
    void RefuseModuleWithoutNode(const Module& module);
    void ConnectSingleModule(const std::shared_ptr<LSS_Info>& kind, const std::shared_ptr<CANMessageProcessor>& processor);
    static void RemoveUnpairedEntries(LSS_Info& kind);
    // The module met by the walk for the part and module number, or null.
    Module* FindModule(std::uint32_t partNumber, std::uint32_t moduleNumber) const;
    bool HasDeviceRecord(std::uint32_t partNumber, std::uint32_t moduleNumber);
    void Enter(std::uint32_t partNumber, Module& module);

    std::map<unsigned, std::pair<std::uint32_t, std::uint32_t>> m_NodeTable;
    std::shared_ptr<CoreData::Datum<bool>> m_RequestSN;
    std::shared_ptr<CoreData::Datum<int>> m_ResetNode;
    std::shared_ptr<LSS_Handler> m_Master;
    Module* m_Hub = nullptr;
    Module* m_Oxvel = nullptr;
    Module* m_OperatorInterface = nullptr;
    Module* m_Simulator = nullptr;
    CANOpenNetwork m_Network;
    std::shared_ptr<IDeviceManager> m_DefaultDevices;
    std::shared_ptr<IDeviceManager> m_Devices;
    // In the order of the pairing table; the pool is handed out in this order.
    std::shared_ptr<LSS_Info> m_Kinds[6];
    std::shared_ptr<LegacyMapping> m_LegacyWQE;
    std::shared_ptr<LegacyMapping> m_LegacyTZLR;
    bool m_PoolExhausted = false;
};
