#pragma once

#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/RegisteredDevices/GenericDevice.h"
#include "CoreData/TimerFactory.h"
#include "modules/AddValidOutput.h"
#include "modules/Module.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace moduletest {

// "609: 2B 10 17 00 F4 01 00 00".
inline std::string Text(const CanMessage& frame)
{
    char id[16];
    std::snprintf(id, sizeof id, "%03X: ", static_cast<unsigned>(frame.m_Id));
    return id + cantest::Hex(frame);
}

// One module's node mapping on the virtual clock, with the items the start-up declares,
// its device registered at a node id, and optionally a simulated node of its kind on an
// in-process bus. Every frame the mapping sends is recorded.
class ModuleNodeTest : public cantest::ItemTest {
protected:
    ModuleNodeTest()
    {
        m_Factory.SeedExternalItems();
        DeclareModuleItems();
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress"})
            Item<bool>(name, false);
        Item<int>("ResetNode", 0);
    }

    // The device record of the module, with the firmware version.
    void Register(unsigned part, unsigned module, int node, int firmware = 20)
    {
        CoreData::RegisteredDevice record;
        record.PartNumber = part;
        record.ModuleNumber = module;
        record.NodeID = static_cast<unsigned>(node);
        record.SerialNumber = 1000 + static_cast<unsigned>(node);
        CoreData::GenericDevice device(record);
        device.SetFirmwareVersion(firmware);
        m_Factory.Get<CoreData::RegisteredDeviceList>("Devices")->Write({device.GetRegisteredDevice()});
        m_Devices = std::make_shared<DeviceManager>(m_Factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                    CoreData::TimerFactory::Make(100, true));
        m_Devices->EnablePublishing();
    }

    void Start(Module& module)
    {
        m_Mapping = module.GetMapping(m_Devices);
        m_Mapping->m_Transmit.connect([this](const CanMessage& frame) {
            m_Sent.push_back(frame);
            if (m_WithNode)
                m_Bus.Send(frame);
            return true;
        });
    }

    // A simulated node of the module's profile (by part number) that boots now.
    canopensim::SimulatedNode& AddNode(unsigned part, int node, unsigned firmware, std::uint32_t serial = 0)
    {
        m_WithNode = true;
        auto& simulated = m_Bus.Nodes().AddModule(*canopensim::FindProfile(part), static_cast<unsigned char>(node),
                                                  firmware, serial);
        simulated.Boot();
        Pump();
        return simulated;
    }

    // Time passes in 10 ms steps; frames travel between the steps. With a heartbeat
    // node set and no simulated node, the node's operational heartbeat arrives every
    // 500 ms.
    void Run(int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 10) {
            m_Clock.Advance(10);
            if (m_HeartbeatNode && m_Clock.NowMilliseconds() % 500 == 0)
                Receive(0x700u + static_cast<unsigned>(m_HeartbeatNode), {0x05});
            Pump();
        }
    }
    void Pump()
    {
        if (m_WithNode)
            m_Bus.Pump([this](const CanMessage& frame) { m_Mapping->HandleMessage(frame); });
    }
    // A frame of the node; length: the data bytes it carries (the others stand as given).
    void Receive(std::uint32_t id, std::initializer_list<unsigned> bytes, timespec time = {}, unsigned length = 8)
    {
        CanMessage frame = cantest::Frame(id, bytes);
        frame.m_Timestamp = time;
        frame.m_Length = static_cast<std::uint8_t>(length);
        m_Mapping->HandleMessage(frame);
    }

    // The texts of the recorded frames with the identifier (all when 0), which are forgotten.
    std::vector<std::string> Take(std::uint32_t id = 0)
    {
        std::vector<std::string> texts;
        std::vector<CanMessage> kept;
        for (const CanMessage& frame : m_Sent) {
            if (id == 0 || frame.m_Id == id)
                texts.push_back(Text(frame));
            else
                kept.push_back(frame);
        }
        m_Sent = std::move(kept);
        return texts;
    }
    // The SDO requests sent, in order.
    std::vector<std::string> Requests(int node)
    {
        std::vector<std::string> texts;
        for (const CanMessage& frame : m_Sent)
            if (frame.m_Id == 0x600u + static_cast<unsigned>(node))
                texts.push_back(cantest::Hex(frame));
        return texts;
    }

    void SetRange(int kind, const std::string& name, unsigned minimum, unsigned maximum)
    {
        auto outputs = m_Factory.Get<CoreData::ProportionalOutputMap>(OutputsItemName(kind));
        CoreData::ProportionalOutputMap map = outputs->Read();
        map[name] = {minimum, maximum};
        outputs->Write(map);
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        m_Factory.Get<T>(name)->Write(value);
    }
    template <typename T>
    T Get(const std::string& name)
    {
        return m_Factory.Get<T>(name)->Read();
    }
    template <typename T>
    T Local(const std::string& name)
    {
        return CoreData::LocalFactory::GetDatum<T>(name, false)->Read();
    }

    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<DeviceManager> m_Devices;
    std::shared_ptr<CANOpenMapping> m_Mapping;
    std::vector<CanMessage> m_Sent;
    bool m_WithNode = false;
    int m_HeartbeatNode = 0;
    canopensim::InProcessBus m_Bus;
};

} // namespace moduletest
