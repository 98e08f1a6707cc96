#include "BoomFixture.h"

#include <cmath>
#include <string>
#include <syslog.h>
#include <vector>

// What the four liquid controllers (prewet, direct, dust control, herbicide) share
// through their one liquid flow, checked for each: the 16-bit counters wrapping,
// settings not yet loaded, the chain forwarding while not enabled, the interval
// booking on leaving spreading and after an unload the speed limit ended.
namespace {

using coredata::test::BoomFixture;
using coredata::test::DustKind;
using coredata::test::HerbicideKind;

enum class Which { Prewet, Direct, Dust, Herbicide };

// One liquid controller's items and figures: a working truck in closed loop,
// `litresPerCount` litres for each feedback count.
struct Liquid {
    const char* name;
    Which which;
    const char* feedback;
    const char* controlState;
    const char* percent;
    const char* loopMode;
    const char* displacement;
    bool displacementLocal; // a local item, not one of the store
    double displacementMl;
    const char* pulsesPerRevolution;
    int pulses;
    const char* enabled;
    const char* chainIn;
    const char* chainOut;
    const char* outputDC;
    const char* setRate;
    double rate;
    const char* actualRate;
    const char* openLoopLogging; // null where open loop books nothing anyway
    const char* unloadPercent;
    CoreData::DataLoggingModeTotals CoreData::DataLoggingSystemState::*modes;
    timespec CoreData::DataLoggingSystemState::*unloadTime;
    const char* prefix;          // of "<prefix>DisplayDC", "<prefix>GenericPercent", ...
    const char* invalidState;    // the message of control states 4 to 9
    const char* unknownMode;     // the message of a mode it does not handle
    bool onOffIsManual;          // on/off runs are manual time (otherwise no time)
    bool calibrationIsManual;    // a calibration is manual time (otherwise no time)
    bool stoppedPumpKeepsRate;   // the measured rate stays at its last value
    const char* blockSwitch;     // the switch that closes the interval for a new block

    double LitresPerCount() const { return displacementMl / 1000.0 / pulses; }
};

const std::vector<Liquid> Liquids = {
    {"Prewet", Which::Prewet, "PrewetFeedbackCounts", "PrewetControlState", "PrewetCurrentPercentage",
     "Config_PrewetLoopMode", "PrewetDisplacement_ml_rev", true, 100.0, "Config_PrewetPulsesPerRevolution", 20,
     "XMLConfig_PrewetEnabled", "PrewetChainIn", "PrewetFeedbackChainOut", "PrewetOutputDC", "PrewetSet_L_Tonne",
     50.0, "PrewetActual_L_Tonne", "Config_PrewetOpenLoopDataLogging", "Operation_PrewetUnloadPercent",
     &CoreData::DataLoggingSystemState::delta_prewet_modes,
     &CoreData::DataLoggingSystemState::delta_prewet_unload_time_ts, "Prewet",
     "Invalid control state in PrewetController", "Unknown mode in PrewetController", true, true, true,
     "DirectOn"},
    {"Direct", Which::Direct, "AntiIceFeedbackCounts", "DirectControlState", "DirectCurrentPercentage",
     "Config_DirectLoopMode", "DirectDisplacement_ml_rev", true, 250.0, "Config_DirectPulsesPerRevolution", 20,
     "XMLConfig_DirectEnabled", "AntiIceChainIn", "AntiIceFeedbackChainOut", "AntiIceOutputDC", "DirectSet_L_km",
     100.0, "DirectActual_L_km", "Config_DirectOpenLoopDataLogging", "Operation_DirectUnloadPercent",
     &CoreData::DataLoggingSystemState::delta_direct_modes,
     &CoreData::DataLoggingSystemState::delta_direct_unload_time_ts, "Direct",
     "Invalid control state in DirectController", "Unknown mode in Direct Controller", false, false, false,
     "GranularOn"},
    {"DustControl", Which::Dust, "DustControlFeedbackCounts", "DustControlControlState",
     "DustControlCurrentPercentage", "Config_DustControlLoopMode", "Config_DustControlDisplacement_0_ml_rev", false,
     1000.0, "Config_DustControlPulsesPerRevolution", 100, "XMLConfig_DustControlEnabled", "DustControlChainIn",
     DustKind.chainOut, "DustControlOutputDC", "DustControlSet_L_m2", 0.5, "DustControlActual_L_m2", nullptr,
     "Operation_DustControlUnloadPercent", DustKind.usage, DustKind.unloadTime, "DustControl",
     "Invalid control state in DustControlController", "Unknown mode in Dust Control Controller", false, false,
     false, nullptr},
    {"Herbicide", Which::Herbicide, "HerbicideFeedbackCounts", "HerbicideControlState", "HerbicideCurrentPercentage",
     "Config_HerbicideLoopMode", "Config_HerbicideDisplacement_0_ml_rev", false, 1000.0,
     "Config_HerbicidePulsesPerRevolution", 100, "XMLConfig_HerbicideEnabled", "HerbicideChainIn",
     HerbicideKind.chainOut, "HerbicideOutputDC", "HerbicideSet_L_ha", 5000.0, "HerbicideActual_L_ha", nullptr,
     "Operation_HerbicideUnloadPercent", HerbicideKind.usage, HerbicideKind.unloadTime, "Herbicide",
     "Invalid control state in HerbicideController", "Unknown mode in Herbicide Controller", false, false,
     false, nullptr},
};

void PrintTo(const Liquid& liquid, std::ostream* out) { *out << liquid.name; }

// The controller of the liquid under test on the working truck: S 1000 pulses
// per km, the spreading system active and the vehicle moving; the prewet's auger
// runs at 200 kg/km, the direct sprays one lane, the booms three sections of 100 cm.
class LiquidFlowTest : public BoomFixture, public ::testing::WithParamInterface<Liquid> {
protected:
    LiquidFlowTest()
        : liquid(GetParam()), feedback(Local<Sample>(liquid.feedback)), localDisplacement(Local<double>(liquid.displacement))
    {
        switch (liquid.which) {
        case Which::Prewet:
            Set<double>("GranularSet_kg_km", 200.0);
            Set<int>("Config_PrewetMaxRPM", 300);
            Set<bool>("AugerOnState", true);
            break;
        case Which::Direct:
            Set<int>("Config_DirectMaxRPM", 600);
            Set<bool>("XMLConfig_DirectMultiLaneEnabled", false);
            break;
        case Which::Dust:
            Configure(DustKind);
            break;
        case Which::Herbicide:
            Configure(HerbicideKind);
            break;
        }
        Set<double>("SpeedoPulsePerDist", 1000.0);
        Set<int>(liquid.pulsesPerRevolution, liquid.pulses);
        Set<bool>(liquid.enabled, true);
        Set<double>(liquid.setRate, liquid.rate);
        Displacement(liquid.displacementMl);
    }

    void Displacement(double ml)
    {
        if (liquid.displacementLocal)
            localDisplacement->Write(ml);
        else
            Set<double>(liquid.displacement, ml);
    }

    // The controller, with a first feedback sample at the counter: the reference
    // of those that count from their first sample, a step of 0 for the others.
    IDataLogger& Make()
    {
        switch (liquid.which) {
        case Which::Prewet:
            MakePrewet();
            break;
        case Which::Direct:
            MakeDirect();
            break;
        case Which::Dust:
            MakeBoom(DustKind);
            break;
        case Which::Herbicide:
            MakeBoom(HerbicideKind);
            break;
        }
        Feedback(0);
        return Logger();
    }

    // The controller made, as a controller or as a data logger.
    template <typename Base>
    Base& Made()
    {
        if (prewet)
            return *prewet;
        if (direct)
            return *direct;
        if (dust)
            return *dust;
        return *herbicide;
    }
    IDataLogger& Logger() { return Made<IDataLogger>(); }
    Controller& Control() { return Made<Controller>(); }

    void Feedback(int counts)
    {
        feedbackCounter += counts;
        feedback->Write(Stamped(feedbackCounter));
    }

    void State(int state) { Set<int>(liquid.controlState, state); }

    std::string Item(const char* suffix) const { return std::string(liquid.prefix) + suffix; }

    std::size_t ErrorLines(const std::string& text) const
    {
        std::size_t n = 0;
        for (const std::string& line : log.Texts(LOG_ERR))
            n += line == text;
        return n;
    }

    // `steps` steps of 100 ms with `feedback` counts and 10 speed counts each.
    void Run(int steps, int feedbackCounts)
    {
        for (int i = 0; i < steps; ++i) {
            clock.Advance(100);
            Feedback(feedbackCounts);
            Speed(10);
        }
    }

    CoreData::DataLoggingSystemState Report()
    {
        CoreData::DataLoggingSystemState record;
        Logger().FillRecord(record);
        return record;
    }

    const Liquid liquid;
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback;
    // Held: a local item lives while someone holds it.
    std::shared_ptr<CoreData::LocalDatum<double>> localDisplacement;
    int feedbackCounter = 0;
};

TEST_P(LiquidFlowTest, CountersWrapAtSixteenBits)
{
    SpeedCounterAt(65535);
    feedbackCounter = 65535;
    feedback->Write(Stamped(feedbackCounter));
    Make();
    State(ControlState_Spreading);
    clock.Advance(1000);
    Feedback(10); // 65535 to 9
    Speed(10);
    const CoreData::DataLoggingSystemState record = Report();
    EXPECT_DOUBLE_EQ(10 * liquid.LitresPerCount(), (record.*liquid.modes).speed_quantity);
}

TEST_P(LiquidFlowTest, SettingsNotYetLoadedGiveNoTargetNoDutyAndNoBooking)
{
    struct Row {
        const char* name;
        double displacement;
        double pulsesPerKm;
    };
    for (const Row& row : std::vector<Row>{{"displacement 0", 0.0, 1000.0},
                                           {"negative displacement", -5.0, 1000.0},
                                           {"pulses per km 0", liquid.displacementMl, 0.0}}) {
        for (const int mode : {ExtendedLoopMode_Open, ExtendedLoopMode_Closed}) {
            SCOPED_TRACE(std::string(row.name) + (mode == ExtendedLoopMode_Open ? ", open loop" : ", closed loop"));
            Displacement(row.displacement);
            Set<double>("SpeedoPulsePerDist", row.pulsesPerKm);
            if (liquid.openLoopLogging != nullptr)
                Set<bool>(liquid.openLoopLogging, true);
            Make();
            Set<int>(liquid.loopMode, mode);
            EXPECT_EQ(0.0, Control().ComputeTargetFeedback(100, liquid.rate));
            State(ControlState_Spreading);
            for (int i = 0; i < 3; ++i) {
                clock.Advance(1000);
                Feedback(40);
                Speed(10);
            }
            if (mode == ExtendedLoopMode_Open) {
                EXPECT_EQ(0.0, Local<double>(liquid.percent)->Read());
            }
            // The pump's counts in closed loop are litres wherever its displacement is known.
            if (mode == ExtendedLoopMode_Open || !(row.displacement > 0.0)) {
                EXPECT_EQ(0.0, (Report().*liquid.modes).speed_quantity);
            }
            EXPECT_EQ(0.0, Read<double>(liquid.actualRate));
            State(ControlState_Off);
        }
    }
}

TEST_P(LiquidFlowTest, NotEnabledPassesTheChainedDutyAndForwardsTheFeedback)
{
    Set<bool>(liquid.enabled, false);
    Make();
    Local<int>(liquid.chainIn)->Write(37);
    EXPECT_EQ(37, Local<int>(liquid.outputDC)->Read());
    State(ControlState_Spreading);
    clock.Advance(500);
    EXPECT_EQ(37, Local<int>(liquid.outputDC)->Read());
    Feedback(25);
    EXPECT_EQ(25, Local<Sample>(liquid.chainOut)->Read().value);
    Set<bool>(liquid.enabled, true);
    Feedback(5);
    EXPECT_EQ(25, Local<Sample>(liquid.chainOut)->Read().value);
}

TEST_P(LiquidFlowTest, LeavingSpreadingBooksItsTimeToTheMode)
{
    Make();
    Set<int>(liquid.loopMode, ExtendedLoopMode_Manual);
    State(ControlState_Spreading);
    clock.Advance(3000);
    State(ControlState_Off);
    clock.Advance(5000);
    State(ControlState_Off);
    const CoreData::DataLoggingSystemState record = Report();
    EXPECT_EQ(3, (record.*liquid.modes).manual_time_ts.tv_sec);
}

// An unload that the speed limit ends in the step of the state change leaves off
// as the previous state: the time in off is not booked as unload time by the next
// unload.
TEST_P(LiquidFlowTest, AnUnloadEndedByTheSpeedLimitBooksOnlyItsOwnTime)
{
    Set<int>(liquid.unloadPercent, 70);
    Make();
    // Asked for at the speed limit, the unload ends in its first step.
    Set<bool>("FunctionSpeedLimit", true);
    State(ControlState_Unload);
    EXPECT_EQ(ControlState_Off, Read<int>(liquid.controlState));
    Set<bool>("FunctionSpeedLimit", false);
    clock.Advance(60000);
    Speed(10);
    State(ControlState_Unload);
    clock.Advance(3000);
    State(ControlState_Off);
    EXPECT_EQ(3, (Report().*liquid.unloadTime).tv_sec);
}

// The fixed states drive 1 and 100 % and leave the loop's duty as it was; the
// display shows what the output drives, not that duty.
TEST_P(LiquidFlowTest, TheDisplayShowsTheDutyOnTheOutput)
{
    Set<int>(Item("GenericPercent"), 40);
    Make();
    struct Row {
        int state;
        int duty;
    };
    for (const Row& row : {Row{ControlState_GenericPercent, 40}, Row{ControlState_FixedLow, 1},
                           Row{ControlState_FixedHigh, 100}, Row{ControlState_GenericPercent, 40},
                           Row{ControlState_Off, 0}}) {
        SCOPED_TRACE(row.state);
        State(row.state);
        clock.Advance(LiquidFlow::SecondIntervalMs);
        EXPECT_EQ(row.duty, Local<int>(liquid.outputDC)->Read());
        EXPECT_EQ(row.duty, Read<int>(Item("DisplayDC")));
    }
}

// An invalid control state is logged when it starts and again once a minute while
// it lasts, not at each of its 20 steps a second.
TEST_P(LiquidFlowTest, AnErrorConditionIsLoggedWhenItStarts)
{
    Make();
    const std::string message = liquid.invalidState;
    State(7);
    Run(100, 0); // 10 s, 200 steps
    EXPECT_EQ(1u, ErrorLines(message));
    EXPECT_EQ(0, Local<int>(liquid.outputDC)->Read());
    clock.Advance(50000);
    Run(1, 0);
    EXPECT_EQ(2u, ErrorLines(message)); // a minute on
    Run(100, 0);
    EXPECT_EQ(2u, ErrorLines(message));
    // Ended and started again.
    State(ControlState_Off);
    State(8);
    Run(10, 0);
    EXPECT_EQ(3u, ErrorLines(message));
}

// On/off is no mode of the rate controllers: its run books nothing, and the first
// closed-loop step after it books only its own interval. The prewet books on/off
// runs as manual time.
TEST_P(LiquidFlowTest, AnOnOffRunIsNotBookedAsClosedLoopTime)
{
    Make();
    Set<int>(liquid.loopMode, ExtendedLoopMode_OnOff);
    State(ControlState_Spreading);
    Run(100, 0); // 10 s
    if (!liquid.onOffIsManual) {
        EXPECT_EQ(1u, ErrorLines(liquid.unknownMode));
    }
    Set<int>(liquid.loopMode, ExtendedLoopMode_Closed);
    Run(5, 10); // 0.5 s
    State(ControlState_Off);
    const CoreData::DataLoggingModeTotals modes = Report().*liquid.modes;
    EXPECT_NEAR(0.5, TimespecToMilliseconds(modes.closed_loop_time_ts) / 1000.0, 0.11);
    EXPECT_EQ(liquid.onOffIsManual ? 10 : 0, modes.manual_time_ts.tv_sec);
}

// The prewet books a displacement calibration as manual time, from its start to
// its end; the others book none.
TEST_P(LiquidFlowTest, ACalibrationIsBookedAsItsControllerDoes)
{
    Set<int>(Item("DisplacementPercent"), 50);
    Make();
    State(ControlState_Calibration);
    Run(50, 20); // 5 s
    State(ControlState_Off);
    const CoreData::DataLoggingModeTotals modes = Report().*liquid.modes;
    EXPECT_DOUBLE_EQ(liquid.calibrationIsManual ? 5000.0 : 0.0, TimespecToMilliseconds(modes.manual_time_ts));
    EXPECT_DOUBLE_EQ(0.0, TimespecToMilliseconds(modes.closed_loop_time_ts));
}

// While the system is not active nothing is spreading: a new mode or a new totals
// block after a stretch without steps books none of it.
TEST_P(LiquidFlowTest, NoSpreadingTimeIsBookedWhileTheSystemIsNotActive)
{
    Make();
    Set<int>(liquid.loopMode, ExtendedLoopMode_Manual);
    State(ControlState_Spreading);
    Run(10, 10); // 1 s of manual time
    Set<bool>("SystemActive", false);
    clock.Advance(80);
    if (liquid.blockSwitch != nullptr) {
        Set<bool>(liquid.blockSwitch, true);
        Set<bool>(liquid.blockSwitch, false);
    }
    clock.Advance(80);
    Set<int>(liquid.loopMode, ExtendedLoopMode_Open);
    const CoreData::DataLoggingModeTotals modes = Report().*liquid.modes;
    EXPECT_DOUBLE_EQ(1000.0, TimespecToMilliseconds(modes.manual_time_ts));
    EXPECT_DOUBLE_EQ(0.0, TimespecToMilliseconds(modes.open_loop_time_ts));
}

// A pump that stops while the truck drives on measures a rate of 0; the prewet
// keeps its last measured rate while its average RPM is 0.
TEST_P(LiquidFlowTest, AStoppedPumpMeasuresNoRate)
{
    Make();
    Set<int>(liquid.loopMode, ExtendedLoopMode_Manual);
    Set<int>(Item("Set_percent"), 50);
    State(ControlState_Spreading);
    Run(30, 5); // within every pump's maximum RPM
    const double running = Read<double>(liquid.actualRate);
    EXPECT_GT(running, 0.0);
    Run(30, 0);
    if (liquid.stoppedPumpKeepsRate) {
        EXPECT_GT(Read<double>(liquid.actualRate), 0.0);
    } else {
        EXPECT_EQ(0.0, Read<double>(liquid.actualRate));
    }
}

INSTANTIATE_TEST_SUITE_P(Liquids, LiquidFlowTest, ::testing::ValuesIn(Liquids),
                         [](const ::testing::TestParamInfo<Liquid>& info) { return std::string(info.param.name); });

} // namespace
