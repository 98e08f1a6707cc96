/*
 * Builds modules from a Modules section, attaches CANopen mappings for the hub and the 10-port
 * valve module, and checks that a change on a hub input reaches the valve module's output frame.
 * Connect must run after the section has built the module list; it records every frame the
 * mappings transmit in sent. Receive feeds frames to all mappings, and Pass advances the virtual
 * clock while injecting heartbeats. Last then reads back the most recent data sent under an
 * identifier.
 */
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/MappingTestSupport.h"
#include "CoreData/TimerFactory.h"
#include "SectionBench.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "app/DeviceManager.h"
#include "modules/TenPortValveModule.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace coredata::test;

// Node ids under which Connect registers the two modules; the heartbeat and PDO identifiers below
// are built from them.
constexpr unsigned HubNode = 6;
constexpr unsigned TenPortNode = 15;

// The modules a configuration built, with their node mappings on the virtual clock:
// frames sent by the mappings are recorded, both nodes beat as operational.
class ConfiguredModuleFrames : public SectionBench {
protected:
    ConfiguredModuleFrames()
    {
        for (const char* name : {"EStopActive", "ESTOPTest_InProgress"})
            factory.Declare<bool>(name, false);
        factory.Declare<int>("ResetNode", 0);
    }

    void Connect()
    {
        auto list = factory.Get<CoreData::RegisteredDeviceList>("Devices");
        // Registers the hub and the 10-port module under their nodes before any mapping is made.
        list->Write({RegisteredModule(HubModule::PartNumber, HubNode), RegisteredModule(TenPortValveModule::PartNumber, TenPortNode)});
        devices = std::make_shared<DeviceManager>(list, CoreData::TimerFactory::Make(100, true));
        devices->EnablePublishing();
        for (const auto& module : modules->Modules()) {
            // Only the two registered module kinds get a mapping, which the test's count of two
            // checks.
            if (module->GetPartNumber() != HubModule::PartNumber && module->GetPartNumber() != TenPortValveModule::PartNumber)
                continue;
            auto mapping = module->GetMapping(devices);
            // Each transmitted frame is kept in sent; the slot returns true, reporting the send as
            // done.
            mapping->m_Transmit.connect([this](const CanMessage& frame) {
                sent.push_back(frame);
                return true;
            });
            mappings.push_back(mapping);
        }
    }

    void Receive(const CanMessage& frame)
    {
        for (const auto& mapping : mappings)
            mapping->HandleMessage(frame);
    }

    // Time passes in 10 ms steps; both nodes beat every 500 ms.
    void Pass(int milliseconds)
    {
        // Steps are 10 ms, so a duration that is not a multiple of 10 is rounded up: Pass(5) still
        // advances 10 ms.
        for (int t = 0; t < milliseconds; t += 10) {
            clock.Advance(10);
            // Heartbeats go out on 0x700 plus the node id, as CANopen assigns, carrying state
            // 0x05, operational.
            if (clock.NowMilliseconds() % 500 == 0)
                for (unsigned node : {HubNode, TenPortNode})
                    Receive(cantest::Frame(0x700u + node, {0x05}));
        }
    }

    // The data of the last frame sent with the identifier; "" when none.
    std::string Last(std::uint32_t id)
    {
        std::string last;
        for (const auto& frame : sent)
            if (frame.m_Id == id)
                last = cantest::Hex(frame);
        return last;
    }

    std::shared_ptr<DeviceManager> devices;
    std::vector<std::shared_ptr<CANOpenMapping>> mappings;
    std::vector<CanMessage> sent;
};

TEST_F(ConfiguredModuleFrames, TheValveFrameFollowsTheHubInputFrame)
{
    XML::ModulesXML section;
    ASSERT_TRUE(Run(section, "<Modules><Hub><Input Number=\"1\" Type=\"State\">"
                             "<ValveOutput Part=\"10-Port\" Module=\"1\" Output=\"3\" Name=\"X\"/></Input></Hub></Modules>"));
    Connect();
    ASSERT_EQ(mappings.size(), 2u) << "the hub and the 10-port module the valve output created";
    factory.Get<bool>("FullSystemActive")->Write(true);
    Pass(1000);

    // Ports 1 to 4 of the 10-port module go out in its first transmit PDO, two bytes each.
    const std::uint32_t ports = 0x200u + TenPortNode;
    // Before the hub reports anything, every port is off.
    EXPECT_EQ(Last(ports), "00 00 00 00 00 00 00 00");
    std::vector<bool> states;
    for (unsigned volts : {0x100u, 0x000u, 0x100u}) {
        SCOPED_TRACE(volts);
        // The voltage is sent low byte first: 0x100 goes out as 00 01.
        Receive(cantest::Frame(0x180u + HubNode, {volts & 0xFF, volts >> 8, 0, 0, 0, 0, 0, 0}));
        Pass(300);
        states.push_back(Local<bool>("Hub_IN1")->Read());
        // Port 3 occupies bytes 4 and 5, so an on state shows there as FF 03, which is 0x03FF read
        // low byte first.
        EXPECT_EQ(Last(ports), states.back() ? "00 00 00 00 FF 03 00 00" : "00 00 00 00 00 00 00 00");
    }
    EXPECT_NE(states[0], states[1]) << "9 V and 0 V are the two states of input 1";
    EXPECT_EQ(states[0], states[2]);
    EXPECT_FALSE(Fatal());
}

} // namespace
