/*
 * Runs each liquid controller through one script on the virtual clock and prints one text, phase
 * by phase: its port and valve writes, its displayed items, its log lines, and the data-logging
 * records at checkpoints. A Kind row names every item an instance reads, writes or shows, so one
 * fixture and one script serve all six instances. A simulated pump turns the controller's own duty
 * into feedback counts at each 100 ms step, which closes the loop. RunScript sets up the store and
 * the starting counters before it makes the controller. Snapshot and Record only read, print and
 * clear what was collected.
 */
#include "BoomFixture.h"

#include "CoreData/DataLoggingSystemState.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Each liquid controller (prewet and direct, main and tow plough; dust control,
// herbicide) run through one long script on the virtual clock: speed and rate changes,
// every loop mode, every control state, the counter wrapping, restarting and stepping
// beyond reach, speed loss, lock, system inactive, the function disabled, hostile set
// points, and its own switches. Every write to its ports and valves, what it displays
// (with the number of writes that reached the store), what it logs and the records it
// fills are written out as text and compared with the run recorded in
// LiquidRecordedRun/<name>.txt: the same inputs give the same outputs and records.
//
// After a change that is meant to alter them, COREDATA_RECORD_LIQUID_RUNS=1 writes the
// files anew from this build; read their diff before committing it.
//
// A namespace of its own: the unity build compiles this file with its neighbours.
namespace liquid_run {

using coredata::test::BoomFixture;
using coredata::test::BoomKind;
using coredata::test::DustKind;
using coredata::test::HerbicideKind;

// Picks the controller class in Make and the instance's switches in Configure and OwnSwitches.
enum class Which { Prewet, Direct, Dust, Herbicide };
// How Value reads and prints a shown item; Sample is a counter value with its stamp.
enum class Type { Bool, Int, Double, Sample };

// One displayed item of a snapshot; its name must outlive the row, which literals do and
// LiquidShown ensures for built names.
struct Shown {
    const char* name;
    Type type;
    bool local; // an in-process item, not one of the store
};

// One controller instance: the name of every item it reads or writes, and the numbers the script
// scales. Index 1 is the tow plough instance, which shares some main items such as the loop mode
// and the set rate. A null name makes Configure skip that setting.
struct Kind {
    const char* name;
    Which which;
    int index;
    const char* controlState;
    const char* mode;
    const char* loopMode;
    const char* manualEnabled;
    const char* manualActive;
    const char* setRate;
    // The base set rate; the script raises it by half, halves it, and restores it.
    double rate;
    const char* setPercent;
    const char* unloadPercent;
    const char* displacementPercent;
    const char* genericPercent; // null where the instance has none
    const char* enabled;
    const char* chainIn;
    const char* feedback;
    const char* maxRpm;
    // Pump scales its counts by this value, and one phase halves it.
    int maxRpmValue;
    const char* displacement;
    // Whether the displacement is an in-process item or a store setting; Displacement writes to
    // the matching one.
    bool displacementLocal;
    double displacementMl;
    const char* pulsesPerRevolution;
    const char* gain;
    const char* turns;
    const char* countdownEnabled;
    const char* remaining;
    const char* openLoopLogging; // null where open loop books nothing anyway
    // The first port is the pump duty that Pump reads; the constructor records every port and
    // valve.
    std::vector<const char*> ports;
    std::vector<const char*> valves;
    // Printed in this order in each snapshot, so the order is part of the recorded text.
    std::vector<Shown> shown;
};

// Builds an instance's common displayed rows from its prefix p, then appends more. The error items
// take their own prefix because they use a short form, such as PreFBErr for prewet.
std::vector<Shown> LiquidShown(const std::string& p, const char* actual, const char* unloadState,
                               const char* chainOut, const std::string& errors, const char* percent,
                               std::vector<Shown> more)
{
    // A deque keeps each string in place as more are pushed, so the c_str pointers in earlier rows
    // stay valid across calls.
    static std::deque<std::string> names; // the texts outlive the rows, in place
    const auto keep = [](const std::string& name) {
        names.push_back(name);
        return names.back().c_str();
    };
    // The percent and chain-out items are in-process, so they are read without a write count.
    std::vector<Shown> shown = {
        {keep(p + "DisplayDC"), Type::Int, false},      {keep(p + "Speed_Hz"), Type::Double, false},
        {keep(p + "Speed_rpm"), Type::Double, false},   {actual, Type::Double, false},
        {keep(p + "OutputActive"), Type::Bool, false},  {unloadState, Type::Bool, false},
        {keep(errors + "FBErr"), Type::Bool, false},    {keep(errors + "ExtendedFBErr"), Type::Bool, false},
        {keep(errors + "RangeErr"), Type::Bool, false}, {keep(p + "Mode"), Type::Int, false},
        {keep(p + "ControlState"), Type::Int, false},   {keep(p + "DisplacementTurns"), Type::Double, false},
        {keep(p + "AutoVerifyDisplacement"), Type::Double, false},
        {percent, Type::Double, true},                  {chainOut, Type::Sample, true},
    };
    shown.insert(shown.end(), more.begin(), more.end());
    return shown;
}

const std::vector<Kind>& Kinds()
{
    // Built once and kept for the process, so the rows and their pointers hold for every
    // instantiation. The main direct row uses the AntiIce port, chain and feedback, which are the
    // items the liquid manager routes.
    static const std::vector<Kind> kinds = {
        {"Prewet", Which::Prewet, 0, "PrewetControlState", "PrewetMode", "Config_PrewetLoopMode",
         "Config_PrewetManualModeEnabled", "PrewetManualActive", "PrewetSet_L_Tonne", 50.0, "PrewetSet_percent",
         "Operation_PrewetUnloadPercent", "PrewetDisplacementPercent", "PrewetGenericPercent", "XMLConfig_PrewetEnabled",
         "PrewetChainIn", "PrewetFeedbackCounts", "Config_PrewetMaxRPM", 300, "PrewetDisplacement_ml_rev", true, 100.0,
         "Config_PrewetPulsesPerRevolution", "Config_PrewetClosedLoopGain", "PrewetDisplacementTurns", "Config_PrewetCountdownEnabled",
         "PrewetLiquidRemaining_L", "Config_PrewetOpenLoopDataLogging", {"PrewetOutputDC"}, {},
         LiquidShown("Prewet", "PrewetActual_L_Tonne", "PrewetUnloadState", "PrewetFeedbackChainOut", "Pre",
                     "PrewetCurrentPercentage",
                     {{"SprayBarActual_L_km", Type::Double, false}, {"PrewetDivertState", Type::Bool, false},
                      {"PrewetLiquidRemaining_L", Type::Double, false}, {"DualLiquidRemaining_L", Type::Double, false}})},
        {"TowPlowPrewet", Which::Prewet, 1, "TP_PrewetControlState", "TP_PrewetMode", "Config_PrewetLoopMode",
         "Config_PrewetManualModeEnabled", "PrewetManualActive", "PrewetSet_L_Tonne", 50.0, "PrewetSet_percent",
         "Operation_TP_PrewetUnloadPercent", "TP_PrewetDisplacementPercent", nullptr, "XMLConfig_TP_PrewetEnabled",
         "TP_PrewetChainIn", "TP_PrewetFeedbackCounts", "Config_TP_PrewetMaxRPM", 300, "TP_PrewetDisplacement_ml_rev",
         true, 100.0, "Config_TP_PrewetPulsesPerRevolution", "Config_TP_PrewetClosedLoopGain",
         "TP_PrewetDisplacementTurns",
         "Config_TP_PrewetCountdownEnabled", "TP_PrewetLiquidRemaining_L", "Config_PrewetOpenLoopDataLogging",
         {"TP_PrewetOutputDC"}, {},
         LiquidShown("TP_Prewet", "TP_PrewetActual_L_Tonne", "PrewetUnloadState", "TP_PrewetFeedbackChainOut", "TP_Pre",
                     "TP_PrewetCurrentPercentage",
                     {{"TP_SprayBarActual_L_km", Type::Double, false},
                      {"TP_PrewetLiquidRemaining_L", Type::Double, false},
                      {"TP_DualLiquidRemaining_L", Type::Double, false}})},
        {"Direct", Which::Direct, 0, "DirectControlState", "DirectMode", "Config_DirectLoopMode",
         "Config_DirectManualEnabled", "DirectManualActive", "DirectSet_L_km", 50.0, "DirectSet_percent",
         "Operation_DirectUnloadPercent", "DirectDisplacementPercent", "DirectGenericPercent", "XMLConfig_DirectEnabled",
         "AntiIceChainIn", "AntiIceFeedbackCounts", "Config_DirectMaxRPM", 600, "DirectDisplacement_ml_rev", true, 250.0,
         "Config_DirectPulsesPerRevolution", "Config_DirectClosedLoopGain", "DirectDisplacementTurns", "Config_DirectCountdownEnabled",
         "DirectLiquidRemaining_L", "Config_DirectOpenLoopDataLogging", {"AntiIceOutputDC"},
         {"AntiIceLeftLow", "AntiIceCenterLow", "AntiIceRightLow", "DirectLeftHigh", "DirectCenterHigh", "DirectRightHigh"},
         LiquidShown("Direct", "DirectActual_L_km", "DirectUnloadState", "AntiIceFeedbackChainOut", "Direct",
                     "DirectCurrentPercentage",
                     {{"DirectLiquidRemaining_L", Type::Double, false}, {"DualLiquidRemaining_L", Type::Double, false}})},
        {"TowPlowDirect", Which::Direct, 1, "TP_DirectControlState", "TP_DirectMode", "Config_DirectLoopMode",
         "Config_DirectManualEnabled", "DirectManualActive", "DirectSet_L_km", 50.0, "DirectSet_percent",
         "Operation_TP_DirectUnloadPercent", "TP_DirectDisplacementPercent", nullptr, "TP_DirectOn", "TP_DirectChainIn",
         "TP_DirectFeedbackCounts", "Config_TP_DirectMaxRPM", 600, "TP_DirectDisplacement_ml_rev", true, 250.0,
         "Config_TP_DirectPulsesPerRevolution", "Config_TP_DirectClosedLoopGain",
         "TP_DirectDisplacementTurns", "Config_TP_DirectCountdownEnabled",
         "TP_DirectLiquidRemaining_L", "Config_DirectOpenLoopDataLogging", {"TP_DirectOutputDC"},
         {"TP_DirectLeftLow", "TP_DirectCenterLow", "TP_DirectRightLow", "TP_DirectLeftHigh", "TP_DirectCenterHigh",
          "TP_DirectRightHigh"},
         LiquidShown("TP_Direct", "TP_DirectActual_L_km", "DirectUnloadState", "TP_DirectFeedbackChainOut",
                     "TP_Direct", "TP_DirectCurrentPercentage",
                     {{"TP_DirectLiquidRemaining_L", Type::Double, false},
                      {"TP_DualLiquidRemaining_L", Type::Double, false}})},
        {"DustControl", Which::Dust, 0, "DustControlControlState", "DustControlMode", "Config_DustControlLoopMode",
         "Config_DustControlManualEnabled", "DustControlManualActive", "DustControlSet_L_m2", 0.2,
         "DustControlSet_percent", "Operation_DustControlUnloadPercent", "DustControlDisplacementPercent",
         "DustControlGenericPercent", "XMLConfig_DustControlEnabled", "DustControlChainIn", "DustControlFeedbackCounts",
         "Config_DustControlMaxRPM", 600, "Config_DustControlDisplacement_0_ml_rev", false, 1000.0,
         "Config_DustControlPulsesPerRevolution", "Config_DustControlClosedLoopGain",
         "DustControlDisplacementTurns", nullptr, nullptr, nullptr,
         {"DustControlOutputDC"}, {"DustControlLeftLow", "DustControlCenterLow", "DustControlRightLow"},
         LiquidShown("DustControl", "DustControlActual_L_m2", "DustUnloadState", "DustFeedbackChainOut", "DustControl",
                     "DustControlCurrentPercentage", {})},
        {"Herbicide", Which::Herbicide, 0, "HerbicideControlState", "HerbicideMode", "Config_HerbicideLoopMode",
         "Config_HerbicideManualEnabled", "HerbicideManualActive", "HerbicideSet_L_ha", 2000.0, "HerbicideSet_percent",
         "Operation_HerbicideUnloadPercent", "HerbicideDisplacementPercent", "HerbicideGenericPercent",
         "XMLConfig_HerbicideEnabled", "HerbicideChainIn", "HerbicideFeedbackCounts", "Config_HerbicideMaxRPM", 600,
         "Config_HerbicideDisplacement_0_ml_rev", false, 1000.0, "Config_HerbicidePulsesPerRevolution",
         "Config_HerbicideClosedLoopGain", "HerbicideDisplacementTurns", nullptr, nullptr, nullptr, {"HerbicideOutputDC"},
         {"HerbicideLeftLow", "HerbicideCenterLow", "HerbicideRightLow"},
         LiquidShown("Herbicide", "HerbicideActual_L_ha", "HerbicideUnloadState", "HerbicideFeedbackChainOut",
                     "Herbicide", "HerbicideCurrentPercentage", {})},
    };
    return kinds;
}

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// Seventeen significant digits give back the exact double, so a change in the last bit changes the
// text.
std::string Number(double value)
{
    std::ostringstream out;
    out << std::setprecision(17) << value;
    return out.str();
}

// Seconds and unpadded nanoseconds, so 1 s and 5 ms prints as 1.5000000; this is a comparison key,
// not a decimal.
std::string Time(const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

// A stamp as the time since the fixture's hour of uptime; one without a stamp as it is.
timespec SinceUptime(timespec t)
{
    // A stamp before that hour, such as a never-written zero, is printed unchanged instead of
    // going negative.
    if (t.tv_sec >= BoomFixture::UptimeMs / 1000)
        t.tv_sec -= BoomFixture::UptimeMs / 1000;
    return t;
}

// The liquid under test on a truck with S 10000 pulses per km (10 speed counts a step
// of 100 ms are 36 km/h), 100 pulses per revolution, and a pump whose counts follow
// its duty: full duty is the maximum RPM.
class LiquidRecordedRun : public BoomFixture, public ::testing::WithParamInterface<Kind> {
protected:
    // Also written to the controller's setting in Configure, so Pump and the controller count the
    // same way.
    static constexpr int PulsesPerRevolution = 100;
    static constexpr int StepMs = 100;

    // Records the ports and valves before the controller exists, so its construction writes are
    // caught. localDisplacement is looked up even where kind.displacement names a store setting;
    // only displacementLocal decides which one is written.
    LiquidRecordedRun()
        : kind(GetParam()), feedback(Local<Sample>(kind.feedback)), localDisplacement(Local<double>(kind.displacement))
    {
        for (const char* port : kind.ports)
            Record(Local<int>(port), port);
        for (const char* valve : kind.valves)
            Record(Local<bool>(valve), valve);
    }

    ~LiquidRecordedRun() override
    {
        // Detaches every callback, since each captures this fixture, so no write after the test
        // reaches it.
        for (const auto& release : releases)
            release();
    }

    // Each call of the item's change callback appends " name=value" to writes. The release handle
    // holds the item, so the callback stays attached while the fixture lives.
    template <typename T>
    void Record(std::shared_ptr<CoreData::LocalDatum<T>> item, const char* name)
    {
        item->changed = [this, name](CoreData::Datum<T>&, const T& value) {
            writes << ' ' << name << '=' << value;
        };
        releases.push_back([item] { item->changed = nullptr; });
    }

    // With 10000 pulses per km, 10 speed counts per 100 ms step are 100 per second, which is 36
    // km/h. The unload, displacement, generic and manual percents differ (80, 60, 55, 40), so a
    // snapshot shows which one drives the output.
    void Configure()
    {
        Set<double>("SpeedoPulsePerDist", 10000.0);
        Set<int>(kind.pulsesPerRevolution, PulsesPerRevolution);
        Set<int>(kind.gain, 150);
        Set<int>(kind.maxRpm, kind.maxRpmValue);
        Set<bool>(kind.enabled, true);
        Set<double>(kind.setRate, kind.rate);
        Set<int>(kind.unloadPercent, 80);
        Set<int>(kind.displacementPercent, 60);
        if (kind.genericPercent != nullptr)
            Set<int>(kind.genericPercent, 55);
        Set<int>(kind.setPercent, 40);
        Displacement(kind.displacementMl);
        if (kind.countdownEnabled != nullptr) {
            Set<bool>(kind.countdownEnabled, true);
            Set<double>(kind.remaining, 500.0);
        }
        if (kind.openLoopLogging != nullptr)
            Set<bool>(kind.openLoopLogging, true);
        switch (kind.which) {
        case Which::Prewet:
            Set<double>("GranularSet_kg_km", 200.0);
            // Prewet follows the auger, so the auger starts running; the index picks the tow
            // plough auger.
            Set<bool>(kind.index == 0 ? "AugerOnState" : "TP_AugerOnState", true);
            Set<double>("SprayBarSet_L_km", 30.0);
            break;
        case Which::Direct: {
            const std::string tp = kind.index == 0 ? "" : "TP_";
            // Two of the three lanes start active; OwnSwitches later adds the right one.
            Set<bool>("XMLConfig_" + tp + "DirectMultiLaneEnabled", true);
            Set<bool>("XMLConfig_" + tp + "DirectDualBoomEnabled", true);
            Set<double>("Config_" + tp + "Direct_HiLoBoomRate_LPM", 40.0);
            Set<double>("Config_" + tp + "Direct_HiBoomRate_LPM", 20.0);
            Set<bool>(tp + "DirectLeftLaneActive", true);
            Set<bool>(tp + "DirectCenterLaneActive", true);
            break;
        }
        case Which::Dust:
        case Which::Herbicide: {
            // Dust control and herbicide share the boom layout, named through their BoomKind; all
            // three 100 cm sections start active.
            const BoomKind& boom = kind.which == Which::Dust ? DustKind : HerbicideKind;
            Set<bool>(boom.Item("MultiLaneEnabled", "XMLConfig_"), true);
            for (const char* lane : {"Left", "Center", "Right"}) {
                Set<double>(boom.Item(std::string(lane) + "BoomWidth_cm", "Config_"), 100.0);
                Set<bool>(boom.Item(std::string(lane) + "LaneActive"), true);
            }
            break;
        }
        }
    }

    void Displacement(double ml)
    {
        if (kind.displacementLocal)
            localDisplacement->Write(ml);
        else
            Set<double>(kind.displacement, ml);
    }

    // Clears writes first, so the first snapshot holds only what the controller wrote while being
    // built and on its first sample.
    void Make()
    {
        writes.str("");
        switch (kind.which) {
        case Which::Prewet:
            MakeAs<PrewetController>(kind.index);
            break;
        case Which::Direct:
            MakeAs<DirectController>(kind.index);
            break;
        case Which::Dust:
            MakeAs<DustControlController>(0);
            break;
        case Which::Herbicide:
            MakeAs<HerbicideController>(0);
            break;
        }
    }

    template <typename Made>
    void MakeAs(int index)
    {
        // Made with the flow's output and per-second intervals and the fixture's clock.
        std::shared_ptr<Made> made = coredata::test::MakeLiquid<Made>(index, LiquidFlow::OutputIntervalMs,
                                                                      LiquidFlow::SecondIntervalMs, TimeProvider());
        // Both logger and outputsOff hold the same controller, which keeps it alive for the run.
        logger = made;
        outputsOff = [made] { made->OutputsOff(); };
    }

    // The pump turns out 0.8 of the maximum RPM's counts at full duty, in proportion to
    // its duty; its counter is what it turned (a 16-bit counter from `counterOffset`).
    void Pump()
    {
        const int duty = Local<int>(kind.ports.front())->Read();
        // For prewet at 300 RPM: 300 × 100 / 60 = 500 counts per second, 50 per step; at 40 % duty
        // the pump adds 0.8 × 50 × 0.4 = 16.
        const double fullCountsPerStep = kind.maxRpmValue * PulsesPerRevolution / 60.0 * StepMs / 1000.0;
        // Fractions accumulate, so a slow pump still moves the counter every few steps.
        pumped += 0.8 * fullCountsPerStep * duty / 100.0;
    }

    // Whole counts turned plus the offset; FeedbackAt and extra counts move only the offset, never
    // what was pumped.
    int Counter() const { return static_cast<int>(std::floor(pumped)) + counterOffset; }

    // The counter's sample now; `counter` where given (a restart, a step).
    void FeedbackAt(int counter)
    {
        // Shifts the offset so the counter reads exactly `counter`. For example, pumped 0 and
        // FeedbackAt(65200) gives an offset of 65200.
        counterOffset += counter - Counter();
        feedback->Write(Stamped(Counter()));
    }
    void FeedbackNow() { feedback->Write(Stamped(Counter())); }

    // `steps` steps of 100 ms: the pump's counter (and `extra` counts), then the speed.
    void Run(int steps, int extra = 0)
    {
        // The clock moves first, so the pump and the samples fall in the new step. The counter
        // sample goes before the speed in each step, and `extra` adds its jump once per step.
        for (int i = 0; i < steps; ++i) {
            clock.Advance(StepMs);
            Pump();
            counterOffset += extra;
            FeedbackNow();
            Speed(speedCounts);
        }
    }

    // What happened since the last phase, under its name.
    void Phase(const std::string& name, int steps)
    {
        Run(steps);
        Snapshot(name);
    }

    // Prints and clears what was collected since the last snapshot, so the writes and log lines of
    // a Run without a snapshot appear under the next one.
    void Snapshot(const std::string& name)
    {
        // Times since the fixture's hour of uptime, as the run was recorded.
        out << "== " << name << " at " << clock.NowMilliseconds() - UptimeMs << " ms\n";
        out << "  writes:" << writes.str() << "\n";
        writes.str("");
        out << "  shown:";
        for (const Shown& item : kind.shown)
            out << ' ' << item.name << '=' << Value(item);
        out << "\n";
        for (const auto& line : log.Lines())
            out << "  log " << line.priority << ": " << line.text << "\n";
        log.Clear();
    }

    // Store items get their write count in parentheses, so writing the same value again still
    // changes the text.
    std::string Value(const Shown& item)
    {
        std::string value;
        switch (item.type) {
        case Type::Bool:
            value = std::to_string(item.local ? Local<bool>(item.name)->Read() : Read<bool>(item.name));
            break;
        case Type::Int:
            value = std::to_string(item.local ? Local<int>(item.name)->Read() : Read<int>(item.name));
            break;
        case Type::Double:
            value = Number(item.local ? Local<double>(item.name)->Read() : Read<double>(item.name));
            break;
        case Type::Sample: {
            const Sample sample = Local<Sample>(item.name)->Read();
            value = std::to_string(sample.value) + "@" + Time(SinceUptime(sample.stamp));
            break;
        }
        }
        if (!item.local)
            value += "(" + std::to_string(factory.WriteCount(item.name)) + ")";
        return value;
    }

    // Fills a fresh record from the controller and prints every unload time, feedback total and
    // mode total, not only this instance's. A total booked to another slot therefore changes the
    // text.
    void Record(const std::string& name)
    {
        CoreData::DataLoggingSystemState record;
        logger->FillRecord(record);
        out << "== record " << name << "\n";
        using State = CoreData::DataLoggingSystemState;
        // Pointers to members let one loop print each field with its label.
        const struct {
            const char* label;
            timespec State::*member;
        } unloads[] = {{"granular unload", &State::delta_granular_unload_time_ts},
                       {"prewet unload", &State::delta_prewet_unload_time_ts},
                       {"direct unload", &State::delta_direct_unload_time_ts},
                       {"dust control unload", &State::delta_dust_control_unload_time_ts},
                       {"herbicide unload", &State::delta_herbicide_unload_time_ts}};
        for (const auto& unload : unloads)
            out << "  " << unload.label << " " << Time(record.*unload.member) << "\n";
        const struct {
            const char* label;
            CoreData::DataLoggingFeedbackTotals State::*member;
        } feedbacks[] = {{"granular", &State::delta_granular_feedback},
                         {"granular prewet", &State::delta_granular_prewet_feedback},
                         {"direct", &State::delta_direct_feedback},
                         {"dust control", &State::delta_dust_control_feedback},
                         {"herbicide", &State::delta_herbicide_feedback},
                         {"granular direct", &State::delta_granular_direct_feedback},
                         {"granular prewet direct", &State::delta_granular_prewet_direct_feedback}};
        for (const auto& totals : feedbacks) {
            const CoreData::DataLoggingFeedbackTotals& t = record.*totals.member;
            out << "  " << totals.label << " feedback " << Number(t.feedback_quantity) << " " << Number(t.spare) << " "
                << Time(t.blast_time_ts) << "\n";
        }
        const struct {
            const char* label;
            CoreData::DataLoggingModeTotals State::*member;
        } modes[] = {{"granular", &State::delta_granular_modes},
                     {"granular prewet", &State::delta_granular_prewet_modes},
                     {"prewet", &State::delta_prewet_modes},
                     {"direct", &State::delta_direct_modes},
                     {"dust control", &State::delta_dust_control_modes},
                     {"herbicide", &State::delta_herbicide_modes},
                     {"granular direct", &State::delta_granular_direct_modes},
                     {"direct granular", &State::delta_direct_granular_modes},
                     {"granular prewet direct", &State::delta_granular_prewet_direct_modes},
                     {"direct granular prewet", &State::delta_direct_granular_prewet_modes},
                     {"prewet direct", &State::delta_prewet_direct_modes}};
        for (const auto& totals : modes) {
            const CoreData::DataLoggingModeTotals& t = record.*totals.member;
            out << "  " << totals.label << " modes " << Number(t.speed_quantity) << " closed "
                << Time(t.closed_loop_time_ts) << " open " << Time(t.open_loop_time_ts) << " manual "
                << Time(t.manual_time_ts) << "\n";
        }
    }

    void State(int state) { Set<int>(kind.controlState, state); }

    // The script every liquid runs; its own switches come in OwnSwitches.
    void RunScript()
    {
        // The speed counter starts at 65300 and wraps after 236 counts, which is 24 steps of 10,
        // inside the first 40-step phase.
        Configure();
        SpeedCounterAt(65300);
        FeedbackAt(65200);
        Make();
        // The first counter sample after construction, printed in the made snapshot.
        FeedbackNow();
        Snapshot("made");

        State(ControlState_Spreading);
        Phase("spreading in closed loop at 36 km/h, both counters wrapping", 40);
        // 20 counts per step is 72 km/h.
        speedCounts = 20;
        Phase("72 km/h", 30);
        Set<double>(kind.setRate, kind.rate * 1.5);
        Phase("rate up by half", 20);
        Set<double>(kind.setRate, kind.rate * 0.5);
        Phase("rate down to half", 20);
        speedCounts = 10;
        Set<double>(kind.setRate, kind.rate);
        Phase("back to 36 km/h and the rate", 20);
        Record("closed loop");

        Set<int>(kind.loopMode, ExtendedLoopMode_Open);
        Phase("open loop", 20);
        Set<int>(kind.loopMode, ExtendedLoopMode_Closed);
        Set<bool>(kind.manualEnabled, true);
        Set<bool>(kind.manualActive, true);
        Phase("manual by the operator", 20);
        // Manual percents above 100 and below 0, to record what the controller does with them.
        Set<int>(kind.setPercent, 150);
        Phase("manual at 150 %", 10);
        Set<int>(kind.setPercent, -20);
        Phase("manual at -20 %", 10);
        Set<int>(kind.setPercent, 40);
        Set<bool>(kind.manualActive, false);
        Set<int>(kind.loopMode, ExtendedLoopMode_Manual);
        Phase("manual loop mode", 10);
        Set<int>(kind.loopMode, ExtendedLoopMode_OnOff);
        Phase("on/off", 20);
        // Mode 7 is written as a raw number outside the modes the script names.
        Set<int>(kind.mode, 7);
        Phase("an unknown mode", 10);
        Set<int>(kind.loopMode, ExtendedLoopMode_Closed);
        Phase("closed loop again", 30);
        Record("modes");

        // Raises the startups count and steps the counter to 3 within one step. This step is
        // written out by hand because Run cannot set the counter.
        Local<int>(std::string(kind.feedback) + "StartUps")->Write(1);
        clock.Advance(StepMs);
        Pump();
        FeedbackAt(3);
        Speed(speedCounts);
        Phase("the pump's module restarted", 20);
        // One step with 30000 extra counts, a jump the pump cannot have made in 100 ms.
        Run(1, 30000);
        Phase("a counter step beyond reach", 20);
        speedCounts = 0;
        Phase("speed lost", 20);
        vehicleMoving->Write(false);
        Phase("vehicle standing", 10);
        vehicleMoving->Write(true);
        speedCounts = 10;
        Phase("moving again", 30);
        Set<bool>("SpreaderLocked", true);
        Phase("locked", 10);
        Set<bool>("SpreaderLocked", false);
        Phase("unlocked", 20);
        Set<bool>("SystemActive", false);
        Phase("system not active", 10);
        Set<bool>("SystemActive", true);
        Phase("system active again", 20);
        Set<bool>(kind.enabled, false);
        // While disabled, the chain values are fed in and their effect on the port is recorded;
        // 150 is above 100.
        Local<int>(kind.chainIn)->Write(33);
        Phase("not enabled, chained 33", 10);
        Local<int>(kind.chainIn)->Write(44);
        Phase("chained 44", 5);
        Local<int>(kind.chainIn)->Write(150);
        Phase("chained 150", 5);
        Set<bool>(kind.enabled, true);
        Phase("enabled again", 30);
        // Set rates that are negative, not a number, and far too large.
        Set<double>(kind.setRate, -5.0);
        Phase("set rate -5", 10);
        Set<double>(kind.setRate, std::nan(""));
        Phase("set rate not a number", 10);
        Set<double>(kind.setRate, 1e300);
        Phase("set rate 1e300", 10);
        Set<double>(kind.setRate, kind.rate);
        Set<int>(kind.maxRpm, kind.maxRpmValue / 2);
        Phase("half the maximum RPM", 20);
        Set<int>(kind.maxRpm, kind.maxRpmValue);
        Displacement(kind.displacementMl * 2);
        Phase("displacement doubled", 20);
        Displacement(kind.displacementMl);
        Phase("displacement back", 20);
        Record("interruptions");

        State(ControlState_Off);
        Phase("off, running down", 10);
        State(ControlState_FixedLow);
        Phase("fixed low", 10);
        State(ControlState_FixedHigh);
        Phase("fixed high", 10);
        // States 5 and later 20 are written as raw numbers outside the named states.
        State(5);
        Phase("invalid state 5", 10);
        // 65 s in state 5 with no snapshot; the writes and log lines of that time are printed
        // under the next phase.
        Run(650);
        Phase("invalid state 5 for a minute more", 10);
        State(20);
        Phase("unknown state 20", 10);
        State(ControlState_Off);
        Phase("off", 10);
        State(ControlState_Unload);
        Phase("unload", 20);
        Set<bool>("FunctionSpeedLimit", true);
        Phase("unload at the speed limit", 5);
        Set<bool>("FunctionSpeedLimit", false);
        // Written again after the limit clears, so the write count shows a second write of the
        // same state.
        State(ControlState_Unload);
        Phase("unload again", 10);
        State(ControlState_Off);
        Phase("off after the unload", 10);
        Record("states");

        State(ControlState_Calibration);
        Phase("calibration", 30);
        State(ControlState_Off);
        Phase("calibration ended", 10);
        // The calibration turns are zeroed between the two calibrations.
        Set<double>(kind.turns, 0.0);
        Phase("turns cleared", 5);
        State(ControlState_Calibration);
        Phase("calibration again", 10);
        Set<bool>("FunctionSpeedLimit", true);
        Phase("calibration at the speed limit", 5);
        Set<bool>("FunctionSpeedLimit", false);
        State(ControlState_GenericPercent);
        Phase("generic percent", 10);
        State(ControlState_Off);
        Phase("off", 5);
        Record("service states");

        State(ControlState_Spreading);
        Phase("spreading again", 20);
        OwnSwitches();
        Record("own switches");

        // No step follows, so this snapshot holds only what OutputsOff itself wrote.
        outputsOff();
        Snapshot("outputs off");
        State(ControlState_Off);
        Phase("off at the end", 10);
        Record("end");
    }

    // The switches only this instance's kind has, each followed by a phase: for prewet the spray
    // bar, auger and divert; for direct the lanes, speeds, booms and granular switches; for dust
    // control and herbicide the sections and their widths.
    void OwnSwitches()
    {
        switch (kind.which) {
        case Which::Prewet: {
            const std::string tp = kind.index == 0 ? "" : "TP_";
            Set<bool>("SprayBarActive", true);
            Phase("spray bar", 30);
            Set<bool>("SprayBarActive", false);
            Phase("spray bar off", 20);
            Set<int>(tp + "AugerMode", ExtendedLoopMode_Manual);
            Phase("auger in manual", 20);
            Set<int>(tp + "AugerMode", ExtendedLoopMode_Closed);
            Set<bool>(tp + "AugerOnState", false);
            Phase("auger stopped", 20);
            Set<bool>(tp + "AugerOnState", true);
            Phase("auger running again", 20);
            Set<bool>(tp + "DirectOn", true);
            Phase("direct on", 20);
            Set<bool>(tp + "DirectOn", false);
            Set<double>("GranularSet_kg_km", 300.0);
            Phase("granular rate up", 20);
            Set<bool>("PrewetSwitchOn", true);
            Set<bool>("AugerReverse", true);
            Phase("divert", 5);
            Set<bool>("AugerReverse", false);
            Phase("no divert", 5);
            break;
        }
        case Which::Direct: {
            const std::string tp = kind.index == 0 ? "" : "TP_";
            Set<bool>(tp + "DirectRightLaneActive", true);
            Phase("three lanes", 20);
            // 20 counts per step is 72 km/h, and 5 below is 18 km/h.
            speedCounts = 20;
            Phase("three lanes at 72 km/h", 20);
            speedCounts = 5;
            Phase("three lanes at 18 km/h", 20);
            speedCounts = 10;
            for (const char* lane : {"Left", "Center", "Right"})
                Set<bool>(tp + "Direct" + lane + "LaneActive", false);
            Phase("no lane", 20);
            Set<bool>(tp + "DirectCenterLaneActive", true);
            Phase("centre lane", 20);
            Set<bool>("XMLConfig_" + tp + "DirectMultiLaneEnabled", false);
            Phase("single lane", 20);
            Set<bool>("XMLConfig_" + tp + "DirectDualBoomEnabled", false);
            Phase("one boom", 20);
            Set<bool>(tp + "GranularOn", true);
            Phase("granular on", 20);
            Set<bool>(tp + "PrewetSwitchOn", true);
            Phase("prewet switch on", 20);
            Set<bool>(tp + "GranularOn", false);
            Phase("granular off", 10);
            Set<bool>("SprayBarActive", true);
            Set<bool>("Config_SprayBarEnabled", true);
            Phase("spray bar", 10);
            Record("spray bar");
            // Cleared after its record without a phase; the end phases run with it off.
            Set<bool>("SprayBarActive", false);
            break;
        }
        case Which::Dust:
        case Which::Herbicide: {
            const BoomKind& boom = kind.which == Which::Dust ? DustKind : HerbicideKind;
            Set<bool>(boom.Item("RightLaneActive"), false);
            Phase("two sections", 20);
            for (const char* lane : {"Left", "Center"})
                Set<bool>(boom.Item(std::string(lane) + "LaneActive"), false);
            Phase("no section", 20);
            Set<bool>(boom.Item("CenterLaneActive"), true);
            // A 250 cm centre section alone, then the single-section mode, then a zero width.
            Set<double>(boom.Item("CenterBoomWidth_cm", "Config_"), 250.0);
            Phase("a wide centre section", 20);
            Set<bool>(boom.Item("MultiLaneEnabled", "XMLConfig_"), false);
            Phase("single section", 20);
            Set<double>(boom.Item("CenterBoomWidth_cm", "Config_"), 0.0);
            Phase("no width", 20);
            break;
        }
        }
    }

    std::string FileName() const
    {
        // Under the source tree, so a recording run rewrites the checked-in files.
        return std::string(COREDATA_SOURCE_DIR) + "/tests/Control/liquid/LiquidRecordedRun/" + kind.name + ".txt";
    }

    const Kind kind;
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback;
    // Held: a local item lives while someone holds it.
    std::shared_ptr<CoreData::LocalDatum<double>> localDisplacement;
    // The recording handles, held (a local item lives while someone holds it).
    std::vector<std::function<void()>> releases;
    std::shared_ptr<IDataLogger> logger;
    std::function<void()> outputsOff;
    // Fractional counts the simulated pump has turned since the start.
    double pumped = 0.0;
    // Added to the whole pumped counts to give the counter; it carries the starting value,
    // restarts and jumps.
    int counterOffset = 0;
    // Speed counts per step: 10 is 36 km/h, 20 is 72, 5 is 18, and 0 is no speed.
    int speedCounts = 10;
    // The port and valve writes since the last snapshot.
    std::ostringstream writes;
    // The whole run's text, compared with the file at the end.
    std::ostringstream out;
};

TEST_P(LiquidRecordedRun, OutputsAndRecordsAreThoseOfTheRecordedRun)
{
    RunScript();
    const std::string run = out.str();
    // Recording writes the file and skips the test, so a recording run never reports a comparison
    // as passed.
    if (std::getenv("COREDATA_RECORD_LIQUID_RUNS") != nullptr) {
        std::ofstream(FileName()) << run;
        GTEST_SKIP() << "recorded " << FileName();
    }
    std::ifstream file(FileName());
    ASSERT_TRUE(file.is_open()) << "no recorded run " << FileName();
    std::istringstream now(run);
    std::string expected;
    std::string actual;
    std::string phase;
    // Reads both texts in step until both end. ASSERT_EQ stops at the first differing line and
    // names the last phase header of the run above it.
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(file, expected));
        const bool got = static_cast<bool>(std::getline(now, actual));
        if (!more && !got)
            break;
        // A starts-with test: rfind at position 0 matches only a prefix.
        if (got && actual.rfind("==", 0) == 0)
            phase = actual;
        ASSERT_EQ(expected, actual) << "line " << line << " of " << FileName() << ", in " << phase;
    }
}

// Each row of Kinds becomes one test, named by the row's name, which also names its recorded file.
INSTANTIATE_TEST_SUITE_P(EachLiquid, LiquidRecordedRun, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace liquid_run
