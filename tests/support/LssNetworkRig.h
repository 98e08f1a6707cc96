#pragma once

#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CoreData/ByteBlock.h"
#include "CoreData/PairingInfoDatum.h"
#include "CoreData/TimerFactory.h"
#include "modules/LSS_SetupVisitor.h"
#include "modules/Module.h"
#include "modules/SystemModuleList.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/ControllerBus.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace coredata::test {

// The start-up's CANopen part on a simulated can0 and the virtual clock: a module list
// with the configured modules, the device manager of "Devices", one LSS set-up walked
// over the list and connected to the can0 processor, and simulated devices fresh from
// the factory, which take LSS node ids at once. The factory must have the catalogue.
class LssNetworkRig {
public:
    static constexpr const char* PairingItems[] = {"Varkstell_PairingInfo", "WQE_PairingInfo",     "RX27_PairingInfo",
                                                   "TZLR_PairingInfo",      "TenPort_PairingInfo", "TwentyPort_PairingInfo"};

    explicit LssNetworkRig(LocalTestFactory& factory) : m_Factory(factory)
    {
        DeclareModuleItems();
        for (const char* name : PairingItems)
            m_Factory.Declare<CoreData::ByteBlock>(name, CoreData::ByteBlock{1});
        // The built-in modules get their items.
        m_Modules = std::make_shared<SystemModuleList>();
        m_Bus.Nodes().SetLssTakesIdAtOnce(true);
    }
    ~LssNetworkRig()
    {
        m_Setup.reset();
        for (const auto& module : m_Modules->Modules())
            if (auto mapping = module->GetBuiltMapping())
                mapping->m_Transmit.disconnect_all_slots();
    }
    LssNetworkRig(const LssNetworkRig&) = delete;
    LssNetworkRig& operator=(const LssNetworkRig&) = delete;

    // The modules (part number, module number) of the configuration, set up and connected.
    void Configure(const std::vector<std::pair<unsigned, unsigned>>& modules)
    {
        Walk(modules);
        m_Setup->Connect(m_Processor);
    }
    // The same up to the set-up's walk; its Connect is the caller's.
    void Walk(const std::vector<std::pair<unsigned, unsigned>>& modules)
    {
        for (const auto& [part, number] : modules)
            m_Modules->AddModule(part, number);
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Devices->ValidateRegisteredDevices(m_Modules);
        m_Devices->EnablePublishing();
        m_Setup = std::make_unique<LSS_SetupVisitor>(m_Devices, MakeDefaultDevicesManager(), m_Link);
        m_Modules->Accept(*m_Setup);
        m_Processor = std::make_shared<CANMessageProcessor>(m_Link);
    }

    void Pair(const char* item, const PairingInfoDatum::Table& table) { PairingInfoDatum(item, false).Write(table); }
    PairingInfoDatum::Table Pairing(const char* item) { return PairingInfoDatum(item, false).Read(); }

    // A device of the kind at its factory default node id, booting now.
    void AddDevice(unsigned part, std::uint32_t serial)
    {
        m_Bus.Nodes().AddFactoryModule(*canopensim::FindProfile(part), 20, serial).Boot();
        m_Link->Pump();
    }

    // Time passes in 10 ms steps; frames travel at each step.
    void Run(int milliseconds)
    {
        m_Link->Pump();
        for (int t = 0; t < milliseconds; t += 10) {
            m_Clock.Advance(10);
            m_Link->Pump();
        }
    }

    Module& ModuleOf(unsigned part, unsigned number)
    {
        for (const auto& module : m_Modules->Modules())
            if (module->GetPartNumber() == part && module->GetModuleNumber() == number)
                return *module;
        throw std::logic_error("no such module");
    }
    int NodeOf(unsigned part, unsigned number) { return ModuleOf(part, number).GetMapping(m_Devices)->GetNodeId(); }
    // Every module's node heard and its configuration list complete.
    bool AllConfigured()
    {
        for (const auto& module : m_Modules->Modules()) {
            auto mapping = module->GetMapping(m_Devices);
            if (!mapping->IsCommunicating() || !mapping->IsConfigurationComplete())
                return false;
        }
        return true;
    }

    LocalTestFactory& m_Factory;
    VirtualClock m_Clock;
    canopensim::InProcessBus m_Bus;
    std::shared_ptr<canopensim::ControllerBus> m_Link = std::make_shared<canopensim::ControllerBus>(m_Bus);
    std::shared_ptr<SystemModuleList> m_Modules;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CANMessageProcessor> m_Processor;
    std::unique_ptr<LSS_SetupVisitor> m_Setup;
};

} // namespace coredata::test
