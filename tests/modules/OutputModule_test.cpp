/*
 * Tests OutputModule through a subclass that adds no visiting and no mapping. The data items it
 * reads are declared in a LocalTestFactory built to echo writes at once, so each port's value can
 * be read back right after an item is written. AddOutput gives a port a command item and a named
 * entry in the range map of its usage's kind. The port's value is the command scaled into that
 * entry's minimum and maximum, and it is recomputed when the command, the entry or an enable flag
 * changes. LogCapture collects the module's log lines so the tests can check them.
 */
#include "modules/AddValidOutput.h"
#include "modules/ModuleMonitor.h"
#include "modules/OutputModule.h"
#include "modules/OutputUsage.h"

#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/ProportionalOutputMap.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>

namespace {

using CoreData::Datum;
using CoreData::ProportionalOutputMap;
using coredata::test::LocalTestFactory;

// A valve module with nothing of its own.
class TestOutputModule : public OutputModule {
public:
    TestOutputModule() : OutputModule(57203, 1) {}
    void Accept(ModuleVisitor&) override {}
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager>) override { return nullptr; }
};

const char* const EnabledItems[] = {"XMLConfig_DirectEnabled", "XMLConfig_DustControlEnabled",
                                    "XMLConfig_HerbicideEnabled", "XMLConfig_GranularEnabled",
                                    "XMLConfig_AugerReverseEnabled", "XMLConfig_PrewetEnabled",
                                    "Config_AuxiliaryPowerEnabled", "AuxiliaryPowerActive"};

class OutputModuleTest : public ::testing::Test {
protected:
    OutputModuleTest()
    {
        // One empty range map is declared for each kind from OutputType_OnOff to
        // OutputType_TowPlowDirect, so that every usage has its map before AddOutput runs.
        for (int kind = OutputType_OnOff; kind <= OutputType_TowPlowDirect; ++kind)
            m_Factory.Declare<ProportionalOutputMap>(OutputsItemName(kind), {});
        // The enable flags all start false; the Direct usage test depends on this.
        for (const char* name : EnabledItems)
            m_Factory.Declare<bool>(name, false);
        m_Factory.Declare<int>("Operation_Auger", 0);
        m_Factory.Declare<int>("Operation_Direct", 0);
        m_Factory.Declare<bool>("Operation_Light", false);
    }

    // Reads, edits and writes back the whole map, so the other entries stay and the write reaches
    // each port that listens to the map.
    void SetRange(int kind, const std::string& name, unsigned minimum, unsigned maximum)
    {
        auto outputs = m_Factory.Get<ProportionalOutputMap>(OutputsItemName(kind));
        ProportionalOutputMap map = outputs->Read();
        map[name] = {minimum, maximum};
        outputs->Write(map);
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        m_Factory.Get<T>(name)->Write(value);
    }

    coredata::test::LogCapture m_Log;
    LocalTestFactory m_Factory{LocalTestFactory::Echo::Immediate};
    TestOutputModule m_Module;
};

TEST_F(OutputModuleTest, ProportionalPortScalesItsCommandBetweenMinimumAndMaximum)
{
    // Worked cases, with the value equal to minimum + (maximum - minimum) × command / 100. 200 +
    // 800 × 50 / 100 = 600. 10 × 33 / 100 truncates to 3. A reversed range gives 500 - 200 = 300.
    // INT_MAX down to INT_MIN at 50 comes to about -0.5, which truncates to 0. Commands of 200 and
    // -200 are held at INT_MAX and INT_MIN.
    struct Case {
        unsigned minimum;
        unsigned maximum;
        int command;
        int value;
    } cases[] = {
        {200, 1000, 0, 0},
        {200, 1000, 50, 600},
        {0, 10, 33, 3},
        {500, 100, 50, 300},
        {INT_MAX, static_cast<unsigned>(INT_MIN), 50, 0},
        {0, static_cast<unsigned>(INT_MAX), 100, INT_MAX},
        {0, static_cast<unsigned>(INT_MAX), 200, INT_MAX},
        {0, static_cast<unsigned>(INT_MAX), -200, -INT_MAX - 1},
    };
    m_Module.AddOutput(3, "Auger", OutputUsage_AugerForward, "Operation_Auger", false);
    auto port = m_Module.GetOutputDatum(3);
    for (const Case& c : cases) {
        SetRange(OutputType_AugerForward, "Auger", c.minimum, c.maximum);
        Set("Operation_Auger", c.command);
        EXPECT_EQ(port->Read(), c.value) << c.minimum << ".." << c.maximum << " at " << c.command;
    }
    // The span INT_MIN - INT_MAX = -4294967295 needs more than 32 bits, and one hundredth of it,
    // truncated toward zero, is -42949672. This checks that the span is not wrapped to int before
    // it is divided.
    EXPECT_EQ(ProportionalOutputDatum::Scale(1, INT_MAX, static_cast<int>(INT_MIN)), INT_MAX - 42949672);
}

TEST_F(OutputModuleTest, NewOutputsAreRegisteredWithTheirDefaultRange)
{
    m_Module.AddOutput(1, "Auger", OutputUsage_AugerForward, "Operation_Auger", false);
    m_Module.AddOutput(2, "Light", OutputUsage_OnOff, "Operation_Light", false);
    auto auger = m_Factory.Get<ProportionalOutputMap>("AugerForwardOutputs")->Read();
    auto light = m_Factory.Get<ProportionalOutputMap>("OnOffOutputs")->Read();
    ASSERT_EQ(auger.count("Auger"), 1u);
    // A new entry gets its kind's default range: 20..75 for auger forward and 0..100 for on/off.
    EXPECT_EQ(auger["Auger"], (CoreData::ProportionalOutputInfo{20, 75}));
    ASSERT_EQ(light.count("Light"), 1u);
    EXPECT_EQ(light["Light"], (CoreData::ProportionalOutputInfo{0, 100}));

    SetRange(OutputType_AugerForward, "Auger", 1, 2);
    // AddOutput reuses an entry with the same name instead of resetting it, so the operator's 1..2
    // survives.
    m_Module.AddOutput(4, "Auger", OutputUsage_AugerForward, "Operation_Auger", false);
    EXPECT_EQ(m_Factory.Get<ProportionalOutputMap>("AugerForwardOutputs")->Read()["Auger"],
              (CoreData::ProportionalOutputInfo{1, 2}))
        << "an existing entry keeps the operator's settings";
}

TEST_F(OutputModuleTest, DirectUsageTakesTheRangeOfTheFirstEnabledKind)
{
    m_Module.AddOutput(1, "Pump", OutputUsage_Direct, "Operation_Direct", false);
    SetRange(OutputType_Direct, "Pump", 100, 200);
    SetRange(OutputType_DustControl, "Pump", 300, 400);
    SetRange(OutputType_Herbicide, "Pump", 500, 600);
    auto port = m_Module.GetOutputDatum(1);
    // Command 50 is half of each range, so the expected value shows which pair the port chose: 150
    // is Direct, 350 is DustControl.
    Set("Operation_Direct", 50);
    EXPECT_EQ(port->Read(), 150) << "none enabled: the first pair";
    Set("XMLConfig_DustControlEnabled", true);
    EXPECT_EQ(port->Read(), 350) << "the enabled condition's change recomputes";
    Set("XMLConfig_HerbicideEnabled", true);
    // Dust control is checked before herbicide, so enabling herbicide as well leaves 350.
    EXPECT_EQ(port->Read(), 350);
    Set("XMLConfig_DirectEnabled", true);
    // Direct comes first when it is enabled.
    EXPECT_EQ(port->Read(), 150);
}

TEST_F(OutputModuleTest, AnUnchangedRangeDoesNotRecompute)
{
    // The command item is taken from the global LocalFactory rather than m_Factory.
    auto command = CoreData::LocalFactory::GetDatum<int>("AugerCommand", false);
    m_Module.AddOutput(1, "Auger", OutputUsage_AugerForward, "AugerCommand", true);
    auto port = m_Module.GetOutputDatum(1);
    SetRange(OutputType_AugerForward, "Auger", 0, 100);
    command->Write(40);
    EXPECT_EQ(port->Read(), 40);

    // A command change the output does not hear: only a recomputation shows it.
    command->Assign(60);
    SetRange(OutputType_AugerForward, "Auger", 0, 100);
    SetRange(OutputType_AugerForward, "Other", 5, 6);
    // Writing the same range back, or changing another entry, does not trigger a recomputation.
    EXPECT_EQ(port->Read(), 40);
    SetRange(OutputType_AugerForward, "Auger", 0, 200);
    // A real change to the range recomputes with the unseen command: 60 × 200 / 100 = 120.
    EXPECT_EQ(port->Read(), 120);
}

TEST_F(OutputModuleTest, OnOffPortCarriesItsLevelWhileOn)
{
    m_Module.AddOutput(5, "Light", OutputUsage_OnOff, "Operation_Light", false);
    auto port = m_Module.GetOutputDatum(5);
    int changes = 0;
    port->changed = [&](Datum<int>&, const int&) { ++changes; };
    EXPECT_EQ(port->Read(), 0);
    Set("Operation_Light", true);
    EXPECT_EQ(port->Read(), 100);
    SetRange(OutputType_OnOff, "Light", 0, 80);
    EXPECT_EQ(port->Read(), 80);
    port->Write(5);
    EXPECT_EQ(port->Read(), 80) << "writes are ignored";
    Set("Operation_Light", false);
    EXPECT_EQ(port->Read(), 0);
    SetRange(OutputType_OnOff, "Light", 0, 90);
    EXPECT_EQ(port->Read(), 0);
    // Three notifications: 0 to 100, 100 to 80 and 80 to 0. The ignored write and the range change
    // while off notify nothing.
    EXPECT_EQ(changes, 3);

    m_Module.AddOutput(6, "Wing", OutputUsage_Switch, "Operation_Light", false);
    Set("Operation_Light", true);
    // Switch outputs take their range from the SwitchOutputs map, whose default maximum gives 100.
    EXPECT_EQ(m_Module.GetOutputDatum(6)->Read(), 100) << "switch outputs read SwitchOutputs";
}

TEST_F(OutputModuleTest, UnknownUsagesAreLoggedAndAddNothing)
{
    // Usage 0 and usage 23 are both outside the known usages.
    for (int usage : {0, 23}) {
        m_Module.AddOutput(2, "Mystery", usage, "Operation_Auger", false);
        EXPECT_TRUE(m_Log.Contains("OutputModule::AddOutput - Mystery type unrecognized (" + std::to_string(usage) +
                                   ")"));
    }
    auto first = m_Module.GetOutputDatum(2);
    auto second = m_Module.GetOutputDatum(2);
    // Each lookup of a port without an output makes a separate item, so a write to one is not seen
    // by the other.
    EXPECT_NE(first, second) << "a port without output gives a new item every time";
    EXPECT_EQ(first->Read(), 0);
    first->Write(7);
    EXPECT_EQ(second->Read(), 0);
}

TEST_F(OutputModuleTest, ChainedUsagesReachTheLastProportionalOutputOfTheirUsage)
{
    m_Factory.Declare<int>("Operation_Prewet", 0);
    m_Factory.Declare<int>("Operation_Stick", 0);
    m_Module.AddOutput(1, "PrewetA", OutputUsage_Prewet, "Operation_Prewet", false);
    m_Module.AddOutput(2, "PrewetB", OutputUsage_Prewet, "Operation_Prewet", false);
    m_Module.AddOutput(3, "Stick", OutputUsage_Joystick, "Operation_Stick", false);

    std::map<int, std::list<int>> chains = {{OutputUsage_Prewet, {OutputUsage_Dust}},
                                            {OutputUsage_Joystick, {OutputUsage_Dust}},
                                            {OutputUsage_Spinner1, {OutputUsage_Dust}}};
    // ApplyOutputUsages removes each chain entry it applies. Joystick stays because joystick ports
    // take no chained usages, and Spinner1 stays because no port has that usage.
    m_Module.ApplyOutputUsages(chains);
    EXPECT_EQ(chains.count(OutputUsage_Prewet), 0u);
    EXPECT_EQ(chains.count(OutputUsage_Joystick), 1u) << "joystick ports take no chained usages";
    EXPECT_EQ(chains.count(OutputUsage_Spinner1), 1u);

    auto dust = m_Factory.Get<ProportionalOutputMap>("DustControlOutputs")->Read();
    // Only PrewetB, the last prewet port added, is put into the dust control map.
    EXPECT_EQ(dust.count("PrewetB"), 1u);
    EXPECT_EQ(dust.count("PrewetA"), 0u);
    EXPECT_EQ(dust.count("Stick"), 0u);

    // Both prewet ports work; the one added last also follows the dust-control range.
    SetRange(OutputType_Prewet, "PrewetA", 0, 100);
    SetRange(OutputType_Prewet, "PrewetB", 0, 50);
    SetRange(OutputType_DustControl, "PrewetB", 0, 10);
    Set("XMLConfig_DustControlEnabled", true);
    Set("Operation_Prewet", 50);
    EXPECT_EQ(m_Module.GetOutputDatum(1)->Read(), 50);
    // Dust control is enabled, so PrewetB follows its 0..10 dust range (50 % gives 5), while
    // PrewetA keeps its 0..100 prewet range (50).
    EXPECT_EQ(m_Module.GetOutputDatum(2)->Read(), 5);
}

TEST_F(OutputModuleTest, ASecondOutputReplacesThePortButNotTheHandlesMadeBefore)
{
    m_Factory.Declare<int>("Operation_Other", 0);
    m_Module.AddOutput(1, "Auger", OutputUsage_AugerForward, "Operation_Auger", false);
    auto before = m_Module.GetOutputDatum(1);
    m_Module.AddOutput(1, "Other", OutputUsage_AugerForward, "Operation_Other", false);
    auto after = m_Module.GetOutputDatum(1);
    SetRange(OutputType_AugerForward, "Auger", 0, 100);
    SetRange(OutputType_AugerForward, "Other", 0, 100);
    Set("Operation_Auger", 10);
    Set("Operation_Other", 20);
    // The handle taken before the second AddOutput still follows Operation_Auger, and the new port
    // follows Operation_Other.
    EXPECT_EQ(before->Read(), 10);
    EXPECT_EQ(after->Read(), 20);
}

// The port field of the module's mapping and the monitor each hold a handle of the
// port: switching the monitor on or off never takes the field's handler away.
TEST_F(OutputModuleTest, MonitorAndMappingBothHearThePort)
{
    m_Module.AddOutput(1, "Auger", OutputUsage_AugerForward, "Operation_Auger", false);
    SetRange(OutputType_AugerForward, "Auger", 0, 100);
    auto field = m_Module.GetOutputDatum(1);
    std::vector<int> heard;
    field->changed = [&](Datum<int>&, const int& value) { heard.push_back(value); };

    ModuleMonitor monitor;
    // The monitor gets its own handle of port 1 and mirrors it into the item "20P1_OUT1" while it
    // is enabled.
    monitor.AddIntDatum(m_Module.GetOutputDatum(1), "20P1_OUT1");
    monitor.SetEnabled(true);
    Set("Operation_Auger", 30);
    EXPECT_EQ(m_Factory.Get<int>("20P1_OUT1")->Read(), 30);
    monitor.SetEnabled(false);
    Set("Operation_Auger", 40);
    // While disabled the monitor stops mirroring, but the field's handler still hears 40.
    EXPECT_EQ(m_Factory.Get<int>("20P1_OUT1")->Read(), 30);
    EXPECT_EQ(heard, (std::vector<int>{30, 40}));
}

} // namespace
