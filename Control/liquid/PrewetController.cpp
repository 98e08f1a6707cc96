/*
 * Wets granular material at a set litres per tonne, or runs the spray bar at litres per km, for
 * the main prewet (index 0) or the tow plow (any other index). The constructor picks the name
 * table and reads the settings and cached rates. It begins the shared LiquidFlow with the present
 * control state and mode, connects handlers, zeroes the published values, takes the speed
 * counter's reference and starts the first booking interval. The step methods here drive the
 * percentage per control state, and Measure turns each feedback delta into RPM and an averaged
 * actual rate, which OnSecondTimer publishes. Totals go to block 0, 1 (direct on) or 2 (spray bar
 * active).
 */
#include "Control/liquid/PrewetController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"
#include "Control/model/SampleOutput.h"

#include <functional>
#include <iomanip>
#include <utility>

using namespace ControllerItems;

// The items of one instance; null where the instance has an unnamed holder.
struct PrewetController::ItemNames {
    FlowNames flow;
    const char* sprayBarActual;
    const char* driveType;
    const char* augerMode;
    const char* augerOn;
    const char* directOn;
    const char* prewetSwitchOn;
    const char* augerReverse;
    const char* crossAugerRight;
    const char* divertState;
    LiquidAccounts::TankItems tank;
};

namespace {

// "JumpStartSpeedoCnts", the set percent and rate, the manual items and the loop mode are named
// the same in both tables, so both instances read the same speed counter and targets.
const PrewetController::ItemNames MainItems{
    {"PrewetControlState", "PrewetFeedbackCounts", "JumpStartSpeedoCnts", "PrewetSet_percent", "PrewetSet_L_Tonne",
     "Operation_PrewetUnloadPercent", "PrewetDisplacementPercent", "PrewetGenericPercent", "Config_PrewetMaxRPM",
     "PreDebugFlag", "PrewetOutputDC", "PrewetChainIn", "XMLConfig_PrewetEnabled", "PrewetFeedbackChainOut",
     "PrewetDisplayDC", "PrewetOutputActive", "PrewetUnloadState", "PrewetDisplacement_ml_rev",
     "PrewetDisplacementTurns", "PrewetAutoVerifyDisplacement", "PrewetSpeed_Hz", "PrewetSpeed_rpm",
     "PrewetActual_L_Tonne", "Config_PrewetPulsesPerRevolution", "Config_PrewetClosedLoopGain", "PreFBErr",
     "PreExtendedFBErr", "PreRangeErr", "Config_PrewetManualModeEnabled", "PrewetManualActive", "PrewetMode",
     "Config_PrewetLoopMode", "PrewetCurrentPercentage"},
    "SprayBarActual_L_km", "Config_PrewetDriveType", "AugerMode", "AugerOnState", "DirectOn", "PrewetSwitchOn",
    "AugerReverse", "CrossAugerRight", "PrewetDivertState",
    {"Config_PrewetCountdownEnabled", "Config_DualCountdownEnabled", "PrewetLiquidRemaining_L",
     "DualLiquidRemaining_L"}};

// The generic percent, drive type, prewet switch, auger reverse, cross-auger right and divert
// state are null here, so the tow plow gets unnamed holders for them; "PrewetUnloadState" is
// shared with the main table.
const PrewetController::ItemNames TowPlowItems{
    {"TP_PrewetControlState", "TP_PrewetFeedbackCounts", "JumpStartSpeedoCnts", "PrewetSet_percent",
     "PrewetSet_L_Tonne", "Operation_TP_PrewetUnloadPercent", "TP_PrewetDisplacementPercent", nullptr,
     "Config_TP_PrewetMaxRPM", "PreDebugFlag", "TP_PrewetOutputDC", "TP_PrewetChainIn", "XMLConfig_TP_PrewetEnabled",
     "TP_PrewetFeedbackChainOut", "TP_PrewetDisplayDC", "TP_PrewetOutputActive", "PrewetUnloadState",
     "TP_PrewetDisplacement_ml_rev", "TP_PrewetDisplacementTurns", "TP_PrewetAutoVerifyDisplacement",
     "TP_PrewetSpeed_Hz", "TP_PrewetSpeed_rpm", "TP_PrewetActual_L_Tonne", "Config_TP_PrewetPulsesPerRevolution",
     "Config_TP_PrewetClosedLoopGain", "TP_PreFBErr", "TP_PreExtendedFBErr", "TP_PreRangeErr",
     "Config_PrewetManualModeEnabled", "PrewetManualActive", "TP_PrewetMode", "Config_PrewetLoopMode",
     "TP_PrewetCurrentPercentage"},
    "TP_SprayBarActual_L_km", nullptr, "TP_AugerMode", "TP_AugerOnState", "TP_DirectOn", nullptr, nullptr, nullptr,
    nullptr,
    {"Config_TP_PrewetCountdownEnabled", "Config_TP_DualCountdownEnabled", "TP_PrewetLiquidRemaining_L",
     "TP_DualLiquidRemaining_L"}};

constexpr double MillilitresPerFluidOunce = 29.5735;
constexpr double LargeWindowOuncesPerPulse = 30.0;
constexpr int LargeWindow = 10;
constexpr int SmallWindow = 5;
constexpr int SprayBarExtraWindow = 10;

// The prewet books on/off runs as manual time, writes its output-active flag itself, restarts the loop on
// entering spreading and, with the system active again, only while spreading,
// closes the spreading interval before a new mode, books a calibration as manual
// time and logs an error condition when it starts.
constexpr LiquidFlow::Options FlowOptions{LiquidFlow::OnOffTime::Manual,
                                          LiquidFlow::OutputActive::Controller,
                                          LiquidFlow::EnterSpreading::RestartsLoop,
                                          LiquidFlow::ResumeLoop::OnlySpreading,
                                          LiquidFlow::NewMode::ClosesInterval,
                                          LiquidFlow::CalibrationTime::Manual,
                                          "Invalid control state in PrewetController",
                                          "Unknown control state in PrewetController"};

} // namespace

PrewetController::PrewetController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                                   TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> timeProvider)
    : LiquidController(index, std::move(errorTimer1), std::move(errorTimer2), FlowOptions, "prewet",
                       std::move(timeProvider), std::move(outputTimer), std::move(secondTimer), DiagnosticsPath, "")
{
    // Index 0 takes the main names; every other index takes the tow plow names.
    const ItemNames& names = index == 0 ? MainItems : TowPlowItems;
    m_SprayBarSetPercent = Get<int>("SprayBarSet_percent");
    m_GranularSetRate = Get<double>("GranularSet_kg_km", SettingRange::Amount);
    m_SprayBarSetRate = Get<double>("SprayBarSet_L_km", SettingRange::Amount);
    m_SprayBarActive = Get<bool>("SprayBarActive");
    m_SprayBarEnabled = Get<bool>("Config_SprayBarEnabled");
    m_OpenLoopDataLogging = Get<bool>("Config_PrewetOpenLoopDataLogging");
    m_SprayBarActualItem = GetCached<double>(names.sprayBarActual);
    m_DriveType = GetEnumeration<PrewetDriveType>(names.driveType);
    // An unnamed drive-type holder has no value from outside, so it is fixed at standard.
    if (names.driveType == nullptr)
        m_DriveType->Write(PrewetDriveType_Standard);
    m_AugerMode = GetEnumeration<ExtendedLoopMode>(names.augerMode);
    m_AugerOn = Get<bool>(names.augerOn);
    m_DirectOn = Get<bool>(names.directOn);
    m_PrewetSwitchOn = Get<bool>(names.prewetSwitchOn);
    m_AugerReverse = Get<bool>(names.augerReverse);
    m_CrossAugerRight = Get<bool>(names.crossAugerRight);
    m_DivertState = Get<bool>(names.divertState);
    m_Flow.accounts.GetTankItems(names.tank);
    MakeFlowItems(names.flow, Local<double>(names.flow.displacement, SettingRange::Amount));
    SizeAverages();

    // The state and mode must be in the flow before State() is read just below.
    m_Flow.Begin(static_cast<int>(m_ControlStateItem->Read()), static_cast<int>(m_Mode->Read()));
    m_SetRate = m_SetRateItem->Read();
    m_GranularRate = m_GranularSetRate->Read();
    m_SprayBarRate = m_SprayBarSetRate->Read();
    SetMaxCountsFromMaxRpm();
    // Already spreading at the start: the loop starts from the target, as on
    // entering spreading.
    if (m_Flow.State() == ControlState_Spreading)
        RestartLoop();

    // Handlers are connected only after the cached rates are read, so their comparisons with
    // m_SetRate, m_GranularRate and m_SprayBarRate see the starting values.
    ConnectHandlers();

    WriteCurrentPercentage(0.0);
    m_OutputActive->Write(false);
    m_SecondStageError->Write(false);
    m_ActualRate = m_MeasuredSprayBarRate = 0.0;

    // The first speed interval counts from here.
    m_Flow.StartCounting(m_SpeedCounts->Read());

    m_DisplayDC->Write(m_Flow.AppliedDuty());
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
    m_SprayBarActualItem->Write(m_MeasuredSprayBarRate);

    // The interval starts before SelectTotalsBlock, which closes it at once when already
    // spreading, booking only the moment since.
    m_Flow.accounts.StartInterval();
    SelectTotalsBlock();

    Update();
    UpdateDivertState();
}

PrewetController::~PrewetController()
{
    // Every handler set in ConnectHandlers captures this; clearing them keeps a later change from
    // calling into a destroyed controller.
    m_AugerMode->changed = nullptr;
    for (const BoolItem& item : {m_AugerOn, m_DirectOn, m_SprayBarActive, m_SprayBarEnabled, m_PrewetSwitchOn,
                                 m_AugerReverse, m_CrossAugerRight})
        item->changed = nullptr;
    for (const DoubleItem& item : {m_GranularSetRate, m_SprayBarSetRate})
        item->changed = nullptr;
    m_SprayBarSetPercent->changed = nullptr;
}

void PrewetController::ConnectHandlers()
{
    using BoolHandler = std::function<void(CoreData::Datum<bool>&, const bool&)>;
    ConnectFlow();
    m_AugerOn->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    // A change of direct on, spray bar active or spray bar enabled picks the totals block again.
    const BoolHandler selectBlock = [this](CoreData::Datum<bool>&, const bool&) { SelectTotalsBlock(); };
    for (const BoolItem& item : {m_DirectOn, m_SprayBarActive, m_SprayBarEnabled})
        item->changed = selectBlock;
    m_GranularSetRate->changed = [this](CoreData::Datum<double>&, const double& rate) { OnGranularRateChanged(rate); };
    m_SprayBarSetRate->changed = [this](CoreData::Datum<double>&, const double& rate) { OnSprayBarRateChanged(rate); };
    m_SprayBarSetPercent->changed = [this](CoreData::Datum<int>&, const int&) { Update(); };
    m_AugerMode->changed = [this](ExtendedLoopMode) { EvaluateMode(); };
    const BoolHandler divert = [this](CoreData::Datum<bool>&, const bool&) { UpdateDivertState(); };
    for (const BoolItem& item : {m_PrewetSwitchOn, m_AugerReverse, m_CrossAugerRight})
        item->changed = divert;
}

void PrewetController::SizeAverages()
{
    // Coarse pulses take the shorter window. With 1000 ml a revolution and 1 pulse a revolution,
    // 33.8 oz a pulse is not below 30, giving window 5. At 100 pulses a revolution, 0.34 oz gives
    // window 10. A zero pulse count gives infinity or NaN, which also fails the test and takes
    // window 5.
    const double ouncesPerPulse = m_DisplacementItem->Read() / MillilitresPerFluidOunce / PulsesPerRevolution();
    m_WindowSize = ouncesPerPulse < LargeWindowOuncesPerPulse ? LargeWindow : SmallWindow;
    m_PrewetRateAverage.SetCapacity(m_WindowSize);
    // The spray bar averages over 10 samples more: 20 or 15.
    m_SprayBarRateAverage.SetCapacity(m_WindowSize + SprayBarExtraWindow);
    m_FrequencyAverage.SetCapacity(m_WindowSize);
    m_RestartAverages = false;
}

// --- Mode and target ---------------------------------------------------------------

void PrewetController::EvaluateMode()
{
    // First match wins: loop mode on/off, loop mode manual, auger manual without spray bar, the
    // manual switch (enabled and active), loop mode open, auger open without spray bar, else
    // closed. Loop mode closed with the auger in manual gives manual, but with the spray bar on it
    // gives closed unless the manual switch is active.
    const ExtendedLoopMode loopMode = m_LoopMode->Read();
    const ExtendedLoopMode augerMode = m_AugerMode->Read();
    const bool sprayBar = m_SprayBarActive->Read();
    ExtendedLoopMode mode = ExtendedLoopMode_Closed;
    if (loopMode == ExtendedLoopMode_OnOff)
        mode = ExtendedLoopMode_OnOff;
    else if (loopMode == ExtendedLoopMode_Manual)
        mode = ExtendedLoopMode_Manual;
    else if (augerMode == ExtendedLoopMode_Manual && !sprayBar)
        mode = ExtendedLoopMode_Manual;
    else if (m_ManualEnabled->Read() && m_ManualActive->Read())
        mode = ExtendedLoopMode_Manual;
    else if (loopMode == ExtendedLoopMode_Open)
        mode = ExtendedLoopMode_Open;
    else if (augerMode == ExtendedLoopMode_Open && !sprayBar)
        mode = ExtendedLoopMode_Open;

    if (mode != m_Mode->Read())
        m_Mode->Write(mode);
}

double PrewetController::ComputeTargetFeedback(unsigned short speedCounts, double setRate)
{
    const double displacement = Displacement();
    const double pulsesPerKm = PulsesPerKm();
    // The negated comparisons also catch NaN; a zero displacement or zero pulses per km gives a
    // target of 0 rather than a division by zero.
    if (!(displacement > 0.0) || !(pulsesPerKm > 0.0))
        return 0.0;
    const double pulses = PulsesPerRevolution();
    if (m_SprayBarActive->Read())
        return FiniteOrZero(speedCounts * m_SprayBarRate * pulses * 1000.0 / (displacement * pulsesPerKm));
    // L/tonne equals ml/kg, so set rate times kg/km is ml/km with no factor 1000. Take 10 L/t, 200
    // kg/km, 10 pulses/rev, 500 ml/rev, 1000 pulses/km and 50 counts: 10·200·50·10/(500·1000) = 2
    // counts.
    return FiniteOrZero(setRate * m_GranularRate * speedCounts * pulses / (displacement * pulsesPerKm));
}

// --- The control step ----------------------------------------------------------------

void PrewetController::TakeNewest()
{
    m_Flow.Take(m_FeedbackCounts->Read(), m_SpeedCounts->Read());
}

void PrewetController::AfterStep(const Sample& speed, const Sample& feedback)
{
    WriteDiagnostics(Measure(speed, feedback));
}

void PrewetController::StepGenericPercent()
{
    StepPercent(m_GenericPercent->Read());
    m_OutputActive->Write(CurrentPercentage() != 0.0);
}

void PrewetController::DriveValves(int duty)
{
    // The prewet has no valves of its own; only the output-active flag follows the duty.
    m_OutputActive->Write(duty != 0);
}

void PrewetController::StepSpreading(const Sample& speed, const Sample& feedback)
{
    const bool sprayBar = m_SprayBarActive->Read();
    if (!m_AugerOn->Read() && !sprayBar) {
        // Nothing to wet while the auger stands: the pump stops, and the loop starts
        // from the target when the auger runs again. What the pump still turns out as
        // it runs down after the closed loop is material delivered.
        if (m_Flow.Mode() == ExtendedLoopMode_Closed)
            m_Flow.accounts.BookLitres(m_Flow.LitresFromCounts(static_cast<unsigned short>(feedback.value)));
        StandBy();
        RestartLoop();
        m_Flow.ApplyOutput();
        m_OutputActive->Write(false);
        return;
    }
    if (sprayBar)
        m_Flow.accounts.CurrentBlock().distance += DivideOrZero(static_cast<unsigned short>(speed.value), PulsesPerKm());

    // When this holds, the step writes no percentage and drives nothing; only the active flag
    // below is refreshed from the percentage in force.
    const bool followsManualAuger = m_AugerMode->Read() == ExtendedLoopMode_Manual &&
                                    (m_Flow.Mode() == ExtendedLoopMode_Closed || m_Flow.Mode() == ExtendedLoopMode_Open) &&
                                    !sprayBar;
    if (!followsManualAuger) {
        const double rate = sprayBar ? m_SprayBarRate : m_SetRate;
        switch (m_Flow.Mode()) {
        case ExtendedLoopMode_Closed:
            // `always` is true, so the output is driven every closed-loop step, not only when the
            // loop wrote a new percentage.
            m_Flow.SpreadClosed(speed, feedback, rate, true);
            break;
        case ExtendedLoopMode_Open:
            ResetErrors();
            WriteCurrentPercentage(OpenLoopPercent(speed, rate));
            m_Flow.ApplyOutput();
            m_Flow.accounts.BookTime(UsageTotals::OpenLoop);
            if (m_OpenLoopDataLogging->Read() && !m_SecondStageError->Read()) {
                const double kilometres = DivideOrZero(static_cast<unsigned short>(speed.value), PulsesPerKm());
                // The prewet estimate, also while the spray bar runs.
                m_Flow.accounts.BookLitres(
                    Displacement() > 0.0 ? kilometres * m_SetRate * (m_GranularRate / 1000.0) : 0.0);
            }
            break;
        case ExtendedLoopMode_Manual:
            ResetErrors();
            WriteCurrentPercentage(sprayBar ? m_SprayBarSetPercent->Read() : m_SetPercent->Read());
            m_Flow.ApplyOutput();
            m_Flow.accounts.BookTime(UsageTotals::Manual);
            break;
        case ExtendedLoopMode_OnOff:
            // The output follows at the next tick of the output timer.
            WriteCurrentPercentage(100.0);
            break;
        default:
            // The pump stops, and the message is logged through the flow's lasting error.
            m_Flow.SetOutput(0);
            m_Flow.ReportError("Unknown mode in PrewetController");
            break;
        }
    }
    m_OutputActive->Write(CurrentPercentage() != 0.0);
}

void PrewetController::StepUnload()
{
    const int unloadPercent = m_UnloadPercent->Read();
    // At the speed limit the state goes to off, but this step's unload time is still booked and
    // the flag still follows the unload percentage.
    if (FunctionSpeedLimit()) {
        m_ControlStateItem->Write(ControlState_Off);
    } else if (CurrentPercentage() != static_cast<double>(unloadPercent)) {
        WriteCurrentPercentage(unloadPercent);
        m_Flow.ApplyOutput();
        // The tank's books are emptied only when the unload percentage is newly written, not at
        // every unload step.
        m_Flow.accounts.EmptyTank();
    } else if (m_Flow.JustEntered()) {
        m_Flow.ApplyOutput();
    }
    m_Flow.accounts.BookUnloadTime();
    m_OutputActive->Write(unloadPercent != 0);
}

void PrewetController::StepCalibration(unsigned short feedbackDelta)
{
    // Turns are counted before the speed check, so the counts of the step that ends the
    // calibration are included.
    m_Flow.AddTurns(feedbackDelta);
    if (FunctionSpeedLimit()) {
        m_ControlStateItem->Write(ControlState_Off);
        m_OutputActive->Write(false);
    } else {
        StepPercent(m_DisplacementPercent->Read());
    }
    m_OutputActive->Write(m_DisplacementPercent->Read() != 0);
}

void PrewetController::StepPercent(int percent)
{
    // The percentage is written and driven only when it differs, so an unchanged one costs no
    // output write.
    if (CurrentPercentage() != static_cast<double>(percent)) {
        WriteCurrentPercentage(percent);
        m_Flow.ApplyOutput();
    } else if (m_Flow.JustEntered()) {
        // From a fixed duty the output does not show the percentage yet.
        m_Flow.ApplyOutput();
    }
}

double PrewetController::Measure(const Sample& speed, const Sample& feedback)
{
    const double instantaneousRpm = m_Flow.MeasureRpm(feedback);
    const double averageRpm = m_Flow.AverageRpm();
    // A zero speed stamp (no interval) or an average RPM of 0 leaves the previous rates standing.
    if (!CounterDelta::IsZero(speed.stamp) && averageRpm != 0.0) {
        const auto speedDelta = static_cast<unsigned short>(speed.value);
        m_AverageSpeed = SmoothRate(SpeedFromCounts(speedDelta, speed.stamp));
        // Without the spray bar the prewet rate is measured; with it, the spray-bar rate is
        // measured and the prewet rate reads 0.
        if (!m_SprayBarActive->Read()) {
            m_ActualRate = ActualRate(averageRpm, m_GranularRate, m_AverageSpeed, m_RestartAverages);
        } else {
            m_MeasuredSprayBarRate =
                SprayBarActualRate(averageRpm, m_AverageSpeed, m_SprayBarRate, speedDelta, m_RestartAverages);
            m_ActualRate = 0.0;
        }
    }
    // The instantaneous RPM, -1 where none is known, feeds the diagnostics row.
    return instantaneousRpm;
}

// Over the averaged speed, as the auger measures: a rate taken sample by sample over
// a speed sample's few counts reads high at low pulse counts (1 or 2 a sample at 1000
// pulses per km give 5 % too much on average).
double PrewetController::ActualRate(double rpm, double granularRate, double speed, bool restart)
{
    // A restart request (a new set rate), zero speed or zero RPM empties the average and clears
    // the request; the step reads 0.
    if (restart || speed == 0.0 || rpm == 0.0) {
        m_RestartAverages = false;
        m_PrewetRateAverage.Reset();
        return 0.0;
    }
    const double displacement = Displacement();
    // An RPM of -1 means no measurement this step; the average is left as it is.
    if (rpm == -1.0 || granularRate == 0.0 || !(displacement > 0.0) || !(PulsesPerKm() > 0.0))
        return 0.0;
    // ml a minute over kg a minute: litres a tonne.
    const double value = DivideOrZero(displacement * rpm * 60.0, speed * granularRate);
    m_PrewetRateAverage.Add(value);
    return m_PrewetRateAverage.Average();
}

double PrewetController::SprayBarActualRate(double rpm, double speed, double sprayBarRate, int speedCounts,
                                            bool restart)
{
    // Here the zero test is on the speed counts of the step, not on the averaged speed.
    if (restart || speedCounts == 0 || rpm == 0.0) {
        m_RestartAverages = false;
        m_SprayBarRateAverage.Reset();
        return 0.0;
    }
    const double displacement = Displacement();
    if (rpm == -1.0 || sprayBarRate == 0.0 || !(displacement > 0.0) || !(PulsesPerKm() > 0.0))
        return 0.0;
    // The same numbers, 500 ml/rev at 20 rpm and speed 30, give 600000 / 30000 = 20 L/km.
    m_SprayBarRateAverage.Add(DivideOrZero(rpm * displacement * 60.0, speed * 1000.0));
    return m_SprayBarRateAverage.Average();
}

// --- Handlers ----------------------------------------------------------------------

void PrewetController::OnSetRateChanged(double rate)
{
    // Only a rise restarts the loop from the target; after a fall it goes on from its level.
    if (rate > m_SetRate)
        RestartLoop();
    m_SetRate = rate;
    // Only a new set rate makes the next measurement restart the averages; the granular and
    // spray-bar rates do not.
    m_RestartAverages = true;
    Update();
}

void PrewetController::OnGranularRateChanged(double rate)
{
    if (rate > m_GranularRate)
        RestartLoop();
    m_GranularRate = rate;
    Update();
}

void PrewetController::OnSprayBarRateChanged(double rate)
{
    // A spray-bar rate restarts the loop only when it rises and is not zero.
    if (rate > m_SprayBarRate && rate != 0.0)
        RestartLoop();
    m_SprayBarRate = rate;
    Update();
}

void PrewetController::OnSecondTimer()
{
    m_ActualRateItem->Write(m_ActualRate);
    m_SprayBarActualItem->Write(m_MeasuredSprayBarRate);
    // The frequency is averaged over the window here, while the RPM published is the flow's own
    // average.
    m_FrequencyAverage.Add(m_Flow.Frequency());
    m_SpeedHz->Write(m_FrequencyAverage.Average());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_Flow.PublishDuty();
    m_Flow.accounts.CountDown("Regulard liquid countdown prewet");
}

void PrewetController::WriteDiagnostics(double instantaneousRpm)
{
    // Nothing is formatted unless the diagnostics stream is open.
    if (!m_Diagnostics.IsOpen())
        return;
    const Sample feedback = m_FeedbackCounts->Read();
    const Sample speed = m_SpeedCounts->Read();
    const auto milliseconds = [](const timespec& t) { return t.tv_nsec / 1000000; };
    const unsigned long feedbackMs =
        static_cast<unsigned long>(feedback.stamp.tv_sec) * 1000ul + static_cast<unsigned long>(milliseconds(feedback.stamp));
    // One row per call: the feedback sample and its stamp in milliseconds, the instantaneous and
    // average RPM, the actual rate, then the speed sample with its stamp's seconds and millisecond
    // part, and the current percentage.
    m_Diagnostics.Stream() << "Prewet: " << feedback << "  " << std::setw(4) << feedbackMs << "  " << std::fixed
                           << std::setprecision(2) << instantaneousRpm << "  " << m_Flow.AverageRpm() << "  "
                           << m_ActualRate << "  " << std::setw(4) << milliseconds(speed.stamp) << "  " << speed
                           << "  " << speed.stamp.tv_sec << "  " << std::setw(4) << milliseconds(speed.stamp) << "  "
                           << CurrentPercentage();
    m_Diagnostics.EndRow("\n");
}

// --- Output ------------------------------------------------------------------------

void PrewetController::OutputsOff()
{
    // The duty, the displayed duty and these four published measurements go to 0 together.
    m_Flow.OutputsOff({m_SpeedHz, m_SpeedRpm, m_ActualRateItem, m_SprayBarActualItem});
}

void PrewetController::UpdateDivertState()
{
    m_DivertState->Write((m_AugerReverse->Read() || m_CrossAugerRight->Read()) && m_PrewetSwitchOn->Read());
}

// --- Totals ------------------------------------------------------------------------

void PrewetController::SelectTotalsBlock()
{
    // The spreading time so far is closed into the old block first, so that it is not booked to
    // the new one.
    if (m_Flow.State() == ControlState_Spreading)
        m_Flow.CloseInterval();
    // Direct on wins over the spray bar: block 1, else 2 while the spray bar is active, else 0.
    m_Flow.accounts.SelectBlock(m_DirectOn->Read() ? 1 : (m_SprayBarActive->Read() ? 2 : 0));
}

void PrewetController::FillRecord(CoreData::DataLoggingSystemState& record)
{
    // The totals are reset after reading, so each record carries the change since the previous
    // one; PeekRecord alone leaves them as they are.
    PeekRecord(record);
    m_Flow.accounts.totals.Reset();
}

void PrewetController::PeekRecord(CoreData::DataLoggingSystemState& record) const
{
    // While the spray bar is active, the record's prewet fields are left as the caller had them,
    // and the spray bar block's distance goes out as the direct feedback quantity.
    if (m_SprayBarActive->Read()) {
        // The spray bar reports as direct liquid.
        const UsageTotals& sprayBar = m_Flow.accounts.Block(2);
        record.delta_direct_unload_time_ts = m_Flow.accounts.totals.unloadTime;
        record.delta_direct_feedback.feedback_quantity = sprayBar.distance;
        sprayBar.FillModes(record.delta_direct_modes);
    } else {
        record.delta_prewet_unload_time_ts = m_Flow.accounts.totals.unloadTime;
        m_Flow.accounts.Block(0).FillModes(record.delta_prewet_modes);
        m_Flow.accounts.Block(1).FillModes(record.delta_prewet_direct_modes);
    }
}
