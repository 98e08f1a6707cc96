/*
 * Tests DeviceManager, which keeps a cached registered-device list over a "Devices" item and
 * publishes edits back to it. Each test builds the LocalTestFactory with echoes queued, so a
 * write's change notice reaches the manager only on DeliverEchoes, and lets the VirtualClock fire
 * the manager's 100 ms timer on Advance. Start must come before any use of manager, and
 * MakeModuleList before validation or naming. The write count of "Devices" is cumulative, so tests
 * compare differences taken after publishing is enabled and its echo delivered.
 */
#include "app/DeviceManager.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "app/ModuleItems.h"
#include "modules/SystemModuleList.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using CoreData::RegisteredDevice;
using CoreData::RegisteredDeviceList;
using coredata::test::LocalTestFactory;

// Part numbers used as test devices. Per their comments, Wqe and TenPort carry the E-stop views,
// and Tzls is the part validation logs as unknown.
const unsigned Hub = 3324476;
const unsigned OperatorInterface = 3308732;
const unsigned Simulator = 3325481;
const unsigned Wqe = 57241;       // E-stop part
const unsigned TenPort = 3306417; // E-stop part
const unsigned Tzlr = 57268;
const unsigned Tzls = 57269;      // not in the node-id table

// Only part, module and node are set; every other field keeps RegisteredDevice's defaults, so
// whole-record comparisons also compare those defaults.
RegisteredDevice Device(unsigned part, unsigned module, unsigned node = 0)
{
    RegisteredDevice device;
    device.PartNumber = part;
    device.ModuleNumber = module;
    device.NodeID = node;
    return device;
}

class DeviceManagerTest : public ::testing::Test {
protected:
    // The comma operator runs LocalFactory::ResetAll before the test factory is constructed, so
    // the factory is built only after that reset.
    explicit DeviceManagerTest(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Queued)
        : factory((CoreData::LocalFactory::ResetAll(), echo))
    {
        // Declared false so that Fatal() has an item to read; the lookup-miss test expects the
        // manager to set it.
        factory.Declare<bool>("FatalSystemError", false);
    }

    // Declares "Devices" with the stored list, then builds the manager on that item with a 100 ms
    // repeating timer.
    void Start(const RegisteredDeviceList& stored)
    {
        factory.Declare<RegisteredDeviceList>("Devices", stored);
        manager = std::make_shared<DeviceManager>(factory.Get<RegisteredDeviceList>("Devices"),
                                                  CoreData::TimerFactory::Make(100, true), DeviceManager::ItemHome::Store);
        // Counts change signals so the echo test can check that its own echo still notifies.
        manager->m_DevicesChanged.connect([this] { ++changedSignals; });
    }

    // The module list with its default modules, on the items the start-up declares
    // before it is made ("Devices" keeps what Start gave it).
    std::shared_ptr<SystemModuleList> MakeModuleList()
    {
        factory.SeedExternalItems();
        DeclareModuleItems();
        return std::make_shared<SystemModuleList>();
    }

    // Reads the item itself rather than the manager's cache, so it shows only what was actually
    // published.
    RegisteredDeviceList Stored() { return factory.Get<RegisteredDeviceList>("Devices")->Read(); }
    std::size_t Writes() { return factory.WriteCount("Devices"); }
    bool Fatal() { return factory.Get<bool>("FatalSystemError")->Read(); }

    coredata::test::VirtualClock clock;
    LocalTestFactory factory;
    coredata::test::LogCapture logs;
    std::shared_ptr<DeviceManager> manager;
    int changedSignals = 0;
};

// Edits made before EnablePublishing stay in the cache; enabling publishes at once, and later
// edits wait for the next tick.
TEST_F(DeviceManagerTest, EditsReachTheItemOnlyAfterPublishingIsEnabledAndAtTheNextTickAsOneWrite)
{
    Start({Device(Hub, 1, 6), Device(Wqe, 1, 13)});

    manager->SetSerialNumber(Hub, 1, 111);
    clock.Advance(1000);
    EXPECT_EQ(Writes(), 0u) << "nothing is written before publishing is enabled";

    manager->EnablePublishing();
    EXPECT_EQ(Writes(), 1u) << "enabling publishes at once when the cache differs";
    EXPECT_EQ(Stored().front().SerialNumber, 111u);
    factory.DeliverEchoes();

    const auto start = clock.NowMilliseconds();
    manager->SetSerialNumber(Hub, 1, 222);
    manager->SetActive(Wqe, 1, false);
    // Stops 1 ms short of the next multiple of 100 ms. With start = 1000 it advances 99 ms to
    // 1099, and the +1 below reaches the tick at 1100.
    clock.Advance(100 - start % 100 - 1);
    EXPECT_EQ(Writes(), 1u) << "no write before the tick";
    clock.Advance(1);
    EXPECT_EQ(Writes(), 2u) << "two edits give one write";
    EXPECT_EQ(Stored(), manager->GetDevices());
    // Delivered here so this echo does not arrive during the unchanged-cache check below.
    factory.DeliverEchoes();

    // Five ticks pass with the cache equal to the item, so none of them may write.
    clock.Advance(500);
    EXPECT_EQ(Writes(), 2u) << "an unchanged cache is not written again";
}

TEST_F(DeviceManagerTest, OwnEchoKeepsLaterEditsWhileAForeignChangeReplacesThem)
{
    Start({Device(Hub, 1, 6)});
    manager->SetSerialNumber(Hub, 1, 1);
    manager->EnablePublishing();
    // The one pending echo is the write made by EnablePublishing.
    ASSERT_EQ(factory.PendingEchoes(), 1u);

    manager->SetSerialNumber(Hub, 1, 2); // after the publication, before its echo
    const int signalsBefore = changedSignals;
    factory.DeliverEchoes();
    EXPECT_EQ(manager->GetDevices().front().SerialNumber, 2u) << "the own echo must not drop the edit";
    EXPECT_GT(changedSignals, signalsBefore);

    clock.Advance(100);
    EXPECT_EQ(Stored().front().SerialNumber, 2u);
    factory.DeliverEchoes();

    // Edit 3 is never published before the foreign write lands, so the foreign value wins and the
    // edit is dropped for good.
    manager->SetSerialNumber(Hub, 1, 3); // unpublished
    const RegisteredDeviceList foreign{Device(Simulator, 1, 20)};
    factory.Get<RegisteredDeviceList>("Devices")->Write(foreign);
    EXPECT_EQ(manager->GetDevices(), foreign) << "another writer's value replaces the cache";
    factory.DeliverEchoes();
    EXPECT_EQ(manager->GetDevices(), foreign);

    const std::size_t writes = Writes();
    clock.Advance(300);
    EXPECT_EQ(Writes(), writes) << "the lost edit is not published";
}

// Two publications (serials 1 and 2) wait as echoes while edit 3 sits in the cache. Delivering
// them must not bring back 1 or 2, and the next tick publishes 3.
TEST_F(DeviceManagerTest, EchoOfAnOlderPublicationDoesNotRevertTheCache)
{
    Start({Device(Hub, 1, 6)});
    manager->EnablePublishing();
    manager->SetSerialNumber(Hub, 1, 1);
    clock.Advance(100);
    manager->SetSerialNumber(Hub, 1, 2);
    clock.Advance(100);
    ASSERT_EQ(factory.PendingEchoes(), 2u);
    manager->SetSerialNumber(Hub, 1, 3);

    factory.DeliverEchoes();
    EXPECT_EQ(manager->GetDevices().front().SerialNumber, 3u);
    clock.Advance(100);
    EXPECT_EQ(Stored().front().SerialNumber, 3u);
}

// Another writer's value replaces the cache and stays, also when it equals an earlier
// publication: for an in-process item, which never echoes, and for a store item once the
// echoes of its publications came back.
TEST_F(DeviceManagerTest, ChangeByAnotherWriterEqualToAnEarlierPublicationIsReloadedAndKept)
{
    // Runs the same scenario on an in-process item, which never echoes, and on a store item whose
    // echoes are delivered after each tick.
    struct Case {
        const char* name;
        DeviceManager::ItemHome home;
    } cases[] = {{"in-process item", DeviceManager::ItemHome::InProcess}, {"store item", DeviceManager::ItemHome::Store}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool inProcess = c.home == DeviceManager::ItemHome::InProcess;
        const std::string name = inProcess ? "DefaultDevices" : "Devices";
        // A fresh handle on each call, so the write at the end goes through a handle other than
        // the one the manager holds.
        auto handle = [&] {
            return inProcess ? std::shared_ptr<CoreData::Datum<RegisteredDeviceList>>(
                                   CoreData::LocalFactory::GetDatum<RegisteredDeviceList>(name, false))
                             : factory.Get<RegisteredDeviceList>(name);
        };
        if (!inProcess)
            factory.Declare<RegisteredDeviceList>(name, {Device(Hub, 1, 6)});
        auto item = handle();
        item->Write({Device(Hub, 1, 6)});
        factory.DeliverEchoes();
        auto devices = std::make_shared<DeviceManager>(item, CoreData::TimerFactory::Make(100, true), c.home);
        int reloads = 0;
        devices->m_DevicesChanged.connect([&] { ++reloads; });
        devices->EnablePublishing();

        std::vector<RegisteredDeviceList> published;
        for (unsigned serial = 1; serial <= 3; ++serial) {
            devices->SetSerialNumber(Hub, 1, serial);
            clock.Advance(100);
            factory.DeliverEchoes();
            published.push_back(item->Read());
            ASSERT_EQ(published.back(), devices->GetDevices());
        }
        // Serials 1 and 3 differ, so writing published[0] back is a real change to an earlier
        // published value.
        ASSERT_NE(published[0], published[2]);

        reloads = 0;
        handle()->Write(published[0]);
        factory.DeliverEchoes();
        EXPECT_EQ(devices->GetDevices(), published[0]) << "the cache reloads";
        EXPECT_GE(reloads, 1);
        clock.Advance(300);
        factory.DeliverEchoes();
        EXPECT_EQ(item->Read(), published[0]) << "the ticks keep the other writer's value";
        EXPECT_EQ(devices->GetDevices(), published[0]);
    }
}

// The fields give the stored list, the list expected after validation, whether validation makes
// exactly one write, and whether the unknown-part error must appear.
struct ValidationCase {
    const char* name;
    std::vector<std::pair<unsigned, unsigned>> extraModules; // appended to the built-in three
    RegisteredDeviceList stored;
    RegisteredDeviceList expected;
    bool written;
    bool unknownPartLogged;
};
// Lets gtest print a failing case by its name.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

// A module of any part number, as the configuration's modules are to the device manager.
class ExtraModule : public Module {
public:
    using Module::Module;
    // A module with no mapping and no visitor work; validation uses only its part and module
    // numbers.
    void Accept(ModuleVisitor&) override {}
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager>) override { return nullptr; }
};

class Validation : public DeviceManagerTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(Validation, BringsTheCacheToTheModuleList)
{
    const ValidationCase& c = GetParam();
    Start(c.stored);
    // Publishing is enabled and its echo delivered first, so the write difference counts
    // validation's own write only.
    manager->EnablePublishing();
    factory.DeliverEchoes();
    const std::size_t writes = Writes();

    auto modules = MakeModuleList();
    for (const auto& [part, module] : c.extraModules)
        modules->Add(std::make_shared<ExtraModule>(part, module));
    manager->ValidateRegisteredDevices(modules);

    EXPECT_EQ(manager->GetDevices(), c.expected);
    EXPECT_EQ(Writes() - writes, c.written ? 1u : 0u) << "validation publishes at once";
    if (c.written) {
        EXPECT_EQ(Stored(), c.expected);
    }
    EXPECT_EQ(logs.Contains("DeviceManager::ValidateRegisteredDevices - Unknown Part Number: 57269!"), c.unknownPartLogged);
    if (c.unknownPartLogged) {
        auto errors = logs.Texts(LOG_ERR);
        EXPECT_NE(std::find(errors.begin(), errors.end(), "DeviceManager::ValidateRegisteredDevices - Unknown Part Number: 57269!"),
                  errors.end());
    }
}

// The three default modules with their table node ids. Comparisons are whole-list equality, so
// order matters: a wrong-node list that begins with Simulator is corrected in place and keeps that
// order.
const RegisteredDeviceList BuiltIn{Device(Hub, 1, 6), Device(OperatorInterface, 1, 16), Device(Simulator, 1, 20)};

RegisteredDeviceList With(RegisteredDeviceList list, const RegisteredDevice& device)
{
    list.push_back(device);
    return list;
}

// In StaleDeviceStays, the extra Hub module makes four modules against four stored devices, so the
// counts match and the stale Wqe 2 is kept with nothing written. In UnknownPartGetsNodeZero, the
// stored node 12 of Tzls becomes 0, with a logged error.
INSTANTIATE_TEST_SUITE_P(
    DeviceManager, Validation,
    ::testing::Values(
        ValidationCase{"EmptyStoreGetsDefaultsWithTableNodeIds", {}, {}, BuiltIn, true, false},
        ValidationCase{"MatchingListChangesNothing", {}, BuiltIn, BuiltIn, false, false},
        ValidationCase{"WrongNodeIdsAreCorrected",
                       {},
                       {Device(Simulator, 1, 99), Device(Hub, 1, 1), Device(OperatorInterface, 1, 2)},
                       {Device(Simulator, 1, 20), Device(Hub, 1, 6), Device(OperatorInterface, 1, 16)},
                       true,
                       false},
        ValidationCase{"StaleDeviceIsRemovedWhenCountsDiffer",
                       {},
                       {Device(Wqe, 1, 13), Device(Hub, 1, 6)},
                       {Device(Hub, 1, 6), Device(OperatorInterface, 1, 16), Device(Simulator, 1, 20)},
                       true,
                       false},
        ValidationCase{"StaleDeviceStaysWhenCountsComeOutEqual",
                       {{Hub, 1}},
                       With(BuiltIn, Device(Wqe, 2, 13)),
                       With(BuiltIn, Device(Wqe, 2, 13)),
                       false,
                       false},
        ValidationCase{"ConfiguredModuleIsAppended", {{TenPort, 1}}, BuiltIn, With(BuiltIn, Device(TenPort, 1, 15)), true, false},
        ValidationCase{"UnknownPartGetsNodeZero",
                       {{Tzls, 1}},
                       With(BuiltIn, Device(Tzls, 1, 12)),
                       With(BuiltIn, Device(Tzls, 1, 0)),
                       true,
                       true}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// A default record has node 0 and status 2. Only the first three parts receive a parameter list;
// Hub and TenPort receive none.
TEST_F(DeviceManagerTest, DefaultRecordsCarryJoystickCalibrationOnly)
{
    const struct {
        unsigned part;
        std::vector<int> parameters;
    } cases[] = {
        {3319085, {0, 0, 3892, 205, 230, 75, 25}},
        {738120, {0, 0, 952, 0, 0, 112, 25}},
        {Tzlr, {0, 0, 3788, 307, 230, 75, 25}},
        {Hub, {}},
        {TenPort, {}},
    };
    // Module number 4 is passed through unchanged, whatever the part.
    for (const auto& c : cases) {
        const RegisteredDevice device = DeviceManager::MakeDefaultDevice(c.part, 4);
        EXPECT_EQ(device.PartNumber, c.part);
        EXPECT_EQ(device.ModuleNumber, 4u);
        EXPECT_EQ(device.NodeID, 0u);
        EXPECT_EQ(device.Status, 2);
        EXPECT_EQ(device.Parameters, c.parameters) << c.part;
    }
}

// Voltage is stored in hundredths and truncated: 12.5 V gives 1250, and 12.349 V gives 1234, not
// the rounded 1235.
TEST_F(DeviceManagerTest, EStopVoltageIsStoredInTruncatedHundredthsAndResetClearsTheState)
{
    Start({Device(Hub, 1, 6), Device(Wqe, 1, 13), Device(TenPort, 2, 15)});
    manager->EnablePublishing();

    manager->SetEStopVoltage(Wqe, 1, 12.5);
    RegisteredDevice wqe = manager->GetDeviceByModuleNumber(Wqe, 1);
    // Writing a view pads a short parameter list to at least nine entries before index 3 is set.
    ASSERT_GE(wqe.Parameters.size(), 9u) << "a view write-back pads the parameters";
    EXPECT_EQ(wqe.Parameters[3], 1250);
    EXPECT_TRUE(manager->IsEStopVoltageReceived(Wqe, 1));
    EXPECT_DOUBLE_EQ(manager->GetEStopVoltage(Wqe, 1), 12.5);

    manager->SetEStopVoltage(TenPort, 2, 12.349);
    EXPECT_EQ(manager->GetDeviceByModuleNumber(TenPort, 2).Parameters[3], 1234);

    manager->SetEStopPowered(Wqe, 1, true);
    manager->SetEStopUnpowered(TenPort, 2, true);
    manager->SetEStopLowVoltage(TenPort, 2, true);
    manager->SetEStopLowVoltageCount(TenPort, 2, 3);
    clock.Advance(100);
    factory.DeliverEchoes();
    const std::size_t writes = Writes();

    // The reset zeroes the voltage (Parameters[3]) and the low four flag bits of Parameters[2] for
    // each E-stop device. It leaves the low-voltage count alone and publishes only at a later
    // tick.
    ResetRegisteredDeviceEStopStates(manager);
    EXPECT_EQ(Writes(), writes) << "the reset does not publish by itself";
    for (auto [part, module] : {std::pair<unsigned, unsigned>{Wqe, 1}, {TenPort, 2}}) {
        EXPECT_FALSE(manager->IsEStopPowered(part, module));
        EXPECT_FALSE(manager->IsEStopUnpowered(part, module));
        EXPECT_FALSE(manager->IsEStopLowVoltage(part, module));
        EXPECT_FALSE(manager->IsEStopVoltageReceived(part, module));
        EXPECT_EQ(manager->GetDeviceByModuleNumber(part, module).Parameters[3], 0);
        EXPECT_EQ(manager->GetDeviceByModuleNumber(part, module).Parameters[2] & 0xF, 0);
    }
    EXPECT_EQ(manager->GetEStopLowVoltageCount(TenPort, 2), 3) << "the count is not part of the reset";
    EXPECT_EQ(manager->GetDevices().front(), Device(Hub, 1, 6)) << "a device without E-stop stays as it was";
    EXPECT_FALSE(Fatal());
}

// A lookup of an unregistered part/module returns 10000, sets FatalSystemError and logs the fatal
// message.
TEST_F(DeviceManagerTest, LookupMissIsAFatalErrorAndLeavesTheCacheAlone)
{
    Start({Device(Hub, 1, 6), Device(Wqe, 1, 13)});
    const RegisteredDeviceList before = manager->GetDevices();

    EXPECT_EQ(manager->GetNodeID(Hub, 2), 10000u);
    EXPECT_TRUE(Fatal());
    EXPECT_TRUE(logs.Contains("FATAL ERROR: Module # 2 Part # 3324476 was not found in the registered devices"));

    // Setters aimed at missing devices or nodes must leave the cache exactly as it was.
    manager->SetNodeID(Hub, 2, 40);
    manager->SetEStopVoltage(Wqe, 7, 10.0);
    manager->SetCommunicatingByNodeID(Wqe, 99, true);
    EXPECT_FALSE(manager->IsRegistered(Wqe, 99));
    EXPECT_EQ(manager->GetDevices(), before);

    // A view the part does not have changes nothing and reports nothing.
    factory.Get<bool>("FatalSystemError")->Write(false);
    // Hub has no E-stop view, so the write is ignored and the read gives 0.0.
    manager->SetEStopVoltage(Hub, 1, 12.0);
    EXPECT_EQ(manager->GetEStopVoltage(Hub, 1), 0.0);
    EXPECT_EQ(manager->GetDevices(), before);
    EXPECT_FALSE(Fatal());
}

TEST_F(DeviceManagerTest, NamesComeFromTheModuleListWithoutPublishing)
{
    Start(BuiltIn);
    manager->EnablePublishing();
    factory.DeliverEchoes();
    const std::size_t writes = Writes();
    auto modules = MakeModuleList();
    for (const auto& module : modules->Modules())
        module->SetName("Module " + std::to_string(module->GetPartNumber()));
    // Names are matched to devices in module-list order, as the pairwise walk below assumes; the
    // change waits for the next tick, which writes once.
    manager->UpdateDeviceNames(modules);
    EXPECT_EQ(Writes(), writes);
    auto devices = manager->GetDevices();
    auto module = modules->Modules().begin();
    for (const auto& device : devices)
        EXPECT_EQ(device.Name, (*module++)->GetName());
    clock.Advance(100);
    EXPECT_EQ(Writes(), writes + 1);
}

} // namespace
