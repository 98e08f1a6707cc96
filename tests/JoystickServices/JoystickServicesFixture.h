#pragma once

#include "app/ModuleItems.h"
#include "CAN/CANOpen/CANOpenNetwork.h"
#include "CAN/Interfaces/DummyICANBus.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "JoystickServices/JoystickErrorMonitor.h"
#include "modules/JoystickModule.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <sstream>
#include <syslog.h>
#include <string>
#include <vector>

namespace coredata::test {

constexpr unsigned TZLR = JoystickModule::TZLRPartNumber;
constexpr unsigned Varkstell = JoystickModule::VarkstellPartNumber;

// The joystick services' world in one process: the in-process store seeded with the
// program's items, a virtual clock, the log, and a bus that records what is sent.
class JoystickServicesFixture : public ::testing::Test {
protected:
    explicit JoystickServicesFixture(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Off) : m_Factory(echo)
    {
        CoreData::LocalFactory::ResetAll();
        JoystickErrorMonitor::Discard();
        m_Factory.SeedExternalItems();
        m_Factory.Declare<bool>("FatalSystemError", false);
        // What the start-up declares before it makes any module.
        DeclareModuleItems();
    }
    ~JoystickServicesFixture() override { JoystickErrorMonitor::Discard(); }

    // A joystick module with joystick masks (bit n - 1 for joystick n).
    std::shared_ptr<JoystickModule> AddModule(unsigned part, unsigned module, std::uint8_t primary,
                                              std::uint8_t secondary = 0, std::uint8_t interlock = 0)
    {
        auto added = std::make_shared<JoystickModule>(part, module);
        added->SetPrimaryAxisMask(primary);
        added->SetSecondaryAxisMask(secondary);
        added->SetInterlockMask(interlock);
        m_Modules.push_back(added);
        return added;
    }

    // Registers a device. Before the module is made: a joystick module watches its own
    // record in "Devices" and reports every change of the list that lacks it.
    void Register(unsigned part, unsigned module, unsigned node)
    {
        auto devices = m_Factory.Get<CoreData::RegisteredDeviceList>("Devices");
        CoreData::RegisteredDeviceList list = devices->Read();
        CoreData::RegisteredDevice device;
        device.PartNumber = part;
        device.ModuleNumber = module;
        device.NodeID = node;
        list.Add(device);
        devices->Write(list);
    }

    CANOpenNetwork Network() { return CANOpenNetwork(m_Bus); }

    // The frames sent so far, as "000#8105000000000000", oldest first; taken off the bus.
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> frames;
        while (!m_Bus->m_SentFrames.empty()) {
            const CanMessage& frame = m_Bus->m_SentFrames.front();
            std::ostringstream text;
            text << std::hex << std::uppercase;
            text.width(3);
            text.fill('0');
            text << frame.m_Id << '#';
            for (unsigned char byte : frame.m_Data) {
                text.width(2);
                text << static_cast<unsigned>(byte);
            }
            frames.push_back(text.str());
            m_Bus->m_SentFrames.pop();
        }
        return frames;
    }

    // A new handle of an in-process item; the fixture keeps one of each it touched, so
    // that a value written stays while the test runs, as the module's mapping keeps it.
    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> Local(const std::string& name)
    {
        m_Held.push_back(CoreData::LocalFactory::GetDatum<T>(name, false));
        return CoreData::LocalFactory::GetDatum<T>(name, false);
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

    bool FatalReported() { return Stored<bool>("FatalSystemError"); }
    // The critical log lines, one a line, for the message of a failed check.
    std::string CriticalLog()
    {
        std::string text;
        for (const auto& line : m_Log.Texts(LOG_CRIT))
            text += line + "\n";
        return text;
    }
    // Forgets the fatal reports so far.
    void ClearFatalReports()
    {
        m_Log.Clear();
        Store<bool>("FatalSystemError", false);
    }

    LocalTestFactory m_Factory;
    VirtualClock m_Clock;
    LogCapture m_Log;
    std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> m_Bus = std::make_shared<kit::Interfaces::CAN::DummyICANBus>();
    std::list<std::shared_ptr<JoystickModule>> m_Modules;
    std::vector<std::shared_ptr<void>> m_Held;
};

} // namespace coredata::test
