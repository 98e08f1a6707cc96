/*
 * Fixture base that stands up one valve module and the program's CAN path around it for tests to
 * derive from. The constructor builds in a fixed order: the sim directory and dispatcher, the
 * store items, the device list and DeviceManager, the module with its three outputs, then the bus,
 * the peer, the processor and the module's mapping wired to both receive and transmit. The
 * destructor releases the processor, mapping and bus before clearing the dispatcher and the sim
 * directory. The remaining members go in reverse declaration order afterwards. Beat is the only
 * action the fixture offers; frames sent by the program arrive at m_Peer.
 */
#pragma once

// A 10-port valve module at node 15 driving ports 1 to 3 at 60 %, its node mapping on a
// simulated can0 through the program's own bus, and a peer on can0 that plays the
// module's heartbeat and reads every frame: the bench of the tests of the ways the
// control program puts its outputs off.
#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/LinCAN.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/Enumerations.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/TimerFactory.h"
#include "modules/AddValidOutput.h"
#include "modules/OutputUsage.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <linux/can.h>
#include <memory>
#include <string>

namespace coredata::test {

class TenPortOnSimCan {
protected:
    static constexpr unsigned TenPortNode = 15;

    TenPortOnSimCan()
    {
        // Set before the bus and the peer, which are made at the end of the constructor.
        setenv("COREDATA_CAN_SIM_DIR", m_Dir.Path().c_str(), 1);
        ::DBus::default_dispatcher = &m_Loop;
        m_Factory.SeedExternalItems();
        DeclareModuleItems();
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress"})
            m_Factory.Declare<bool>(name, false);
        m_Factory.Declare<int>("ResetNode", 0);
        m_Factory.Get<bool>("FullSystemActive")->Write(true);

        // The default device for the part number is moved to node 15 so its node matches the one
        // Beat uses.
        CoreData::RegisteredDevice device = DeviceManager::MakeDefaultDevice(TenPortValveModule::PartNumber, 1);
        device.NodeID = TenPortNode;
        m_Factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write({device});
        // The DeviceManager gets the Devices item just written and a repeating 100 ms timer.
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Devices->EnablePublishing();

        m_Modules = std::make_shared<SystemModuleList>();
        m_Modules->AddModule(TenPortValveModule::PartNumber, 1);
        // The module just added is the last in Modules(); the reference dynamic_cast throws
        // std::bad_cast if it is not an OutputModule.
        auto& valves = dynamic_cast<OutputModule&>(*m_Modules->Modules().back());
        CoreData::ProportionalOutputMap ranges;
        for (int port = 1; port <= 3; ++port) {
            const std::string name = "Valve" + std::to_string(port);
            m_Factory.Declare<int>(name, 60);
            valves.AddOutput(port, name, OutputUsage_Joystick, name, false);
            // With the range 0 to 100, each valve's value of 60 is 60 % of its span.
            ranges[name] = {0, 100};
        }
        m_Factory.Get<CoreData::ProportionalOutputMap>(OutputsItemName(OutputType_Joystick))->Write(ranges);

        m_Bus = std::make_shared<LinCAN>("sim:can0");
        m_Peer = std::make_unique<kit::Interfaces::CAN::SimCanDevice>("can0");
        m_Processor = std::make_unique<CANMessageProcessor>(m_Bus);
        // The mapping is taken from the same module and uses the device list of m_Devices.
        m_Mapping = m_Modules->Modules().back()->GetMapping(m_Devices);
        m_Processor->AddMapping(m_Mapping);
        m_Processor->ConnectTransmitter(m_Mapping);
    }
    ~TenPortOnSimCan()
    {
        // The processor goes first, before the mapping and the bus it was given.
        m_Processor.reset();
        m_Mapping.reset();
        m_Bus.reset();
        ::DBus::default_dispatcher = nullptr;
        unsetenv("COREDATA_CAN_SIM_DIR");
    }
    TenPortOnSimCan(const TenPortOnSimCan&) = delete;
    TenPortOnSimCan& operator=(const TenPortOnSimCan&) = delete;

    // One heartbeat of the module, operational.
    void Beat()
    {
        can_frame beat{};
        // In CANopen, 0x700 plus the node ID is the heartbeat COB-ID (0x70F here), and state byte
        // 0x05 means operational.
        beat.can_id = 0x700 + TenPortNode;
        beat.can_dlc = 1;
        beat.data[0] = 0x05;
        m_Peer->Write(beat);
    }

    // Members are destroyed in reverse order of this list, so the log capture and the temp
    // directory outlive everything built on them.
    LogCapture m_Log;
    TempDir m_Dir;
    CoreData::DBus::MainLoop m_Loop;
    LocalTestFactory m_Factory;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<SystemModuleList> m_Modules;
    std::shared_ptr<LinCAN> m_Bus;
    std::unique_ptr<kit::Interfaces::CAN::SimCanDevice> m_Peer;
    std::unique_ptr<CANMessageProcessor> m_Processor;
    std::shared_ptr<CANOpenMapping> m_Mapping;
};

} // namespace coredata::test
