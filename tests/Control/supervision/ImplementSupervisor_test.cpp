/*
 * Checks how an ImplementSupervisor selects one of several implements through the "ImplementIndex"
 * item, switches their modules on and off through a DeviceManager, and publishes which implement
 * is active. The fixture builds four recording modules, three on TenPort and one on TwentyPort,
 * registers them with the device manager and creates the supervisor. Each test adds implements and
 * calls Initialize; after that, writes to "ImplementIndex" and changes to the device list drive
 * the supervisor. Module switching is seen through the shared networkCalls list, and per-implement
 * state through the local "Implement<n>_AS" and "_IS" items.
 */
#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "Control/supervision/Implement.h"
#include "Control/supervision/ImplementSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "modules/Module.h"
#include "modules/SystemModuleList.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;

// What the modules were asked to do on the network, in order.
std::vector<std::string> networkCalls;

// A valve module that records its activation instead of switching a node mapping.
class RecordingModule : public Module {
public:
    RecordingModule(unsigned int part, unsigned int number) : Module(part, number) {}
    // Each entry is "on" or "off" followed by part/module, such as "on 3306417/2", so the tests
    // compare whole ordered sequences.
    void ActivateCAN() override { networkCalls.push_back("on " + Tag()); }
    void DeactivateCAN() override { networkCalls.push_back("off " + Tag()); }
    void Accept(ModuleVisitor&) override {}
    // The device manager gets no mapping from these modules.
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager>) override { return nullptr; }

private:
    std::string Tag() const { return std::to_string(GetPartNumber()) + "/" + std::to_string(GetModuleNumber()); }
};

constexpr unsigned int TenPort = 3306417;
constexpr unsigned int TwentyPort = 57203;

class ImplementSupervisorTest : public ::testing::Test {
protected:
    // Without the echo: the display writes "ImplementIndex" from its own process, so the
    // supervisor hears each change once.
    ImplementSupervisorTest() : factory((CoreData::LocalFactory::ResetAll(), LocalTestFactory::Echo::Off))
    {
        // The comma expression in the initializer resets every local item before factory is built,
        // so nothing survives from an earlier test. The global call list is cleared here for the
        // same reason.
        networkCalls.clear();
        factory.SeedExternalItems();
        factory.Declare<bool>("FatalSystemError", false);
        DeclareModuleItems();
        modules = std::make_shared<SystemModuleList>();
        for (unsigned int number : {1u, 2u, 3u})
            modules->Add(std::make_shared<RecordingModule>(TenPort, number));
        modules->Add(std::make_shared<RecordingModule>(TwentyPort, 1));
        devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                  CoreData::TimerFactory::Make(100, true), DeviceManager::ItemHome::Store);
        devices->ValidateRegisteredDevices(modules);
        supervisor = std::make_shared<ImplementSupervisor>(devices);
        // Whatever registration and construction recorded is dropped here, so each test sees only
        // the calls it causes itself.
        networkCalls.clear();
    }
    // Releases the fixture's supervisor in the destructor body, before any member is destroyed.
    ~ImplementSupervisorTest() override { supervisor.reset(); }

    std::shared_ptr<Module> ModuleOf(unsigned int part, unsigned int number)
    {
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == part && module->GetModuleNumber() == number)
                return module;
        // Returns nullptr when no such module was added; AddThreeImplements only asks for TenPort
        // modules 1 to 3.
        return nullptr;
    }

    // Implements Front (10-port 1, Granular), Tow (10-port 2, Tow Plow Granular) and
    // Rear (10-port 3), numbered 1 to 3.
    void AddThreeImplements()
    {
        const char* names[] = {"Front", "Tow", "Rear"};
        // Rear has no flag item, so only Front and Tow own a function flag.
        const char* flags[] = {"XMLConfig_GranularEnabled", "XMLConfig_TP_GranularEnabled", nullptr};
        for (int i = 0; i < 3; ++i) {
            auto implement = std::make_shared<Implement>(names[i], i + 1);
            implement->AddModule(ModuleOf(TenPort, static_cast<unsigned int>(i + 1)));
            if (flags[i])
                implement->AddFlagItem(factory.Get<bool>(flags[i]));
            // All three share one value item, holding 4, 5 and 6, so its value shows which
            // implement is active.
            implement->AddValueItem(factory.Get<int>("XMLConfig_Spinner1Parent"), i + 4);
            supervisor->AddImplement(implement);
        }
    }

    bool Local(const std::string& name) { return CoreData::LocalFactory::GetDatum<bool>(name, false)->Read(); }
    template <typename T>
    T Read(const std::string& name)
    {
        return factory.Get<T>(name)->Read();
    }
    template <typename T>
    void Write(const std::string& name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    LocalTestFactory factory;
    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    std::shared_ptr<SystemModuleList> modules;
    std::shared_ptr<DeviceManager> devices;
    std::shared_ptr<ImplementSupervisor> supervisor;
};

TEST_F(ImplementSupervisorTest, TheSelectedImplementIsActiveTheOthersAndUnlistedModulesAreOff)
{
    // Index 1 is the second implement, Tow, whose number is 2, so its items are named
    // Implement2_*.
    Write<int>("ImplementIndex", 1);
    AddThreeImplements();
    supervisor->Initialize(modules);

    // Every configured module goes off first (the hub, operator interface and
    // simulator stay), then every implement, then the selected one comes back.
    EXPECT_EQ(networkCalls, (std::vector<std::string>{"off 3306417/1", "off 3306417/2", "off 3306417/3", "off 57203/1",
                                                      "off 3306417/1", "off 3306417/2", "off 3306417/3",
                                                      "off 3306417/2", "on 3306417/2"}));
    // Inactive implements show _IS set and _AS clear; the active one shows the reverse.
    for (int number : {1, 3}) {
        EXPECT_FALSE(Local("Implement" + std::to_string(number) + "_AS"));
        EXPECT_TRUE(Local("Implement" + std::to_string(number) + "_IS"));
    }
    EXPECT_TRUE(Local("Implement2_AS"));
    EXPECT_FALSE(Local("Implement2_IS"));
    EXPECT_TRUE(devices->IsActive(TenPort, 2));
    EXPECT_FALSE(devices->IsActive(TenPort, 1));
    EXPECT_FALSE(devices->IsActive(TwentyPort, 1)) << "a module of no implement stays off";
    EXPECT_TRUE(devices->IsActive(3324476, 1)) << "the hub is never taken off";
    EXPECT_TRUE(Read<bool>("XMLConfig_TP_GranularEnabled"));
    EXPECT_FALSE(Read<bool>("XMLConfig_GranularEnabled"));
    EXPECT_EQ(Read<int>("XMLConfig_Spinner1Parent"), 5) << "a shared value item holds the active implement's value";
    EXPECT_EQ(Read<std::string>("ImplementNames"), "Front,Tow,Rear,") << "the display relies on the trailing comma";
    EXPECT_TRUE(Read<bool>("ImplementPresent"));
    EXPECT_EQ(supervisor->GetCurrentIndex(), 1u);
}

TEST_F(ImplementSupervisorTest, AnIndexPastTheEndSelectsTheFirstAtStartAndOnChange)
{
    for (int index : {7, -1}) {
        SCOPED_TRACE(index);
        // A fresh supervisor each round means each round starts without the first round's
        // implements.
        supervisor = std::make_shared<ImplementSupervisor>(devices);
        Write<int>("ImplementIndex", index);
        AddThreeImplements();
        // 7 is past the three implements and -1 is negative. Both select index 0, at Initialize
        // and again when written later.
        supervisor->Initialize(modules);
        EXPECT_EQ(supervisor->GetCurrentIndex(), 0u);
        EXPECT_TRUE(Local("Implement1_AS"));

        Write<int>("ImplementIndex", 2);
        EXPECT_EQ(supervisor->GetCurrentIndex(), 2u);
        Write<int>("ImplementIndex", index);
        EXPECT_EQ(supervisor->GetCurrentIndex(), 0u);
        EXPECT_TRUE(Local("Implement1_AS"));
        EXPECT_FALSE(Local("Implement3_AS"));
    }
}

TEST_F(ImplementSupervisorTest, AChangeDeactivatesTheOldImplementBeforeActivatingTheNewAndRecomputesConnected)
{
    // No index is written, so Front, on module 1, starts active; that is why the change below
    // switches module 1 off.
    AddThreeImplements();
    supervisor->Initialize(modules);
    EXPECT_FALSE(Read<bool>("ImplementConnected"));

    // Only module 3 communicates. ImplementConnected follows the selected implement's module, so
    // it stays false until Rear is selected.
    devices->SetCommunicating(TenPort, 3, true);
    networkCalls.clear();
    Write<int>("ImplementIndex", 2);
    EXPECT_EQ(networkCalls, (std::vector<std::string>{"off 3306417/1", "on 3306417/3"}));
    EXPECT_TRUE(Read<bool>("ImplementConnected"));
    EXPECT_FALSE(Read<bool>("XMLConfig_GranularEnabled"));
    EXPECT_EQ(Read<int>("XMLConfig_Spinner1Parent"), 6);

    // The device list changes: the selected implement's module lost its heartbeat.
    devices->SetCommunicating(TenPort, 3, false);
    // Fires the device list's change signal directly so that the supervisor recomputes
    // ImplementConnected.
    devices->m_DevicesChanged();
    EXPECT_FALSE(Read<bool>("ImplementConnected"));
}

TEST_F(ImplementSupervisorTest, OneImplementIsSelectedWhateverTheIndexAndPresentIsNotWritten)
{
    // Index 3 is past the single implement, but the lone implement is selected anyway; it has no
    // modules, flags or value items.
    Write<int>("ImplementIndex", 3);
    supervisor->AddImplement(std::make_shared<Implement>("Only", 4));
    supervisor->Initialize(modules);
    EXPECT_TRUE(Local("Implement4_AS"));
    // WriteCount counts writes, so 0 means the item was never written, not merely written false.
    EXPECT_EQ(factory.WriteCount("ImplementPresent"), 0u);
    EXPECT_EQ(Read<std::string>("ImplementNames"), "Only,");
}

TEST_F(ImplementSupervisorTest, WithoutImplementsOnlyAnErrorIsLoggedAndNothingIsSwitched)
{
    supervisor->Initialize(modules);
    EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{"ImplementSupervisor::Initialize - No implements defined!!!"});
    EXPECT_TRUE(networkCalls.empty());
    EXPECT_EQ(factory.WriteCount("ImplementNames"), 0u);
    // With no implements, the index write reaches no handler and the current index stays 0.
    Write<int>("ImplementIndex", 1); // no handler
    EXPECT_EQ(supervisor->GetCurrentIndex(), 0u);
}

TEST_F(ImplementSupervisorTest, TheOnlyEnabledFunctionIsHeldOnUntilASprayBarIsConfigured)
{
    Write<bool>("XMLConfig_DirectEnabled", true);
    AddThreeImplements(); // their flags are Granular and TP Granular: only Rear (none) may be selected
    Write<int>("ImplementIndex", 2);
    supervisor->Initialize(modules);
    // Initialize turns the only enabled function on. While no spray bar is configured, a write of
    // false to DirectOn is undone.
    EXPECT_TRUE(Read<bool>("DirectOn"));
    Write<bool>("DirectOn", false);
    EXPECT_TRUE(Read<bool>("DirectOn")) << "the only function cannot be switched off";

    // Once the spray bar is configured, the hold is released and DirectOn can go off.
    Write<bool>("Config_SprayBarEnabled", true);
    Write<bool>("DirectOn", false);
    EXPECT_FALSE(Read<bool>("DirectOn"));
}

TEST_F(ImplementSupervisorTest, TwoEnabledFunctionsHoldNothing)
{
    // With two functions enabled, neither is forced on; the zero write counts show that no hold
    // was applied.
    Write<bool>("XMLConfig_GranularEnabled", true);
    Write<bool>("XMLConfig_TP_GranularEnabled", true);
    supervisor->AddImplement(std::make_shared<Implement>("Only", 1));
    supervisor->Initialize(modules);
    EXPECT_EQ(factory.WriteCount("GranularOn"), 0u);
    EXPECT_EQ(factory.WriteCount("TP_GranularOn"), 0u);
}

TEST_F(ImplementSupervisorTest, EverySupervisorKeepsItsOwnImplements)
{
    // Implements are kept per instance: a new supervisor starts empty, and its additions do not
    // reach the first supervisor.
    supervisor->AddImplement(std::make_shared<Implement>("Front", 1));
    auto other = std::make_shared<ImplementSupervisor>(devices);
    EXPECT_TRUE(other->GetImplements().empty());
    EXPECT_EQ(other->GetCurrentIndex(), 0u);
    other->AddImplement(std::make_shared<Implement>("Tow", 2));
    ASSERT_EQ(supervisor->GetImplements().size(), 1u);
    EXPECT_EQ(supervisor->GetImplements().front()->GetName(), "Front");
}

} // namespace
