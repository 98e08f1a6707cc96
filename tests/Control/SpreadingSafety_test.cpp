#include "app/FullSystemActiveGenerator.h"
#include "Control/ControlAppImpl.h"
#include "Control/model/CounterCheck.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/FeedbackStartUps.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"
#include "support/PlantModel.h"
#include "support/SpeedSource.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <syslog.h>
#include <tuple>
#include <variant>
#include <vector>

// The whole spreading control on the virtual clock, on a truck with every function
// the controllers drive: the auger forward and reverse (selector valve), prewet,
// direct liquid over three lanes with low and high booms, dust control and
// herbicide over three sections, four spinners and four cross augers on the auger,
// and the tow plough's auger, prewet, direct liquid and spinner. The truck drives
// at 36 km/h (hub pulses, 3600 per km).
//
// What must hold whatever the settings: no output moves while the spreading system
// is not active, no duty leaves 0..100 %, and every output a controller registered
// is what the shutdown switches off.
namespace {

using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using coredata::test::PlantModel;
using coredata::test::SpeedSource;
using coredata::test::VirtualClock;
using Sample = CoreData::Timestamped<int>;
using Record = CoreData::DataLoggingSystemState;

// Item writes, in order; the value's type is the item's.
using Value = std::variant<bool, int, double>;
struct Setting {
    std::string name;
    Value value;
};
using Settings = std::vector<Setting>;

class SpreadingSafety : public ::testing::Test {
protected:
    SpreadingSafety()
    {
        coredata::test::SetUpSpreadingTruck(factory);
        for (const char* enabled :
             {"XMLConfig_AugerReverseEnabled", "XMLConfig_DirectEnabled", "XMLConfig_DirectMultiLaneEnabled",
              "XMLConfig_DirectDualBoomEnabled", "XMLConfig_DustControlEnabled", "XMLConfig_DustControlMultiLaneEnabled",
              "XMLConfig_HerbicideEnabled", "XMLConfig_HerbicideMultiLaneEnabled", "XMLConfig_TP_GranularEnabled",
              "XMLConfig_TP_PrewetEnabled", "TP_DirectOn", "XMLConfig_TP_DirectMultiLaneEnabled",
              "XMLConfig_TP_DirectDualBoomEnabled", "GranularOn", "Config_GranularOpenLoopDataLogging",
              "Config_PrewetOpenLoopDataLogging", "Config_DirectOpenLoopDataLogging"})
            Write(enabled, true);
        for (const std::string lane : {"Left", "Center", "Right"}) {
            for (const char* function : {"Direct", "TP_Direct", "DustControl", "Herbicide"})
                Write(function + lane + "LaneActive", true);
            for (const char* function : {"DustControl", "Herbicide"})
                Write("Config_" + std::string(function) + lane + "BoomWidth_cm", 100.0);
        }
        for (int n = 1; n <= 4; ++n) {
            Write("XMLConfig_Spinner" + std::to_string(n) + "Parent", int{ParentFunction_Auger});
            Write("XMLConfig_CrossAuger" + std::to_string(n) + "Parent", int{ParentFunction_Auger});
        }
        Write("Config_AugerReverseValve", int{AugerReverseValve_Selector});
        Write("SpreadWidth", 5);
        Write("TP_SpreadWidth", 5);
        Write("Config_TP_GranularDisplacement_0_kg_rev", 0.5);
        Write("Config_TP_PrewetDisplacement_0_ml_rev", 100.0);
        for (const char* displacement : {"Config_DirectDisplacement_0_ml_rev", "Config_TP_DirectDisplacement_0_ml_rev",
                                         "Config_DustControlDisplacement_0_ml_rev",
                                         "Config_HerbicideDisplacement_0_ml_rev"})
            Write(displacement, 250.0);
        Write("DirectSet_L_km", 50.0);
        Write("DustControlSet_L_m2", 0.01);
        Write("HerbicideSet_L_ha", 50.0);
    }

    ~SpreadingSafety() override
    {
        truck.reset();
        app.reset();
    }

    void Write(const std::string& name, const Value& value)
    {
        std::visit([&](auto v) { factory.Get<decltype(v)>(name)->Write(v); }, value);
    }

    void Apply(const Settings& settings)
    {
        for (const Setting& setting : settings)
            Write(setting.name, setting.value);
    }

    void Build()
    {
        app = std::make_unique<ControlApp::Impl>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        truck = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::Pulses, 36.0, 100, 3600.0);
        records = factory.Get<Record>("DataLogging_SystemState");
        towPlowRecords = factory.Get<Record>("DataLogging_TP_SystemState");
        for (const auto& item : {records, towPlowRecords})
            item->changed = [this](CoreData::Datum<Record>&, const Record& record) { reported = reported + record; };
    }

    // From now on every write to an output of the list is recorded.
    void WatchOutputs()
    {
        for (const OutputList::Duty& duty : app->outputs.Duties())
            duty.item->changed = [this, name = duty.name](CoreData::Datum<int>&, const int& value) {
                duties[name].push_back(value);
            };
        for (const OutputList::Valve& valve : app->outputs.Valves())
            valve.item->changed = [this, name = valve.name](CoreData::Datum<bool>&, const bool& open) {
                duties[name].push_back(open ? 1 : 0);
            };
    }

    // The outputs that read other than 0 now.
    std::set<std::string> Driven() const
    {
        std::set<std::string> driven;
        for (const OutputList::Duty& duty : app->outputs.Duties())
            if (duty.item->Read() != 0)
                driven.insert(duty.name);
        for (const OutputList::Valve& valve : app->outputs.Valves())
            if (valve.item->Read())
                driven.insert(valve.name);
        return driven;
    }

    // The outputs written other than 0 since the watch began (or the last Forget).
    std::set<std::string> WrittenNonZero() const
    {
        std::set<std::string> names;
        for (const auto& [name, values] : duties)
            if (std::any_of(values.begin(), values.end(), [](int v) { return v != 0; }))
                names.insert(name);
        return names;
    }

    // What the controllers booked into the records since the last Forget: the
    // records without the vehicle's own time and distance.
    Record Booked() const
    {
        Record booked = reported;
        booked.delta_system_time_ts = {0, 0};
        booked.delta_system_distance_km = 0.0;
        return booked;
    }

    void Forget()
    {
        duties.clear();
        reported = Record{};
    }

    void SystemActive(bool active) { factory.Get<bool>("SystemActive")->Write(active); }

    VirtualClock clock;
    LocalTestFactory factory;
    LogCapture log;
    std::map<std::string, std::vector<int>> duties;
    Record reported;
    std::shared_ptr<CoreData::Datum<Record>> records, towPlowRecords;
    std::unique_ptr<ControlApp::Impl> app;
    std::unique_ptr<SpeedSource> truck;
};

// Every function in a state that drives its outputs: the fixed full duties (the
// auger in reverse, which with a selector valve drives both of its outputs), or
// spreading with the loops open and their open-loop amounts booked.
const Settings FixedDuties = {
    {"AugerControlState", 5},     {"TP_AugerControlState", 3},     {"PrewetControlState", 3},
    {"TP_PrewetControlState", 3}, {"DirectControlState", 3},       {"TP_DirectControlState", 3},
    {"DustControlControlState", 3}, {"HerbicideControlState", 3},  {"SpinnerControlState", 3},
    {"TP_SpinnerControlState", 3}, {"CrossAugerControlState", 3},
};
const Settings Spreading = {
    {"Config_AugerLoopMode", int{ExtendedLoopMode_Open}}, {"Config_PrewetLoopMode", int{ExtendedLoopMode_Open}},
    {"Config_DirectLoopMode", int{ExtendedLoopMode_Open}}, {"Config_DustControlLoopMode", int{ExtendedLoopMode_Open}},
    {"Config_HerbicideLoopMode", int{ExtendedLoopMode_Open}},
    {"AugerControlState", 1},    {"TP_AugerControlState", 1},    {"PrewetControlState", 1},
    {"TP_PrewetControlState", 1}, {"DirectControlState", 1},     {"TP_DirectControlState", 1},
    {"DustControlControlState", 1}, {"HerbicideControlState", 1}, {"SpinnerControlState", 1},
    {"TP_SpinnerControlState", 1}, {"CrossAugerControlState", 1},
};

// What the states above drive, at least.
const std::set<std::string> DrivenByFixedDuties = {
    "AugerForwardOutputDC", "AugerReverseOutputDC", "TP_AugerForwardOutputDC", "PrewetOutputDC", "TP_PrewetOutputDC",
    "AntiIceOutputDC", "AntiIceLeftLow", "AntiIceCenterLow", "AntiIceRightLow", "DirectLeftHigh", "DirectCenterHigh",
    "DirectRightHigh", "TP_DirectOutputDC", "TP_DirectLeftLow", "TP_DirectLeftHigh", "DustControlOutputDC",
    "DustControlLeftLow", "DustControlCenterLow", "DustControlRightLow", "HerbicideOutputDC", "HerbicideLeftLow",
    "HerbicideCenterLow", "HerbicideRightLow", "Spinner1OutputDC", "TP_Spinner1OutputDC", "CrossAuger1OutputDC",
};
const std::set<std::string> DrivenBySpreading = {
    "AugerForwardOutputDC", "TP_AugerForwardOutputDC", "PrewetOutputDC", "TP_PrewetOutputDC",
    "AntiIceOutputDC", "DirectCenterHigh", "TP_DirectOutputDC", "DustControlOutputDC", "DustControlCenterLow",
    "HerbicideOutputDC", "HerbicideCenterLow", "Spinner1OutputDC", "Spinner4OutputDC", "TP_Spinner1OutputDC",
    "CrossAuger1OutputDC",
};

bool Includes(const std::set<std::string>& all, const std::set<std::string>& some)
{
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

std::string Names(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

// --- The spreading system not active ------------------------------------------------------

struct InactiveCase {
    const char* name;
    const Settings& states;
    const std::set<std::string>& driven;
    bool inactiveFromTheStart;
};

TEST_F(SpreadingSafety, WhileTheSystemIsNotActiveNoOutputMovesAndNothingIsBooked)
{
    const std::vector<InactiveCase> cases = {
        {"fixed duties, switched off at speed", FixedDuties, DrivenByFixedDuties, false},
        {"fixed duties, not active from the start", FixedDuties, DrivenByFixedDuties, true},
        {"spreading, switched off at speed", Spreading, DrivenBySpreading, false},
        {"spreading, not active from the start", Spreading, DrivenBySpreading, true},
    };
    for (const InactiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        truck.reset();
        app.reset();
        SystemActive(!c.inactiveFromTheStart);
        Apply(c.states);
        Build();
        Forget();
        ASSERT_GE(app->outputs.Size(), 36u);
        if (!c.inactiveFromTheStart) {
            clock.Advance(3000);
            EXPECT_TRUE(Includes(Driven(), c.driven)) << "driven: " << Names(Driven());
            if (&c.states == &Spreading) {
                Forget();
                clock.Advance(2000);
                EXPECT_GT(Booked().delta_granular_modes.speed_quantity, 0.0) << "booked while active";
                EXPECT_GT(Booked().delta_prewet_modes.speed_quantity, 0.0) << "booked while active";
            }
            // What was booked so far goes out now; from here nothing more may come.
            app->reporter.Report(NO_CLEAR);
            WatchOutputs();
            Forget();
            SystemActive(false);
            EXPECT_TRUE(Driven().empty()) << "still driven: " << Names(Driven());
        } else {
            WatchOutputs();
            Forget();
            EXPECT_TRUE(Driven().empty()) << "driven: " << Names(Driven());
        }

        for (int step = 0; step < 1000; ++step) {
            clock.Advance(10);
            ASSERT_TRUE(Driven().empty()) << step * 10 << " ms: " << Names(Driven());
        }
        EXPECT_TRUE(WrittenNonZero().empty()) << "written: " << Names(WrittenNonZero());
        EXPECT_EQ(Booked(), Record{});

        // Active again: every function takes up its state.
        SystemActive(true);
        clock.Advance(2000);
        EXPECT_TRUE(Includes(Driven(), c.driven)) << "driven again: " << Names(Driven());
    }
}

// --- Duties out of range ------------------------------------------------------------------

struct RangeCase {
    const char* name;
    Settings settings;
    // Outputs that must read this duty once the settings have been applied.
    std::vector<std::pair<const char*, int>> expected;
    // Unloading stops above the function speed limit: the truck stands.
    double kph = 36.0;
    // In-process duties that the output chains bring in.
    std::vector<std::pair<const char*, int>> chained = {};
};

TEST_F(SpreadingSafety, EveryDutyIsHeldToZeroToOneHundredAndAnOutOfRangeSetPointIsLoggedOnce)
{
    // The prewet follows the auger only while it runs: a fixed 1 %.
    const Settings augerRunning = {{"AugerControlState", 2}};
    const auto with = [](Settings settings, const Settings& more) {
        settings.insert(settings.begin(), more.begin(), more.end());
        return settings;
    };
    const std::vector<RangeCase> cases = {
        {"granular manual 150",
         {{"Config_AugerLoopMode", int{ExtendedLoopMode_Manual}}, {"GranularSet_percent", 150}, {"AugerControlState", 1},
          {"TP_AugerControlState", 1}, {"CrossAugerControlState", 1}},
         {{"AugerForwardOutputDC", 100}, {"TP_AugerForwardOutputDC", 100}, {"CrossAuger1OutputDC", 100}}},
        {"granular manual -20",
         {{"Config_AugerLoopMode", int{ExtendedLoopMode_Manual}}, {"GranularSet_percent", -20}, {"AugerControlState", 1},
          {"TP_AugerControlState", 1}, {"CrossAugerControlState", 1}},
         {{"AugerForwardOutputDC", 0}, {"TP_AugerForwardOutputDC", 0}, {"CrossAuger1OutputDC", 0}}},
        {"negative rate at a restart", {{"GranularSet_kg_km", -200.0}, {"AugerControlState", 1}},
         {{"AugerForwardOutputDC", 0}}},
        {"granular unload 150", {{"Operation_GranularUnloadPercent", 150}, {"AugerControlState", 10}},
         {{"AugerForwardOutputDC", 100}}, 0.0},
        {"granular generic 150", {{"AugerGenericPercent", 150}, {"AugerControlState", 12}},
         {{"AugerForwardOutputDC", 100}}},
        {"spread width 12", {{"SpreadWidth", 12}, {"TP_SpreadWidth", 12}, {"SpinnerControlState", 1}, {"TP_SpinnerControlState", 1}},
         {{"Spinner1OutputDC", 100}, {"TP_Spinner1OutputDC", 100}}},
        {"spinner unload 150",
         {{"Operation_SpinnerUnloadPercent", 150}, {"Config_CalibUnloadSpinner", 1}, {"SpinnerControlState", 10}},
         {{"Spinner1OutputDC", 100}}, 0.0},
        {"prewet manual 150",
         with({{"Config_PrewetLoopMode", int{ExtendedLoopMode_Manual}}, {"PrewetSet_percent", 150}, {"PrewetControlState", 1}},
              augerRunning),
         {{"PrewetOutputDC", 100}}},
        {"prewet generic 150", {{"PrewetGenericPercent", 150}, {"PrewetControlState", 12}}, {{"PrewetOutputDC", 100}}},
        {"prewet unload 150", {{"Operation_PrewetUnloadPercent", 150}, {"PrewetControlState", 10}},
         {{"PrewetOutputDC", 100}}, 0.0},
        {"direct manual 150",
         {{"Config_DirectLoopMode", int{ExtendedLoopMode_Manual}}, {"DirectSet_percent", 150}, {"DirectControlState", 1},
          {"TP_DirectControlState", 1}},
         {{"AntiIceOutputDC", 100}, {"TP_DirectOutputDC", 100}}},
        {"direct generic 150", {{"DirectGenericPercent", 150}, {"DirectControlState", 12}}, {{"AntiIceOutputDC", 100}}},
        {"direct unload 150", {{"Operation_DirectUnloadPercent", 150}, {"DirectControlState", 10}},
         {{"AntiIceOutputDC", 100}}, 0.0},
        {"dust manual 150",
         {{"Config_DustControlLoopMode", int{ExtendedLoopMode_Manual}}, {"DustControlSet_percent", 150},
          {"DustControlControlState", 1}},
         {{"DustControlOutputDC", 100}}},
        {"dust generic 150", {{"DustControlGenericPercent", 150}, {"DustControlControlState", 12}},
         {{"DustControlOutputDC", 100}}},
        {"dust unload 150", {{"Operation_DustControlUnloadPercent", 150}, {"DustControlControlState", 10}},
         {{"DustControlOutputDC", 100}}, 0.0},
        {"herbicide manual 150",
         {{"Config_HerbicideLoopMode", int{ExtendedLoopMode_Manual}}, {"HerbicideSet_percent", 150},
          {"HerbicideControlState", 1}},
         {{"HerbicideOutputDC", 100}}},
        {"herbicide generic 150", {{"HerbicideGenericPercent", 150}, {"HerbicideControlState", 12}},
         {{"HerbicideOutputDC", 100}}},
        {"herbicide unload 150", {{"Operation_HerbicideUnloadPercent", 150}, {"HerbicideControlState", 10}},
         {{"HerbicideOutputDC", 100}}, 0.0},
        // An output the configuration lends to another function carries that one's
        // duty, as the output chain brings it.
        {"herbicide chained 150", {{"XMLConfig_HerbicideEnabled", false}, {"HerbicideControlState", 1}},
         {{"HerbicideOutputDC", 100}}, 36.0, {{"HerbicideChainIn", 150}}},
        {"auger chained 150", {{"XMLConfig_GranularEnabled", false}, {"AugerControlState", 1}},
         {{"AugerForwardOutputDC", 100}}, 36.0, {{"AugerForwardChainIn", 150}}},
    };
    Build();
    // The displays show what the outputs carry.
    std::vector<std::shared_ptr<CoreData::Datum<int>>> displays;
    for (const char* display : {"AugerForwardDisplayDC", "AugerReverseDisplayDC", "TP_AugerForwardDisplayDC",
                                "PrewetDisplayDC", "DirectDisplayDC", "DustControlDisplayDC", "HerbicideDisplayDC",
                                "Spinner1DisplayDC", "TP_Spinner1DisplayDC", "CrossAuger1DisplayDC"})
        displays.push_back(factory.Get<int>(display));
    WatchOutputs();

    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        log.Clear();
        if (c.kph != truck->Speed()) {
            truck->SetSpeed(c.kph);
            clock.Advance(3000);
        }
        Apply(c.settings);
        for (const auto& [name, duty] : c.chained)
            CoreData::LocalFactory::GetDatum<int>(name, false)->Write(duty);
        clock.Advance(5000); // 50 speed samples, 10 refreshes, 5 display updates
        for (const auto& [name, duty] : c.expected)
            EXPECT_EQ(CoreData::LocalFactory::GetDatum<int>(name, false)->Read(), duty) << name;
        for (const auto& [name, values] : duties)
            for (int value : values)
                ASSERT_TRUE(value >= 0 && value <= 100) << name << " written " << value;
        for (const auto& display : displays)
            EXPECT_TRUE(display->Read() >= 0 && display->Read() <= 100) << display->Read();

        // One line for each out-of-range value, not one per sample.
        std::map<std::string, int> lines;
        for (const std::string& text : log.Texts(LOG_ERR))
            if (text.find(" is outside ") != std::string::npos)
                ++lines[text.substr(0, text.find(':'))];
        EXPECT_FALSE(lines.empty()) << "the set point out of range is logged";
        for (const auto& [name, count] : lines)
            EXPECT_EQ(count, 1) << name;

        // Back to rest for the next case.
        for (const char* state : {"AugerControlState", "TP_AugerControlState", "PrewetControlState",
                                  "TP_PrewetControlState", "DirectControlState", "TP_DirectControlState",
                                  "DustControlControlState", "HerbicideControlState", "SpinnerControlState",
                                  "TP_SpinnerControlState", "CrossAugerControlState"})
            Write(state, 0);
        Apply({{"Config_AugerLoopMode", 0}, {"Config_PrewetLoopMode", 0}, {"Config_DirectLoopMode", 0},
               {"Config_DustControlLoopMode", 0}, {"Config_HerbicideLoopMode", 0}, {"GranularSet_kg_km", 200.0},
               {"SpreadWidth", 5}, {"TP_SpreadWidth", 5}, {"XMLConfig_GranularEnabled", true},
               {"XMLConfig_HerbicideEnabled", true}});
        for (const auto& chained : c.chained)
            CoreData::LocalFactory::GetDatum<int>(chained.first, false)->Write(0);
        truck->SetSpeed(36.0);
        clock.Advance(1000);
    }
}

// A hostile set point or calibration, spreading in closed loop with every function on:
// one line with the item's name and the value held, however many controllers read it
// and however often it is written; another value out of range is another line, and the
// duties stay within 0..100 %.
TEST_F(SpreadingSafety, ASetPointOrCalibrationOutOfRangeIsLoggedOncePerValueWithTheValueHeld)
{
    struct Hostile {
        Setting setting;
        const char* line; // the one line; its item's name before the colon
    };
    const double nan = std::nan("");
    const Hostile rows[] = {
        {{"GranularSet_kg_km", 1e300}, "GranularSet_kg_km: 1e+300 is outside 0 to 1e+06, held at 1e+06"},
        {{"GranularSet_kg_km", -200.0}, "GranularSet_kg_km: -200 is outside 0 to 1e+06, held at 0"},
        {{"GranularSet_kg_km", nan}, "GranularSet_kg_km: nan is outside 0 to 1e+06, held at 0"},
        {{"PrewetSet_L_Tonne", -30.0}, "PrewetSet_L_Tonne: -30 is outside 0 to 1e+06, held at 0"},
        {{"DirectSet_L_km", nan}, "DirectSet_L_km: nan is outside 0 to 1e+06, held at 0"},
        {{"HerbicideSet_L_ha", 1e300}, "HerbicideSet_L_ha: 1e+300 is outside 0 to 1e+06, held at 1e+06"},
        {{"Config_AugerClosedLoopGain", -150}, "Config_AugerClosedLoopGain: -150 is outside 0 or more, held at 0"},
        {{"Config_PrewetClosedLoopGain", -1}, "Config_PrewetClosedLoopGain: -1 is outside 0 or more, held at 0"},
        // The auger and the prewet pump meter with the displacement of the material loaded.
        {{"Config_GranularDisplacement_0_kg_rev", -0.5}, "AugerDisplacement_kg_rev: -0.5 is outside 0 to 1e+06, held at 0"},
        {{"Config_PrewetDisplacement_0_ml_rev", nan}, "PrewetDisplacement_ml_rev: nan is outside 0 to 1e+06, held at 0"},
        {{"Config_DustControlDisplacement_0_ml_rev", -250.0},
         "Config_DustControlDisplacement_0_ml_rev: -250 is outside 0 to 1e+06, held at 0"},
        {{"Config_AugerPulsesPerRevolution", 0}, "Config_AugerPulsesPerRevolution: 0 is outside 1 or more, held at 0"},
        {{"Config_DirectPulsesPerRevolution", -20}, "Config_DirectPulsesPerRevolution: -20 is outside 1 or more, held at 0"},
        {{"Config_AugerForwardMaxRPM", 0}, "Config_AugerForwardMaxRPM: 0 is outside 1 or more, held at 0"},
        {{"Config_HerbicideMaxRPM", -600}, "Config_HerbicideMaxRPM: -600 is outside 1 or more, held at 0"},
        {{"Config_Spinner1PulsesPerRevolution", 0}, "Config_Spinner1PulsesPerRevolution: 0 is outside 1 or more, held at 0"},
        {{"Config_SpinnerClosedLoopGain", -1497}, "Config_SpinnerClosedLoopGain: -1497 is outside 0 or more, held at 0"},
    };
    Build();
    WatchOutputs();
    Apply({{"Config_DustControlLoopMode", int{ExtendedLoopMode_Closed}}, {"AugerControlState", 1},
           {"TP_AugerControlState", 1}, {"PrewetControlState", 1}, {"DirectControlState", 1},
           {"TP_DirectControlState", 1}, {"DustControlControlState", 1}, {"HerbicideControlState", 1}});
    clock.Advance(5000);
    const auto linesOf = [this](const std::string& name) {
        std::vector<std::string> lines;
        for (const std::string& text : log.Texts(LOG_ERR))
            if (text.rfind(name + ":", 0) == 0)
                lines.push_back(text);
        return lines;
    };
    for (const Hostile& row : rows) {
        const std::string& name = row.setting.name;
        const std::string item = std::string(row.line).substr(0, std::string(row.line).find(':'));
        SCOPED_TRACE(name);
        Value good;
        std::visit([&](auto v) { good = factory.Get<decltype(v)>(name)->Read(); }, row.setting.value);
        Forget();
        log.Clear();

        Apply({row.setting});
        clock.Advance(3000);
        Apply({row.setting}); // written again: no second line
        clock.Advance(3000);
        EXPECT_EQ(linesOf(item), std::vector<std::string>{row.line});
        for (const auto& [output, values] : duties)
            for (int value : values)
                ASSERT_TRUE(value >= 0 && value <= 100) << output << " written " << value;

        Apply({{name, good}});
        clock.Advance(3000);
        EXPECT_EQ(linesOf(item).size(), 1u) << "nothing for the value back within the range";
    }

    // Another value out of range, with none within it between: a line of its own.
    log.Clear();
    Apply({{"GranularSet_kg_km", -200.0}, {"GranularSet_kg_km", -300.0}, {"GranularSet_kg_km", -300.0}});
    clock.Advance(1000);
    EXPECT_EQ(linesOf("GranularSet_kg_km"),
              (std::vector<std::string>{"GranularSet_kg_km: -200 is outside 0 to 1e+06, held at 0",
                                        "GranularSet_kg_km: -300 is outside 0 to 1e+06, held at 0"}));
}

// --- Each controller's own switch-off ------------------------------------------------------

// What the shutdown supervisor calls first; the list's own switch-off comes after
// it, so each controller must switch off all of its outputs itself.
TEST_F(SpreadingSafety, EachControllersOutputsOffSwitchesOffEveryOutputItRegistered)
{
    struct Case {
        const char* name;
        std::function<Controller&(ControlApp::Impl&)> controller;
        std::function<void(ControlApp::Impl&)> outputsOff;
    };
    const auto off = [](auto member) {
        return [member](ControlApp::Impl& app) { (app.*member).OutputsOff(); };
    };
    const auto of = [](auto member) {
        return [member](ControlApp::Impl& app) -> Controller& { return app.*member; };
    };
    const std::vector<Case> cases = {
        {"auger", of(&ControlApp::Impl::auger), off(&ControlApp::Impl::auger)},
        {"tow-plough auger", of(&ControlApp::Impl::towPlowAuger), off(&ControlApp::Impl::towPlowAuger)},
        {"prewet", of(&ControlApp::Impl::prewet), off(&ControlApp::Impl::prewet)},
        {"tow-plough prewet", of(&ControlApp::Impl::towPlowPrewet), off(&ControlApp::Impl::towPlowPrewet)},
        {"spinner", of(&ControlApp::Impl::spinner), off(&ControlApp::Impl::spinner)},
        {"tow-plough spinner", of(&ControlApp::Impl::towPlowSpinner), off(&ControlApp::Impl::towPlowSpinner)},
        {"direct", of(&ControlApp::Impl::direct), off(&ControlApp::Impl::direct)},
        {"tow-plough direct", of(&ControlApp::Impl::towPlowDirect), off(&ControlApp::Impl::towPlowDirect)},
        {"dust control", of(&ControlApp::Impl::dustControl), off(&ControlApp::Impl::dustControl)},
        {"herbicide", of(&ControlApp::Impl::herbicide), off(&ControlApp::Impl::herbicide)},
    };
    // Every output of these controllers driven at once: the fixed duties, and the
    // spinners spreading (one test state drives one spinner only).
    Settings states = FixedDuties;
    states.push_back({"SpinnerControlState", 1});
    states.push_back({"TP_SpinnerControlState", 1});
    Apply(states);
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Driven again after the previous case.
        clock.Advance(1000);
        const OutputList& outputs = c.controller(*app).Outputs();
        ASSERT_GT(outputs.Size(), 0u);
        for (const OutputList::Duty& duty : outputs.Duties())
            ASSERT_NE(duty.item->Read(), 0) << duty.name << " driven before";
        for (const OutputList::Valve& valve : outputs.Valves())
            ASSERT_TRUE(valve.item->Read()) << valve.name << " open before";
        c.outputsOff(*app);
        for (const OutputList::Duty& duty : outputs.Duties())
            EXPECT_EQ(duty.item->Read(), 0) << duty.name;
        for (const OutputList::Valve& valve : outputs.Valves())
            EXPECT_FALSE(valve.item->Read()) << valve.name;
    }
}

// The list the supervisor switches off holds every output of every controller, the
// cross augers' too: the items the modules' output chains take.
TEST_F(SpreadingSafety, TheOutputListHoldsEveryControllerOutput)
{
    Build();
    std::set<std::string> names;
    for (const OutputList::Duty& duty : app->outputs.Duties())
        EXPECT_TRUE(names.insert(duty.name).second) << duty.name << " twice";
    for (const OutputList::Valve& valve : app->outputs.Valves())
        EXPECT_TRUE(names.insert(valve.name).second) << valve.name << " twice";
    std::set<std::string> expected = {
        "AugerForwardOutputDC", "AugerReverseOutputDC", "TP_AugerForwardOutputDC", "PrewetOutputDC",
        "TP_PrewetOutputDC", "AntiIceOutputDC", "TP_DirectOutputDC", "DustControlOutputDC", "HerbicideOutputDC",
        "TP_Spinner1OutputDC",
    };
    for (const std::string prefix : {"Spinner", "CrossAuger"})
        for (int n = 1; n <= 4; ++n)
            expected.insert(prefix + std::to_string(n) + "OutputDC");
    for (const std::string lane : {"Left", "Center", "Right"}) {
        for (const std::string& valve : {"AntiIce" + lane + "Low", "Direct" + lane + "High", "TP_Direct" + lane + "Low",
                                        "TP_Direct" + lane + "High", "DustControl" + lane + "Low",
                                        "Herbicide" + lane + "Low"})
            expected.insert(valve);
    }
    EXPECT_EQ(names, expected);
}

// --- What is booked of a module's counter -----------------------------------------------------

// A motor a module drives: it turns at the duty of `percentage` (fullScale counts per
// minute at 100 %) and its counter goes to `feedback`.
struct Motor {
    const char* percentage;
    const char* feedback;
    double fullScale;
};

// One metered function, spreading in closed loop at 36 km/h, with the motor its
// module drives: the module reports the motor's 16-bit counter every 100 ms.
struct Metered {
    const char* name;
    Settings spreading;
    const char* percentage; // what the motor turns at (the valve's duty)
    const char* feedback;   // where the module's counter goes
    double fullScale;       // counts per minute at full duty: maximum RPM x pulses per revolution
    double perCount;        // kilograms or litres a count: displacement per revolution / pulses
    const char* displacement;
    const char* actual;
    std::function<double(const Record&)> booked;
    // Another function's motor that turns alongside, reported with it.
    const Motor* alongside = nullptr;
    // The closed-loop time the function booked, in seconds.
    std::function<double(const Record&)> closedLoop = nullptr;
    // The item that gives the function its output (its implement's).
    const char* enabled = nullptr;
};

void PrintTo(const Metered& function, std::ostream* out) { *out << function.name; }

double Amount(const CoreData::DataLoggingModeTotals& usage) { return usage.speed_quantity; }

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// The closed-loop seconds of the function's usage blocks.
std::function<double(const Record&)> ClosedLoopOf(std::vector<CoreData::DataLoggingModeTotals Record::*> blocks)
{
    return [blocks](const Record& r) {
        double seconds = 0.0;
        for (const auto block : blocks)
            seconds += Seconds((r.*block).closed_loop_time_ts);
        return seconds;
    };
}

const Motor AugerMotor{"AugerCurrentPercentage", "AugerFeedbackCounts", 500 * 50};

const std::vector<Metered>& MeteredFunctions()
{
    static const std::vector<Metered> functions = {
        {"auger", {{"Config_AugerClosedLoopGain", 150}, {"AugerControlState", 1}}, "AugerCurrentPercentage",
         "AugerFeedbackCounts", 500 * 50, 0.5 / 50, "Config_GranularDisplacement_0_kg_rev", "GranularActual_kg_km",
         [](const Record& r) {
             return Amount(r.delta_granular_modes) + Amount(r.delta_granular_prewet_modes) +
                    Amount(r.delta_granular_direct_modes) + Amount(r.delta_granular_prewet_direct_modes);
         },
         nullptr,
         ClosedLoopOf({&Record::delta_granular_modes, &Record::delta_granular_prewet_modes,
                       &Record::delta_granular_direct_modes, &Record::delta_granular_prewet_direct_modes}),
         "XMLConfig_GranularEnabled"},
        // The prewet runs while the auger does: the auger spreads in closed loop with
        // its own motor, as on the demo truck.
        {"prewet",
         {{"Config_AugerClosedLoopGain", 150}, {"AugerControlState", 1}, {"PrewetControlState", 1}},
         "PrewetCurrentPercentage", "PrewetFeedbackCounts", 300 * 20, 0.1 / 20, "Config_PrewetDisplacement_0_ml_rev",
         "PrewetActual_L_Tonne",
         [](const Record& r) { return Amount(r.delta_prewet_modes) + Amount(r.delta_prewet_direct_modes); },
         &AugerMotor, ClosedLoopOf({&Record::delta_prewet_modes, &Record::delta_prewet_direct_modes}),
         "XMLConfig_PrewetEnabled"},
        {"direct", {{"DirectControlState", 1}}, "DirectCurrentPercentage", "AntiIceFeedbackCounts", 600 * 20,
         0.25 / 20, "Config_DirectDisplacement_0_ml_rev", "DirectActual_L_km",
         [](const Record& r) {
             return Amount(r.delta_direct_modes) + Amount(r.delta_direct_granular_modes) +
                    Amount(r.delta_direct_granular_prewet_modes);
         },
         nullptr,
         ClosedLoopOf({&Record::delta_direct_modes, &Record::delta_direct_granular_modes,
                       &Record::delta_direct_granular_prewet_modes}),
         "XMLConfig_DirectEnabled"},
        {"dust control", {{"DustControlControlState", 1}}, "DustControlCurrentPercentage", "DustControlFeedbackCounts",
         600 * 20, 0.25 / 20, "Config_DustControlDisplacement_0_ml_rev", "DustControlActual_L_m2",
         [](const Record& r) { return Amount(r.delta_dust_control_modes); }, nullptr,
         ClosedLoopOf({&Record::delta_dust_control_modes}), "XMLConfig_DustControlEnabled"},
        {"herbicide", {{"HerbicideControlState", 1}}, "HerbicideCurrentPercentage", "HerbicideFeedbackCounts",
         600 * 20, 0.25 / 20, "Config_HerbicideDisplacement_0_ml_rev", "HerbicideActual_L_ha",
         [](const Record& r) { return Amount(r.delta_herbicide_modes); }, nullptr,
         ClosedLoopOf({&Record::delta_herbicide_modes}), "XMLConfig_HerbicideEnabled"},
    };
    return functions;
}

class MeteredBase : public SpreadingSafety {
protected:
    explicit MeteredBase(const Metered& metered) : function(metered) {}

    ~MeteredBase() override
    {
        if (stale)
            stale->handler = nullptr;
        reporting.reset();
        plant.reset();
        alongside.reset();
    }

    // The motor at the duty of the loop (or at a fixed duty), its counter starting
    // at `count`; reported every 100 ms, 50 ms after the wheel pulses. Each frame
    // reaches the program when it is sent, stamped with its receive time, unless
    // the link holds it (Hold, Release).
    void StartModule(std::uint16_t count, std::shared_ptr<CoreData::Datum<double>> duty = nullptr)
    {
        if (!duty)
            duty = CoreData::LocalFactory::GetDatum<double>(function.percentage, false);
        auto sent = std::make_shared<CoreData::DiscreteDatum<Sample>>();
        sent->changed = [this](CoreData::Datum<Sample>&, const Sample& frame) {
            if (holding) {
                queued.push_back(frame);
                return;
            }
            Deliver(frame, clock.Now());
            if (staleLeft > 0 && ++sinceStale == StaleEvery) {
                // The frame before this one, once more, a little after it.
                --staleLeft;
                sinceStale = 0;
                stale->SetEnabled(true);
            }
            previousFrame = newestFrame;
            newestFrame = frame;
        };
        stale = CoreData::TimerFactory::Make(2, false);
        stale->SetEnabled(false);
        stale->handler = [this](CoreData::ITimer&) { Deliver(previousFrame, clock.Now()); };
        plant = std::make_unique<PlantModel>(clock, duty, sent, function.fullScale, gain, 300.0, count);
        startCount = count;
        plant->Sample();
        // The motor alongside turns from the first start on, and reports with this one.
        if (function.alongside && !alongside)
            alongside = std::make_unique<PlantModel>(
                clock, CoreData::LocalFactory::GetDatum<double>(function.alongside->percentage, false),
                CoreData::LocalFactory::GetDatum<Sample>(function.alongside->feedback, false),
                function.alongside->fullScale, 0.8, 300.0);
        reporting = CoreData::TimerFactory::Make(100, true);
        reporting->handler = [this](CoreData::ITimer&) {
            plant->Sample();
            if (alongside)
                alongside->Sample();
        };
    }

    void Deliver(Sample frame, const timespec& received)
    {
        frame.stamp = received;
        CoreData::LocalFactory::GetDatum<Sample>(function.feedback, false)->Write(frame);
    }

    // The program reads no frame until Release, which reads all that queued back to
    // back, a microsecond apart.
    void Hold() { holding = true; }
    void Release()
    {
        holding = false;
        timespec received = clock.Now();
        for (const Sample& frame : queued) {
            Deliver(frame, received);
            received.tv_nsec += 1000;
        }
        queued.clear();
    }
    // The bus lets the frames that queued through one by one, 1 to 10 ms apart while the
    // clock runs, those the module sends meanwhile behind them, until none waits.
    void ReleaseApart()
    {
        static const int apartMs[] = {1, 4, 7, 10, 2, 5, 8, 3, 6, 9};
        for (std::size_t i = 0; !queued.empty(); ++i) {
            const Sample frame = queued.front();
            queued.erase(queued.begin());
            Deliver(frame, clock.Now());
            clock.Advance(apartMs[i % 10]);
        }
        holding = false;
    }
    // The next `times` frames that come every StaleEvery frames are each followed 2 ms
    // later by the frame before them, once more (a gateway that reorders frames, a module
    // that sends a stale buffer).
    void SendStale(int times) { staleLeft = times; }

    // Counts the module has counted: what its counter shows (whole counts).
    double Turned() const { return plant ? std::floor(plant->Total()) - startCount : 0.0; }

    // Everything booked so far is in the records.
    double Booked()
    {
        app->reporter.Report(NO_CLEAR);
        return function.booked(reported);
    }

    const Metered& function;
    std::unique_ptr<PlantModel> plant;
    std::unique_ptr<PlantModel> alongside;
    std::shared_ptr<CoreData::ITimer> reporting;
    double startCount = 0.0;
    double gain = 0.8;
    bool holding = false;
    std::vector<Sample> queued;
    static constexpr int StaleEvery = 10;
    int staleLeft = 0;
    int sinceStale = 0;
    Sample previousFrame{};
    Sample newestFrame{};
    std::shared_ptr<CoreData::ITimer> stale;
};

class MeteredModule : public MeteredBase, public ::testing::WithParamInterface<Metered> {
protected:
    MeteredModule() : MeteredBase(GetParam()) {}
};

// The module restarts while the function spreads: it falls silent for a second with
// its valve undriven, then reports again from a counter started at 0. The step from
// the last counter to the new one is no motion; booked stays with what the motor
// turned out.
TEST_P(MeteredModule, ARestartedModulesCounterBooksWhatTheMotorTurnedOut)
{
    Apply(function.spreading);
    Build();
    clock.Advance(50);
    StartModule(5869);
    clock.Advance(10000);
    const double before = Turned();
    ASSERT_GT(before, 0.0) << "the motor turns";
    ASSERT_GT(plant->Total(), 5869.0);

    reporting.reset();
    plant.reset();
    clock.Advance(1000);
    StartModule(0);
    clock.Advance(10000);
    const double delivered = (before + Turned()) * function.perCount;
    RecordProperty(std::string(function.name) + " delivered", std::to_string(delivered));
    RecordProperty(std::string(function.name) + " booked", std::to_string(Booked()));
    EXPECT_NEAR(Booked(), delivered, delivered * 0.01);
}

// A displacement of 0 or less measures and books nothing, however the motor turns.
TEST_P(MeteredModule, WithoutAPositiveDisplacementNothingIsMeasuredOrBooked)
{
    for (double displacement : {-0.5, 0.0}) {
        SCOPED_TRACE(displacement);
        truck.reset();
        app.reset();
        reported = Record{};
        Write(function.displacement, displacement);
        Apply(function.spreading);
        Build();
        auto halfDuty = std::make_shared<CoreData::DiscreteDatum<double>>();
        halfDuty->Write(50.0);
        StartModule(0, halfDuty);
        auto actual = factory.Get<double>(function.actual);
        double lowest = 0.0;
        actual->changed = [&lowest](CoreData::Datum<double>&, const double& rate) { lowest = std::min(lowest, rate); };
        clock.Advance(10000);
        EXPECT_GT(Turned(), 300.0) << "the motor turns";
        EXPECT_EQ(Booked(), 0.0);
        EXPECT_EQ(lowest, 0.0);
        EXPECT_EQ(actual->Read(), 0.0);
        actual->changed = nullptr;
        reporting.reset();
        plant.reset();
    }
}

// --- Each step of a module's counter, however its frames arrive ----------------------------

// The metered functions and the spinner, whose counter gives its speed: what is
// booked of the spinner's counter is what its speed shows.
const std::vector<Metered>& CountedFunctions()
{
    static const std::vector<Metered> functions = [] {
        std::vector<Metered> all = MeteredFunctions();
        all.push_back({"spinner",
                       {{"Config_SpinnerLoopMode", int{ExtendedLoopMode_Manual}}, {"Config_Spinner1MaxRPM", 600},
                        {"Config_Spinner1PulsesPerRevolution", 20}, {"SpinnerControlState", 1}},
                       "SpinnerCurrentPercentage", "SpinnerFeedbackCounts", 600 * 20, 0.0, nullptr, "SpinnerSpeed_rpm",
                       nullptr});
        return all;
    }();
    return functions;
}

class CounterStep;

struct CounterRun {
    std::uint16_t startCount;
    double gain; // the motor's speed at full duty, of its maximum
    std::function<void(CounterStep&)> disturb;
    bool restarts;
    std::size_t dropLines; // lines that report a dropped step
    bool bootUp = false;   // the module restarts with a boot-up: the loop starts again
    // The frames are held back this long at a time: the loop extrapolates its feedback
    // meanwhile, at the rate of its newest samples, for a second, then holds its level.
    std::int64_t heldMs = 0;
};

class CounterStep : public MeteredBase,
                    public ::testing::WithParamInterface<std::tuple<Metered, coredata::test::NamedCase<CounterRun>>> {
public:
    CounterStep() : MeteredBase(std::get<0>(GetParam())) {}
    using MeteredBase::Hold;
    using MeteredBase::Release;
    using MeteredBase::ReleaseApart;
    using MeteredBase::SendStale;
    void Advance(std::int64_t milliseconds) { clock.Advance(milliseconds); }

    // The module restarts after `silenceMs` without frames, its valve undriven, and
    // reports from `next` on; `bootUp`: its node mapping saw the boot-up.
    void Restart(std::int64_t silenceMs, std::uint16_t next, bool bootUp)
    {
        before += Turned();
        reporting.reset();
        plant.reset();
        clock.Advance(silenceMs);
        if (bootUp) {
            auto startUps =
                CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(function.feedback), false);
            startUps->Write(startUps->Read() + 1);
        }
        StartModule(next);
    }

    // The counter the program read last.
    std::uint16_t LastCounter()
    {
        return static_cast<std::uint16_t>(CoreData::LocalFactory::GetDatum<Sample>(function.feedback, false)->Read().value);
    }

    // Counts per millisecond the motor turns at most.
    double FullCountsPerMs() const { return function.fullScale / 60000.0; }

protected:
    double Delivered() const { return before + Turned(); }

    double before = 0.0;
};

// `times` times, every 2 s (or 1 s after the hold, when it is longer): the module's frames
// held back for the given time, then read all at once, or, `oneByOne`, let through one
// by one 1 to 10 ms apart while the clock runs, as a bus that held a module's frames lets
// them go.
std::function<void(CounterStep&)> HeldBack(int ms, int times = 6, bool oneByOne = false)
{
    return [ms, times, oneByOne](CounterStep& t) {
        for (int i = 0; i < times; ++i) {
            t.Hold();
            t.Advance(ms);
            if (oneByOne)
                t.ReleaseApart();
            else
                t.Release();
            t.Advance(std::max(2000 - ms, 1000));
        }
    };
}

// The module's restarts: its frames stop for 2 s, its valve undriven.
constexpr std::int64_t RestartSilenceMs = 2000;

const coredata::test::NamedCase<CounterRun> CounterRuns[] = {
    {"frame 60 ms late",
     {1000, 0.8,
      HeldBack(160),
      false, 0, false, 160}},
    {"five frames bunched after a 0.5 s stall",
     {1000, 0.8,
      HeldBack(500),
      false, 0, false, 500}},
    {"frames held 1 s", {1000, 0.8, HeldBack(1000), false, 0, false, 1000}},
    {"frames held 1.5 s", {1000, 0.8, HeldBack(1500), false, 0, false, 1500}},
    {"frames held 3 s", {1000, 0.8, HeldBack(3000), false, 0, false, 3000}},
    {"frames held 2 s let through 1 to 10 ms apart", {1000, 0.8, HeldBack(2000, 4, true), false, 0, false, 2000}},
    {"frames held 4 s let through 1 to 10 ms apart", {1000, 0.8, HeldBack(4000, 4, true), false, 0, false, 4000}},
    // Long holds a second apart: the loop holds its level over each and counts afresh
    // after it, so that it neither pays back at once what it drove with no feedback nor
    // meets the next hold still swinging from the last.
    {"frames held 8 s three times let through 1 to 10 ms apart",
     {1000, 0.8, HeldBack(8000, 3, true), false, 0, false, 8000}},
    {"frames held 15 s twice let through 1 to 10 ms apart",
     {1000, 0.8, HeldBack(15000, 2, true), false, 0, false, 15000}},
    // Ten times a second apart, the frame before the newest comes again 2 ms after it.
    {"the frame before the newest again after it",
     {1000, 0.8,
      [](CounterStep& t) {
          t.SendStale(10);
          t.Advance(10000);
      },
      false, 0}},
    {"restart with boot-up, counter far from the turn",
     {5869, 0.8, [](CounterStep& t) { t.Restart(RestartSilenceMs, 0, true); }, true, 0, true}},
    // The step over the restart is one the motor could have turned in the silence at
    // full speed: only the boot-up tells it from motion.
    {"restart with boot-up, counter near the turn",
     {65536 - 300, 0.8,
      [](CounterStep& t) {
          const double plausible = t.FullCountsPerMs() * RestartSilenceMs;
          t.Restart(RestartSilenceMs, static_cast<std::uint16_t>(t.LastCounter() + static_cast<int>(plausible)), true);
      },
      true, 0, true}},
    // At full flow the frame after the late one brings more than the motor turns in
    // the 40 ms between the two.
    {"frame 60 ms late at full flow",
     {1000, 1.0,
      HeldBack(160),
      false, 0, false, 160}},
    {"ordinary wrap at full flow", {65536 - 2000, 1.0, [](CounterStep& t) { t.Advance(10000); }, false, 0}},
    {"implausible step without boot-up",
     {5869, 0.8, [](CounterStep& t) { t.Restart(RestartSilenceMs, 0, false); }, true, 1}},
};

// The liquid loops run with a gain like the auger's (each as its counts allow), so
// that a step the loop took for a short delivery moves their duty as well: the gain
// item and its value, none for the others.
Settings LiquidLoopGain(const std::string& function)
{
    static const std::map<std::string, Setting> gains = {
        {"prewet", {"Config_PrewetClosedLoopGain", 80}},
        {"direct", {"Config_DirectClosedLoopGain", 50}},
        {"dust control", {"Config_DustControlClosedLoopGain", 80}},
        {"herbicide", {"Config_HerbicideClosedLoopGain", 100}},
    };
    const auto gain = gains.find(function);
    return gain == gains.end() ? Settings{} : Settings{gain->second};
}

// One counter run, on a fresh truck: the loop settles for 10 s, then the frames
// arrive as the row has it, then 5 s more. Booked: what the motor turned, within
// 1 % (nothing for a restart); the duty moves in no 100 ms by more than twice the
// loop moved it in any 100 ms of the 5 s before, or 3 points.
TEST_P(CounterStep, IsBookedAsTheMotorTurnedIt)
{
    const CounterRun& run = std::get<1>(GetParam()).value;
    Apply(function.spreading);
    Apply(LiquidLoopGain(function.name));
    Build();
    clock.Advance(50);
    gain = run.gain;
    auto fullDuty = std::make_shared<CoreData::DiscreteDatum<double>>();
    fullDuty->Write(100.0);
    StartModule(run.startCount, run.gain == 1.0 ? fullDuty : nullptr);
    auto duty = CoreData::LocalFactory::GetDatum<double>(function.percentage, false);
    std::vector<double> duties;
    auto trace = CoreData::TimerFactory::Make(100, true);
    trace->handler = [&](CoreData::ITimer&) { duties.push_back(duty->Read()); };
    trace->SetEnabled(true);
    clock.Advance(5000);
    const std::size_t settled = duties.size();
    clock.Advance(5000);
    const std::size_t disturbed = duties.size();
    auto shown = factory.Get<double>(function.actual);
    double fastest = 0.0;
    shown->changed = [&](CoreData::Datum<double>&, const double& rpm) { fastest = std::max(fastest, rpm); };
    run.disturb(*this);
    clock.Advance(5000);
    shown->changed = nullptr;
    trace.reset();

    const double delivered = Delivered();
    ASSERT_GT(delivered, 50.0) << "the motor turns";
    if (function.booked) {
        app->reporter.Report(NO_CLEAR);
        EXPECT_NEAR(function.booked(reported) / function.perCount, delivered, delivered * 0.01) << "counts booked";
    } else {
        // The spinner's speed shows what the motor turns (its duty held): no burst.
        const double turning = run.gain * function.fullScale * duty->Read() / 100.0 / 20.0;
        EXPECT_LE(fastest, turning * 1.02) << "fastest speed shown";
    }
    // The full-flow run's motor does not follow the duty.
    if (run.gain != 1.0) {
        const auto largestStep = [&duties](std::size_t from, std::size_t to) {
            double largest = 0.0;
            for (std::size_t i = from + 1; i < to; ++i)
                largest = std::max(largest, std::abs(duties[i] - duties[i - 1]));
            return largest;
        };
        // A motor that restarted from rest is made up for in steps of a few points. After
        // a boot-up the loop starts again from the target, below where it stood: only a
        // rise counts there, and none goes above where it stood.
        const double ordinary = std::max(3.0, 2.0 * largestStep(settled, disturbed));
        if (!run.bootUp) {
            // Frames that come after a hold take back at once what the loop's extrapolation
            // (at the rate of its newest feedback samples, a count or two of a few dozen)
            // moved the duty by while none came: that much more is the correction's.
            const auto held = static_cast<std::size_t>(run.heldMs / 100);
            for (std::size_t i = disturbed + 1; i < duties.size(); ++i) {
                const std::size_t holdStart = i - 1 >= disturbed + held ? i - 1 - held : disturbed;
                const double drift = std::abs(duties[i - 1] - duties[holdStart]);
                EXPECT_LE(std::abs(duties[i] - duties[i - 1]), ordinary + drift)
                    << "the duty's ordinary correction, " << (i - disturbed) * 100 << " ms into the run";
            }
        } else {
            double largestRise = 0.0;
            for (std::size_t i = disturbed + 1; i < duties.size(); ++i)
                largestRise = std::max(largestRise, duties[i] - duties[i - 1]);
            EXPECT_LE(largestRise, ordinary) << "the duty's ordinary correction";
            EXPECT_LE(*std::max_element(duties.begin() + static_cast<std::ptrdiff_t>(disturbed), duties.end()),
                      *std::max_element(duties.begin() + static_cast<std::ptrdiff_t>(settled),
                                        duties.begin() + static_cast<std::ptrdiff_t>(disturbed)) + ordinary)
                << "the duty after the boot-up";
        }
    }
    std::size_t drops = 0;
    for (const std::string& text : log.Texts(LOG_WARNING))
        drops += text.find("more than the motor turns") != std::string::npos;
    EXPECT_EQ(drops, run.dropLines);
}

INSTANTIATE_TEST_SUITE_P(Counters, CounterStep,
                         ::testing::Combine(::testing::ValuesIn(CountedFunctions()), ::testing::ValuesIn(CounterRuns)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The outputs go to 0 while the function spreads: the motor runs down for a few
// tenths of a second and its module counts it. That is material delivered, and it
// is booked. A disable or an E-stop reaches the controllers as the system no longer
// active. (The lock drives the valves to 0 with the loop running on, and the loop
// books its counts as it spreads.)
TEST_P(MeteredModule, TheRunDownAfterTheOutputsWentToZeroIsBooked)
{
    struct Stop {
        const char* name;
        std::function<void()> stop;
    };
    const Stop stops[] = {
        {"system not active", [this] { SystemActive(false); }},
        {"speed lost", [this] { truck->SetSpeed(0.0); }},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        truck.reset();
        app.reset();
        reported = Record{};
        SystemActive(true);
        Apply(function.spreading);
        Build();
        clock.Advance(50);
        StartModule(5869);
        clock.Advance(10000);
        const double spread = Turned();
        stop.stop();
        clock.Advance(5000);
        const double runDown = Turned() - spread;
        ASSERT_GE(runDown, 1.0) << "the motor runs down";
        EXPECT_EQ(CoreData::LocalFactory::GetDatum<double>(function.percentage, false)->Read(), 0.0);
        const double delivered = Turned() * function.perCount;
        EXPECT_NEAR(Booked(), delivered, delivered * 0.01) << "run-down " << runDown << " counts";
        reporting.reset();
        plant.reset();
    }
}

// How the spreading stops for a while, and starts again.
struct Interruption {
    enum Kind {
        Stand,     // the truck stands
        LoseSpeed, // the speed samples stop while the wheels turn on
        Input,     // an input stops the spreading system
        SwitchOff, // the function's control state (its last spreading setting) goes to off
        Away,      // the function's implement is not in use
        AwayOff,   // the implement is not in use, and a second later the function is switched off
    };
    Kind kind;
    const char* input = nullptr; // the input, true while it stops the system (the key: false)

    // The function spreads nothing meanwhile: no spreading time.
    bool Stops() const { return kind != Stand && kind != LoseSpeed; }
};

const coredata::test::NamedCase<Interruption> Interruptions[] = {
    {"stop", {Interruption::Stand}},
    {"speed lost", {Interruption::LoseSpeed}},
    {"lock", {Interruption::Input, "SpreaderLocked"}},
    {"disable", {Interruption::Input, "SpreaderDisabled"}},
    {"E-stop", {Interruption::Input, "EStopSignal"}},
    {"key off", {Interruption::Input, "DashKeyPower"}},
    {"switched off", {Interruption::SwitchOff}},
    // Last: the module of an implement not in use is taken off the network and its
    // counts stop (ImplementSwitch shows it); only its time is judged here.
    {"implement away", {Interruption::Away}},
    {"switched off while the implement is away", {Interruption::AwayOff}},
};
// Those after which the module goes on counting, and those that stop the function.
const auto CountedOn = ::testing::ValuesIn(std::begin(Interruptions), std::end(Interruptions) - 2);
const auto Stopping = ::testing::ValuesIn(std::begin(Interruptions) + 2, std::end(Interruptions));

// One metered function spreading in closed loop at 36 km/h, on the spreading system
// as the control program derives it from its inputs, interrupted as the row has it.
class Interrupted
    : public MeteredBase,
      public ::testing::WithParamInterface<std::tuple<Metered, coredata::test::NamedCase<Interruption>>> {
protected:
    Interrupted() : MeteredBase(std::get<0>(GetParam())), interruption(std::get<1>(GetParam()).value) {}
    ~Interrupted() override { active.reset(); }

    void Start()
    {
        for (const char* input : {"DashKeyPower", "SpreaderPower"})
            factory.Get<bool>(input)->Write(true);
        Apply(function.spreading);
        Build();
        active = std::make_unique<FullSystemActiveGenerator>();
        clock.Advance(50);
        StartModule(5869);
    }

    // The interruption begins (true) or ends.
    void Interrupt(bool on)
    {
        switch (interruption.kind) {
        case Interruption::Stand:
            truck->SetSpeed(on ? 0.0 : 36.0);
            break;
        case Interruption::LoseSpeed:
            if (on)
                LoseSpeed();
            else
                SpeedReturns();
            break;
        case Interruption::Input:
            factory.Get<bool>(interruption.input)->Write(on != IsKey());
            break;
        case Interruption::SwitchOff:
            factory.Get<int>(function.spreading.back().name)->Write(on ? ControlState_Off : ControlState_Spreading);
            break;
        case Interruption::Away:
            factory.Get<bool>(function.enabled)->Write(!on);
            break;
        case Interruption::AwayOff:
            factory.Get<bool>(function.enabled)->Write(!on);
            if (on) {
                // Off the steps' instants: the time since the last one is no spreading.
                clock.Advance(1035);
                factory.Get<int>(function.spreading.back().name)->Write(ControlState_Off);
            } else {
                factory.Get<int>(function.spreading.back().name)->Write(ControlState_Spreading);
            }
            break;
        }
    }

    // Wheel pulses the speedometer was sent, the step across a silence too.
    double Pulses() const { return pulses + (truck->Counter() - countedFrom); }

    const Interruption& interruption;
    std::unique_ptr<FullSystemActiveGenerator> active;

private:
    bool IsKey() const { return std::string(interruption.input) == "DashKeyPower"; }

    // The hub's samples stop while its counter runs on with the wheels.
    void LoseSpeed()
    {
        pulses = truck->Counter();
        lostAt = clock.NowMilliseconds();
        truck.reset();
    }
    void SpeedReturns()
    {
        const auto ranOn = static_cast<int>(36.0 * static_cast<double>(clock.NowMilliseconds() - lostAt) / 1000.0);
        truck = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::Pulses, 36.0, 100, 3600.0,
                                              static_cast<std::uint16_t>(pulses + ranOn));
        // The first sample after the silence steps across it, within the hub's reach and
        // over no restart of the hub: the gap's pulses count too.
        clock.Advance(100);
        countedFrom = static_cast<int>(pulses);
    }

    std::int64_t lostAt = 0;
    double pulses = 0.0;
    int countedFrom = 0;
};

// The function spreads for 10 s, its spreading stops for 3 s and goes on for 10 s.
// The records book what the module counted (the run-down after the stop included),
// the distance of the vehicle's samples (the hub's step across a silence of its frames
// too), and closed-loop time for the time the system was active, to within one
// step (50 ms) at the end.
TEST_P(Interrupted, TheRecordsBookWhatTheModuleAndTheVehicleCounted)
{
    Start();
    // Off the steps' instants, which come every 50 ms.
    clock.Advance(10035);
    Interrupt(true);
    clock.Advance(3000);
    Interrupt(false);
    clock.Advance(interruption.kind == Interruption::LoseSpeed ? 9900 : 10000);
    ASSERT_TRUE(factory.Get<bool>("SystemActive")->Read());

    const double delivered = Turned() * function.perCount;
    EXPECT_NEAR(Booked(), delivered, delivered * 0.01) << "material";
    EXPECT_NEAR(reported.delta_system_distance_km, Pulses() / 3600.0, Pulses() / 3600.0 * 0.01) << "km";
    const double spreading =
        static_cast<double>(clock.NowMilliseconds()) / 1000.0 - (interruption.Stops() ? 3.0 : 0.0);
    EXPECT_NEAR(function.closedLoop(reported), spreading, 0.06) << "closed-loop s";
}

class StoppedAt : public Interrupted {};

// The spreading stops in one of the ways that stop the function, just after a record
// and before the next step: the time spread until that instant is in the records, to
// the millisecond, and none after it.
TEST_P(StoppedAt, TheRecordsBookTheSpreadingTimeUpToTheStop)
{
    Start();
    clock.Advance(10000);
    app->reporter.Report(NO_CLEAR);
    clock.Advance(90);
    const double stoppedAt = static_cast<double>(clock.NowMilliseconds()) / 1000.0;
    Interrupt(true);
    clock.Advance(2000);
    app->reporter.Report(NO_CLEAR);
    EXPECT_NEAR(function.closedLoop(reported), stoppedAt, 0.001);
}

std::string InterruptionName(
    const ::testing::TestParamInfo<std::tuple<Metered, coredata::test::NamedCase<Interruption>>>& info)
{
    std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Functions, Interrupted, ::testing::Combine(::testing::ValuesIn(MeteredFunctions()), CountedOn),
                         InterruptionName);
INSTANTIATE_TEST_SUITE_P(Functions, StoppedAt, ::testing::Combine(::testing::ValuesIn(MeteredFunctions()), Stopping),
                         InterruptionName);

INSTANTIATE_TEST_SUITE_P(Functions, MeteredModule, ::testing::ValuesIn(MeteredFunctions()),
                         [](const ::testing::TestParamInfo<Metered>& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

} // namespace
