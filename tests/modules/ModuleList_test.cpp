/*
 * Checks SystemModuleList. A new list holds the hub, the operator interface and the simulator.
 * AddModule creates modules by part number, reports a second hub, a core tester or an unknown part
 * as fatal, and ignores requests for modules it already holds. KindRecorder visits the list and
 * records "kind part/number" for each module, so expected vectors state both the list's order and
 * which Visit overload each module dispatched to.
 */
#include "app/DeviceManager.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CoreData/TimerFactory.h"
#include "modules/DirectModule.h"
#include "modules/HubModule.h"
#include "app/ModuleItems.h"
#include "modules/JoystickModule.h"
#include "modules/JoystickVisitor.h"
#include "modules/ModuleVisitor.h"
#include "modules/OperatorInterfaceModule.h"
#include "modules/OxvelModule.h"
#include "modules/RX27InputModule.h"
#include "modules/SimulatorModule.h"
#include "modules/SystemModuleList.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<unsigned, unsigned>;

// Records the kind and numbers of every module it is shown.
class KindRecorder : public ModuleVisitor {
public:
    void VisitDirectModule(DirectModule& m) override { Add("direct", m); }
    void VisitHubModule(HubModule& m) override { Add("hub", m); }
    void VisitOxvelModule(OxvelModule& m) override { Add("oxvel", m); }
    void VisitRX27InputModule(RX27InputModule& m) override { Add("rx27", m); }
    void VisitJoystickModule(JoystickModule& m) override { Add("joystick", m); }
    void VisitOperatorInterfaceModule(OperatorInterfaceModule& m) override { Add("oi", m); }
    void VisitSimulatorModule(SimulatorModule& m) override { Add("simulator", m); }
    void VisitTenPortValveModule(TenPortValveModule& m) override { Add("10port", m); }
    void VisitTwentyPortValveModule(TwentyPortValveModule& m) override { Add("20port", m); }

    std::vector<std::string> seen;

private:
    // E.g. a 20-port with module number 1 is recorded as "20port 57203/1".
    void Add(const char* kind, Module& m)
    {
        seen.push_back(std::string(kind) + " " + std::to_string(m.GetPartNumber()) + "/" +
                       std::to_string(m.GetModuleNumber()));
    }
};

class ModuleListTest : public ::testing::Test {
protected:
    ModuleListTest()
    {
        // The flag starts false so the first TakeFatalErrors can compare it with the messages
        // found.
        fatal = factory.Get<bool>("FatalSystemError");
        fatal->Write(false);
    }

    std::vector<std::string> Kinds()
    {
        KindRecorder recorder;
        list.Accept(recorder);
        return recorder.seen;
    }

    // The fatal errors since the last call; the flag is set exactly when there were any.
    std::vector<std::string> TakeFatalErrors()
    {
        // Only LOG_CRIT lines starting with "FATAL ERROR: " count, returned without the prefix;
        // clearing the log and the flag makes each call see only what happened since the previous
        // one.
        const std::string head = "FATAL ERROR: ";
        std::vector<std::string> messages;
        for (const auto& text : log.Texts(LOG_CRIT))
            if (text.compare(0, head.size(), head) == 0)
                messages.push_back(text.substr(head.size()));
        log.Clear();
        EXPECT_EQ(fatal->Read(), !messages.empty());
        fatal->Write(false);
        return messages;
    }

    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    coredata::test::LocalTestFactory factory;
    // The items the start-up declares, before the list's default modules are made.
    const bool seeded = [this] {
        factory.SeedExternalItems();
        DeclareModuleItems();
        return true;
    }();
    std::shared_ptr<CoreData::Datum<bool>> fatal;
    SystemModuleList list;
};

TEST_F(ModuleListTest, NewListHoldsHubOperatorInterfaceAndSimulator)
{
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"hub 3324476/1", "oi 3308732/1", "simulator 3325481/1"}));
    ASSERT_NE(list.GetHubModule(), nullptr);
    EXPECT_EQ(list.GetHubModule()->GetPartNumber(), HubModule::PartNumber);
    EXPECT_TRUE(list.GetJoystickModules().empty());
    // Default modules have empty names.
    EXPECT_EQ(list.GetHubModule()->GetName(), "");
}

TEST_F(ModuleListTest, FactoryCreatesEachKindByPartNumber)
{
    // Traced: 738120/3 makes a grip numbered 1; the second 738120/3 does not find it and makes
    // another; 738120/1 then finds one and adds nothing, giving nine new modules. Simulator module
    // 2 is new beside the default simulator 1.
    const std::vector<Pair> requests = {{57268, 1},  {3319085, 1}, {57241, 2},  {57203, 1}, {738120, 3},
                                        {3302659, 1}, {3306417, 2}, {3325481, 2}, {738120, 3}, {738120, 1}};
    for (const auto& [part, module] : requests)
        list.AddModule(part, module);
    EXPECT_TRUE(TakeFatalErrors().empty());
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"hub 3324476/1", "oi 3308732/1", "simulator 3325481/1",
                                                 "joystick 57268/1", "joystick 3319085/1", "direct 57241/2",
                                                 "20port 57203/1", "oxvel 738120/1", "rx27 3302659/1",
                                                 "10port 3306417/2", "simulator 3325481/2", "oxvel 738120/1"}))
        << "the grip is always numbered 1, so a request for number 3 is never found and makes another";
    auto joysticks = list.GetJoystickModules();
    // Joysticks come back in the order they were added.
    ASSERT_EQ(joysticks.size(), 2u);
    EXPECT_EQ(joysticks.front()->GetPartNumber(), 57268u);
    EXPECT_EQ(joysticks.back()->GetPartNumber(), 3319085u);
}

TEST_F(ModuleListTest, RefusedRequestsReportAndLeaveTheListAsItWas)
{
    const struct {
        Pair request;
        // With nullptr the request is expected to add nothing and report nothing.
        const char* report; // nullptr: ignored silently
    } cases[] = {
        {{3324476, 1}, nullptr},
        {{3325481, 1}, nullptr},
        {{3324476, 2}, "SystemModuleList: Attempt to create another HubModule"},
        {{3308732, 2}, "Creation of unknown Part Number"},
        {{57269, 1}, "Creation of unknown Part Number"},
        {{0, 1}, "SystemModuleList: Attempt to create another CoreTesterModule"},
        {{0, 7}, "SystemModuleList: Attempt to create another CoreTesterModule"},
    };
    for (const auto& c : cases) {
        list.AddModule(c.request.first, c.request.second);
        // The size stays at the three default modules after every case.
        EXPECT_EQ(list.Size(), 3u) << c.request.first;
        EXPECT_EQ(TakeFatalErrors(), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{})
            << c.request.first << "/" << c.request.second;
    }
}

TEST_F(ModuleListTest, MappingIsBuiltOnceAndSwitchedThroughTheModule)
{
    auto devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                   CoreData::TimerFactory::Make(100, true));
    auto hub = list.GetHubModule();
    // Before GetMapping builds the mapping, activating and deactivating only log.
    hub->ActivateCAN();
    hub->DeactivateCAN();
    EXPECT_TRUE(log.Contains("Module::ActivateCAN - Attempting to activate mapping that doesn't exist!"));
    EXPECT_TRUE(log.Contains("Module::DeactivateCAN - Attempting to deactivate mapping that doesn't exist!"));

    auto mapping = hub->GetMapping(devices);
    ASSERT_NE(mapping, nullptr);
    // A second GetMapping returns the same mapping rather than building a new one.
    EXPECT_EQ(hub->GetMapping(devices), mapping);
    EXPECT_EQ(mapping->GetPartNumber(), HubModule::PartNumber);
    hub->DeactivateCAN();
    EXPECT_FALSE(mapping->IsActive());
    hub->ActivateCAN();
    EXPECT_TRUE(mapping->IsActive());
}

TEST_F(ModuleListTest, JoystickVisitorHandsTheShutdownObserverToJoysticksOnly)
{
    list.AddModule(57268, 1);
    // The test only compares the pointer it reads back from the joystick.
    auto* observer = reinterpret_cast<IShutdownSequence*>(0x1);
    JoystickVisitor visitor(observer);
    list.Accept(visitor);
    EXPECT_EQ(list.GetJoystickModules().front()->GetShutdownObserver(), observer);
}

} // namespace
