/*
 * Checks that ModuleMonitor mirrors process-local items, read through LocalFactory, into published
 * items of the same name, and that ModuleDiagnostics builds and switches such a monitor from
 * published switch items. Adding a name declares its published item with the current local value
 * at once. Changes are forwarded only while the monitor is enabled, and only when they differ from
 * what is already published. Values written while it is off are not queued: switching on publishes
 * only the latest local value. ModuleDiagnostics runs its fill callback once, on the first true
 * written to "EnableDiagnostics" after construction, and its own switch item then enables or
 * disables that monitor.
 */
#include "modules/ModuleDiagnostics.h"
#include "modules/ModuleMonitor.h"

#include "CoreData/DiscreteDatum.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using CoreData::Datum;
using CoreData::LocalFactory;
using CoreData::Timestamped;
using coredata::test::LocalTestFactory;

// Local gives a process-local handle, Published reads the item other processes see, and Writes
// counts the writes to that published item.
class ModuleMonitorTest : public ::testing::Test {
protected:
    template <typename T>
    std::shared_ptr<Datum<T>> Local(const std::string& name)
    {
        return LocalFactory::GetDatum<T>(name, false);
    }

    template <typename T>
    T Published(const std::string& name)
    {
        return m_Factory.Get<T>(name)->Read();
    }

    // Writes excludes the declaration made by an Add, so a freshly added name counts 0.
    std::size_t Writes(const std::string& name) const { return m_Factory.WriteCount(name); }

    LocalTestFactory m_Factory;
    ModuleMonitor m_Monitor;
};

TEST_F(ModuleMonitorTest, AddingDeclaresWithTheLocalValueAndForwardsNothingUntilEnabled)
{
    auto in1 = Local<bool>("M1_IN1");
    auto an1 = Local<double>("M1_AN1");
    auto fb1 = Local<Timestamped<int>>("M1_FB1");
    auto rev = Local<std::string>("M1_HardwareRevision");
    in1->Write(true);
    an1->Write(2.5);
    fb1->Write({17, {3, 4}});
    rev->Write("C");

    m_Monitor.AddBool("M1_IN1");
    m_Monitor.AddDouble("M1_AN1");
    m_Monitor.AddTimestampedInt("M1_FB1");
    m_Monitor.AddString("M1_HardwareRevision");
    // The published values below already hold the local values while the monitor is still off, so
    // Add publishes once, independent of enabling.
    EXPECT_FALSE(m_Monitor.IsEnabled());
    EXPECT_TRUE(Published<bool>("M1_IN1"));
    EXPECT_DOUBLE_EQ(Published<double>("M1_AN1"), 2.5);
    EXPECT_EQ(Published<int>("M1_FB1"), 17);
    EXPECT_EQ(Published<std::string>("M1_HardwareRevision"), "C");

    // While disabled, the published values stay at what Add declared.
    in1->Write(false);
    fb1->Write({18, {3, 5}});
    EXPECT_TRUE(Published<bool>("M1_IN1"));
    EXPECT_EQ(Published<int>("M1_FB1"), 17);
    EXPECT_EQ(Writes("M1_IN1"), 0u);

    // Switching on pushes each local value that differs from its published one: IN1 and FB1
    // change, AN1 keeps 2.5.
    m_Monitor.SetEnabled(true);
    EXPECT_FALSE(Published<bool>("M1_IN1"));
    EXPECT_EQ(Published<int>("M1_FB1"), 18);
    EXPECT_EQ(Writes("M1_AN1"), 0u) << "an unchanged value is not sent again";
}

TEST_F(ModuleMonitorTest, ForwardsEachChangeOnceThroughAnyHandleOfTheName)
{
    auto moduleHandle = Local<int>("M1_Count");
    m_Monitor.AddInt("M1_Count");
    m_Monitor.SetEnabled(true);
    // A second enable while already enabled neither re-sends nor double-connects, as the counts
    // below show.
    m_Monitor.SetEnabled(true);
    EXPECT_EQ(Writes("M1_Count"), 0u);

    // 1, 1, 2 gives two writes: the repeated 1 is dropped.
    for (int value : {1, 1, 2})
        moduleHandle->Write(value);
    EXPECT_EQ(Published<int>("M1_Count"), 2);
    EXPECT_EQ(Writes("M1_Count"), 2u);

    auto fb = Local<Timestamped<int>>("M1_FB2");
    m_Monitor.AddTimestampedInt("M1_FB2");
    fb->Write({5, {1, 0}});
    // FB2 holds 0 because the local value was still 0 when it was added.
    EXPECT_EQ(Published<int>("M1_FB2"), 0) << "added while on: forwarded only from the next switch on";
    m_Monitor.SetEnabled(false);
    m_Monitor.SetEnabled(true);
    EXPECT_EQ(Published<int>("M1_FB2"), 5);
    const std::size_t before = Writes("M1_FB2");
    // Timestamped values are compared by value only, so a new timestamp alone is no change.
    fb->Write({5, {2, 0}});
    EXPECT_EQ(Writes("M1_FB2"), before) << "a new time with the same count sends nothing";
}

TEST_F(ModuleMonitorTest, SixteenBitValuesArePublishedSigned)
{
    // Each local value is cut to 16 bits and read as signed: 65535 gives -1, 32768 gives -32768,
    // 70000 - 65536 gives 4464, and -1 stays -1.
    struct Case {
        int local;
        int published;
    } cases[] = {{65535, -1}, {32767, 32767}, {32768, -32768}, {70000, 4464}, {-1, -1}};
    auto local = Local<int>("M1_Axis");
    local->Write(65535);
    m_Monitor.AddInt16("M1_Axis");
    EXPECT_EQ(Published<int>("M1_Axis"), -1) << "the default is reduced as well";
    m_Monitor.SetEnabled(true);
    for (const Case& c : cases) {
        local->Write(c.local);
        EXPECT_EQ(Published<int>("M1_Axis"), c.published) << c.local;
    }
    // The static publish helpers work on any int item without a monitor.
    auto item = m_Factory.Declare<int>("M1_Published", 0);
    ModuleMonitor::PublishInt16(item, 70000);
    EXPECT_EQ(item->Read(), 4464);
    ModuleMonitor::PublishTimestampedInt(item, {9, {1, 1}});
    EXPECT_EQ(item->Read(), 9);
}

TEST_F(ModuleMonitorTest, WhileOffNothingIsForwardedOrRemembered)
{
    auto count = Local<int>("M1_Count");
    auto flag = Local<bool>("M1_IN2");
    // Items handed directly by pointer are published under the name given with them, not under a
    // local name.
    auto out = CoreData::DiscreteDatum<int>::Create();
    auto lamp = CoreData::DiscreteDatum<bool>::Create();
    count->Write(3);
    m_Monitor.AddInt("M1_Count");
    m_Monitor.AddBool("M1_IN2");
    m_Monitor.AddIntDatum(out, "M1_OUT1");
    m_Monitor.AddBoolDatum(lamp, "M1_OUT2");
    m_Monitor.SetEnabled(true);
    out->Write(40);
    lamp->Write(true);
    EXPECT_EQ(Published<int>("M1_OUT1"), 40);
    EXPECT_TRUE(Published<bool>("M1_OUT2"));

    m_Monitor.SetEnabled(false);
    EXPECT_FALSE(out->changed) << "switching off leaves the handed item without handler";
    for (int value : {7, 4})
        count->Write(value);
    flag->Write(true);
    out->Write(55);
    lamp->Write(false);
    // Nothing written while off reaches the published items.
    EXPECT_EQ(Published<int>("M1_Count"), 3);
    EXPECT_FALSE(Published<bool>("M1_IN2"));
    EXPECT_EQ(Published<int>("M1_OUT1"), 40);
    EXPECT_TRUE(Published<bool>("M1_OUT2"));

    m_Monitor.SetEnabled(true);
    // Re-enabling publishes only the last values, so Count goes straight from 3 to 4.
    EXPECT_EQ(Published<int>("M1_Count"), 4);
    EXPECT_TRUE(Published<bool>("M1_IN2"));
    EXPECT_EQ(Published<int>("M1_OUT1"), 55);
    EXPECT_FALSE(Published<bool>("M1_OUT2"));
    EXPECT_EQ(Writes("M1_Count"), 1u) << "3 -> 4 once, never 7";
}

// An item already declared true elsewhere keeps true through Add, and only enabling overwrites it
// with the local false, in one write.
TEST_F(ModuleMonitorTest, AValueAnotherProcessPublishedIsKeptUntilItDiffers)
{
    m_Factory.Declare<bool>("M1_IN3", true);
    auto local = Local<bool>("M1_IN3");
    m_Monitor.AddBool("M1_IN3");
    EXPECT_TRUE(Published<bool>("M1_IN3"));
    m_Monitor.SetEnabled(true);
    EXPECT_EQ(Writes("M1_IN3"), 1u);
    EXPECT_FALSE(Published<bool>("M1_IN3"));
}

class ModuleDiagnosticsTest : public ::testing::Test {
protected:
    ModuleDiagnosticsTest()
    {
        // EnableDiagnostics is already true before any ModuleDiagnostics exists, so the tests can
        // check that this earlier value starts nothing.
        m_Factory.Declare<bool>("EnableDiagnostics", true);
        m_Enable = m_Factory.Get<bool>("EnableDiagnostics");
    }

    std::unique_ptr<ModuleDiagnostics> Make()
    {
        // The fill callback counts its runs and adds one name, so m_Fills shows how many monitors
        // were built.
        return std::make_unique<ModuleDiagnostics>("MonitorTest1", [this](ModuleMonitor& monitor) {
            ++m_Fills;
            monitor.AddBool("T1_IN1");
        });
    }

    LocalTestFactory m_Factory;
    std::shared_ptr<Datum<bool>> m_Enable;
    int m_Fills = 0;
};

TEST_F(ModuleDiagnosticsTest, TheFirstTrueAfterConstructionBuildsOneMonitor)
{
    auto input = CoreData::LocalFactory::GetDatum<bool>("T1_IN1", false);
    auto diagnostics = Make();
    EXPECT_FALSE(diagnostics->GetMonitor()) << "a true set before construction starts nothing";
    // The diagnostics declares its switch item, named by its first argument, with false.
    EXPECT_FALSE(m_Factory.Get<bool>("MonitorTest1")->Read());

    m_Enable->Write(false);
    EXPECT_FALSE(diagnostics->GetMonitor());
    // Any true written after construction builds the monitor, disabled until its switch turns on.
    m_Enable->Write(true);
    auto monitor = diagnostics->GetMonitor();
    ASSERT_TRUE(monitor);
    EXPECT_FALSE(monitor->IsEnabled());
    m_Enable->Write(false);
    m_Enable->Write(true);
    // Later toggles of EnableDiagnostics keep the same monitor and do not run the fill again.
    EXPECT_EQ(diagnostics->GetMonitor(), monitor);
    EXPECT_EQ(m_Fills, 1);

    auto monitorSwitch = m_Factory.Get<bool>("MonitorTest1");
    monitorSwitch->Write(true);
    EXPECT_TRUE(monitor->IsEnabled());
    input->Write(true);
    EXPECT_TRUE(m_Factory.Get<bool>("T1_IN1")->Read());
    monitorSwitch->Write(false);
    EXPECT_FALSE(monitor->IsEnabled());
}

TEST_F(ModuleDiagnosticsTest, ASwitchAlreadyOnEnablesTheNewMonitor)
{
    auto diagnostics = Make();
    // The switch is already on before the monitor exists, and the build takes over that state.
    m_Factory.Get<bool>("MonitorTest1")->Write(true);
    EXPECT_FALSE(diagnostics->GetMonitor());
    m_Enable->Write(true);
    ASSERT_TRUE(diagnostics->GetMonitor());
    EXPECT_TRUE(diagnostics->GetMonitor()->IsEnabled());
}

} // namespace
