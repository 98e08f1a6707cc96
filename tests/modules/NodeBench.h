#pragma once

#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "app/UInputKeyboard.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "support/RecordingKeySink.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace moduletest {

using Strings = std::vector<std::string>;

// A module's node mapping on a simulated can0, on the virtual clock: the catalogue's
// items, a device manager over "Devices" that publishes, simulated nodes of the kinds
// this system configures, and a recording virtual keyboard. Every frame the mapping
// sends is kept.
class NodeBench : public cantest::ItemTest {
protected:
    NodeBench() : m_Keys(std::make_shared<coredata::test::RecordingKeySink>())
    {
        m_Factory.SeedExternalItems();
        DeclareModuleItems();
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
    }
    ~NodeBench() override
    {
        for (auto& mapping : m_Mappings)
            mapping->m_Transmit.disconnect_all_slots();
    }

    // A registered device of the module at the node id; published at once.
    void Register(unsigned part, unsigned module, unsigned node, int firmwareVersion = 0)
    {
        CoreData::RegisteredDeviceList list = m_Factory.Get<CoreData::RegisteredDeviceList>("Devices")->Read();
        CoreData::RegisteredDevice device = DeviceManager::MakeDefaultDevice(part, module);
        device.NodeID = node;
        if (device.Parameters.empty())
            device.Parameters.resize(1);
        device.Parameters[0] = firmwareVersion;
        list.push_back(device);
        m_Factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write(list);
        m_Devices->EnablePublishing();
    }

    // A simulated node of the module kind ("tzlr", "grip", "oi", ...), not yet booted.
    canopensim::SimulatedNode& AddNode(const char* kind, unsigned char nodeId, unsigned firmwareVersion,
                                       std::uint32_t serialNumber)
    {
        return m_Bus.Nodes().AddModule(*canopensim::FindProfile(kind), nodeId, firmwareVersion, serialNumber);
    }
    // The mapping's frames go to the nodes and are kept; the nodes' frames reach it.
    void Connect(const std::shared_ptr<CANOpenMapping>& mapping)
    {
        m_Mappings.push_back(mapping);
        mapping->m_Transmit.connect([this](const CanMessage& frame) {
            m_Sent.push_back(frame);
            return m_Bus.Send(frame);
        });
    }
    // Time passes in steps of 10 ms; frames travel at each step.
    void Run(std::int64_t milliseconds)
    {
        Pump();
        for (std::int64_t step = 0; step < milliseconds; step += 10) {
            m_Clock.Advance(10);
            Pump();
        }
    }
    // A frame from a node, delivered at once.
    void Receive(const CanMessage& frame)
    {
        for (auto& mapping : m_Mappings)
            mapping->HandleMessage(frame);
        Pump();
    }
    void Pump()
    {
        m_Bus.Pump([this](const CanMessage& frame) {
            for (auto& mapping : m_Mappings)
                mapping->HandleMessage(frame);
        });
    }
    // The frames sent with the identifier since the last call, as "id: bytes".
    Strings TakeSent(std::uint32_t id)
    {
        Strings texts;
        std::vector<CanMessage> rest;
        for (const auto& frame : m_Sent) {
            if (frame.m_Id == id)
                texts.push_back(Text(frame));
            else
                rest.push_back(frame);
        }
        m_Sent = rest;
        return texts;
    }
    static std::string Text(const CanMessage& frame)
    {
        char id[16];
        std::snprintf(id, sizeof id, "%03X: ", static_cast<unsigned>(frame.m_Id));
        return id + cantest::Hex(frame);
    }
    // The key events since the last call, as (code, value) pairs.
    std::vector<std::pair<int, int>> TakeKeys()
    {
        auto keys = m_Keys->Keys();
        m_Keys->events.clear();
        return keys;
    }
    // The device's heartbeat flag as the device manager publishes it.
    void SetHeartbeat(unsigned part, unsigned module, bool present)
    {
        m_Devices->SetCommunicating(part, module, present);
        m_Devices->PublishDevices();
    }
    template <typename T>
    T Local(const std::string& name)
    {
        return CoreData::LocalFactory::GetDatum<T>(name, false)->Read();
    }
    template <typename T>
    void SetLocal(const std::string& name, const T& value)
    {
        CoreData::LocalFactory::GetDatum<T>(name, false)->Write(value);
    }
    template <typename T>
    T Stored(const std::string& name)
    {
        return m_Factory.Get<T>(name)->Read();
    }
    template <typename T>
    void Store(const std::string& name, const T& value)
    {
        m_Factory.Get<T>(name)->Write(value);
    }

    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<coredata::test::RecordingKeySink> m_Keys;
    // The display's keyboard for the modules made here, recording its events.
    KeyEvents m_Keyboard = UInputKeyboard::Keys(std::make_shared<UInputKeyboard>(m_Keys));
    std::shared_ptr<DeviceManager> m_Devices;
    canopensim::InProcessBus m_Bus;
    std::vector<std::shared_ptr<CANOpenMapping>> m_Mappings;
    std::vector<CanMessage> m_Sent;
};

} // namespace moduletest
