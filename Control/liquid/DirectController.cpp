/*
 * Builds and runs the direct liquid controller on top of LiquidController. The constructor picks
 * the truck's or the tow plough's item names by index, binds the shared and own items, registers
 * the six boom valves and selects the totals block, all before the handlers are connected. Each
 * control step the flow calls StepSpreading or StepUnload and then AfterStep, which refreshes the
 * smoothed speed and the measured rate; every valve write goes through SetLaneOutputs. A change
 * handler caches the cooked speedo sample, and AfterStep keeps its count so the next spreading
 * step can book the distance in between. Totals go into three blocks, chosen by the granular and
 * prewet switches and copied into the data-logging record.
 */
#include "Control/liquid/DirectController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"

#include <cstdint>
#include <iomanip>
#include <utility>

using namespace ControllerItems;
using CounterDelta::IsZero;
using CounterDelta::MillisecondPart;

// The items of one instance; null where the instance has an unnamed holder.
struct DirectController::ItemNames {
    // The names handed to the shared flow items, from the control state to the current percentage.
    FlowNames flow;
    // The multi-lane switch and the three lane selections.
    LiquidLanes::Names lanes;
    const char* dualBoom;
    const char* hiLoBoomRate;
    const char* hiBoomRate;
    const char* granularOn;
    const char* prewetSwitchOn;
    // Low boom valves; each of the six valve names also names its local cached item.
    const char* leftLow;
    const char* centerLow;
    const char* rightLow;
    const char* leftHigh;
    const char* centerHigh;
    const char* rightHigh;
    // The countdown switches and remaining-litres items of the own tank and of the dual tank.
    LiquidAccounts::TankItems tank;
};

namespace {

// Index 0, the truck's own direct system.
const DirectController::ItemNames MainItems{
    {"DirectControlState", "AntiIceFeedbackCounts", "JumpStartSpeedoCnts", "DirectSet_percent", "DirectSet_L_km",
     "Operation_DirectUnloadPercent", "DirectDisplacementPercent", "DirectGenericPercent", "Config_DirectMaxRPM",
     "DirDebugFlag", "AntiIceOutputDC", "AntiIceChainIn", "XMLConfig_DirectEnabled", "AntiIceFeedbackChainOut",
     "DirectDisplayDC", "DirectOutputActive", "DirectUnloadState", "DirectDisplacement_ml_rev",
     "DirectDisplacementTurns", "DirectAutoVerifyDisplacement", "DirectSpeed_Hz", "DirectSpeed_rpm",
     "DirectActual_L_km", "Config_DirectPulsesPerRevolution", "Config_DirectClosedLoopGain", "DirectFBErr",
     "DirectExtendedFBErr", "DirectRangeErr", "Config_DirectManualEnabled", "DirectManualActive", "DirectMode",
     "Config_DirectLoopMode", "DirectCurrentPercentage"},
    {"XMLConfig_DirectMultiLaneEnabled", "DirectLeftLaneActive", "DirectCenterLaneActive", "DirectRightLaneActive"},
    "XMLConfig_DirectDualBoomEnabled", "Config_Direct_HiLoBoomRate_LPM", "Config_Direct_HiBoomRate_LPM", "GranularOn",
    "PrewetSwitchOn", "AntiIceLeftLow", "AntiIceCenterLow", "AntiIceRightLow", "DirectLeftHigh", "DirectCenterHigh",
    "DirectRightHigh",
    {"Config_DirectCountdownEnabled", "Config_DualCountdownEnabled", "DirectLiquidRemaining_L",
     "DualLiquidRemaining_L"}};

// Index 1; the speedo counts, set rates, unload state, manual switches and loop mode are the same
// items as the truck's.
const DirectController::ItemNames TowPlowItems{
    {"TP_DirectControlState", "TP_DirectFeedbackCounts", "JumpStartSpeedoCnts", "DirectSet_percent", "DirectSet_L_km",
     "Operation_TP_DirectUnloadPercent", "TP_DirectDisplacementPercent", nullptr, "Config_TP_DirectMaxRPM", nullptr,
     "TP_DirectOutputDC", "TP_DirectChainIn", "TP_DirectOn", "TP_DirectFeedbackChainOut", "TP_DirectDisplayDC",
     "TP_DirectOutputActive", "DirectUnloadState", "TP_DirectDisplacement_ml_rev", "TP_DirectDisplacementTurns",
     "TP_DirectAutoVerifyDisplacement", "TP_DirectSpeed_Hz", "TP_DirectSpeed_rpm", "TP_DirectActual_L_km",
     "Config_TP_DirectPulsesPerRevolution", "Config_TP_DirectClosedLoopGain", "TP_DirectFBErr",
     "TP_DirectExtendedFBErr", "TP_DirectRangeErr", "Config_DirectManualEnabled", "DirectManualActive",
     "TP_DirectMode", "Config_DirectLoopMode", "TP_DirectCurrentPercentage"},
    {"XMLConfig_TP_DirectMultiLaneEnabled", "TP_DirectLeftLaneActive",
     "TP_DirectCenterLaneActive", "TP_DirectRightLaneActive"},
    "XMLConfig_TP_DirectDualBoomEnabled", "Config_TP_Direct_HiLoBoomRate_LPM", "Config_TP_Direct_HiBoomRate_LPM",
    "TP_GranularOn", "TP_PrewetSwitchOn", "TP_DirectLeftLow", "TP_DirectCenterLow", "TP_DirectRightLow",
    "TP_DirectLeftHigh", "TP_DirectCenterHigh", "TP_DirectRightHigh",
    {"Config_TP_DirectCountdownEnabled", "Config_TP_DualCountdownEnabled", "TP_DirectLiquidRemaining_L",
     "TP_DualLiquidRemaining_L"}};

const DirectController::ItemNames& NamesOf(int index)
{
    // Any index other than 0 gets the tow plough names.
    return index == 0 ? MainItems : TowPlowItems;
}

// The direct liquid books no on/off time, shows the output active while it drives a duty, restarts the loop
// whenever the system turns active again, books no calibration time and logs an
// error condition when it starts.
constexpr LiquidFlow::Options FlowOptions{LiquidFlow::OnOffTime::NotBooked,
                                          LiquidFlow::OutputActive::Output,
                                          LiquidFlow::EnterSpreading::Continues,
                                          LiquidFlow::ResumeLoop::Always,
                                          LiquidFlow::NewMode::KeepsInterval,
                                          LiquidFlow::CalibrationTime::NotBooked,
                                          "Invalid control state in DirectController",
                                          "Unknown control state in DirectController"};

} // namespace

// The diagnostic header columns and the "/root/DirDiag" path go to the base; the time provider is
// also kept here for the row timestamps.
DirectController::DirectController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                                   TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> timeProvider)
    : LiquidController(index, std::move(errorTimer1), std::move(errorTimer2), FlowOptions, "direct", timeProvider,
                       std::move(outputTimer), std::move(secondTimer), DiagnosticsPath,
                       DiagnosticsHeader("Direct: ", {"Current Time (sec)", "CurrentTime (msec)", "Set Rate",
                                                      "Feedback Counts", "Fdbk Time (sec)", "Fdbk Time (msec)",
                                                      "iRPM", "Avg RPM", "JS Counts", "JS Time (sec)",
                                                      "JS Time (msec)", "Actual Counts", "Actual Spd Time (sec)",
                                                      "Actual Spd Time (msec)", "Duty Cycle %", "Fdbk Size",
                                                      "Spd Q Size"})),
      m_TimeProvider(std::move(timeProvider)),
      m_Lanes(NamesOf(index).lanes)
{
    // The measured rate is averaged over the last 5 samples.
    m_RateSmoother.SetCapacity(RateSmootherCapacity);
    const ItemNames& names = NamesOf(index);
    // The cooked counts, spray bar and open-loop logging items are shared by both instances; the
    // rest come from this instance's names.
    m_CookedCounts = Local<Sample>("CookedSpeedoCnts");
    m_SprayBarActive = Get<bool>("SprayBarActive");
    m_SprayBarEnabled = Get<bool>("Config_SprayBarEnabled");
    m_OpenLoopDataLogging = Get<bool>("Config_DirectOpenLoopDataLogging");
    m_DualBoom = Get<bool>(names.dualBoom);
    m_HiLoBoomRate = Get<double>(names.hiLoBoomRate);
    m_HiBoomRate = Get<double>(names.hiBoomRate);
    m_GranularOn = Get<bool>(names.granularOn);
    m_PrewetSwitchOn = Get<bool>(names.prewetSwitchOn);
    // Each valve is added to the output set under its name and kept here for SetLaneOutputs.
    m_LeftLow = m_Outputs.AddValve(names.leftLow, LocalCached<bool>(names.leftLow));
    m_CenterLow = m_Outputs.AddValve(names.centerLow, LocalCached<bool>(names.centerLow));
    m_RightLow = m_Outputs.AddValve(names.rightLow, LocalCached<bool>(names.rightLow));
    m_LeftHigh = m_Outputs.AddValve(names.leftHigh, LocalCached<bool>(names.leftHigh));
    m_CenterHigh = m_Outputs.AddValve(names.centerHigh, LocalCached<bool>(names.centerHigh));
    m_RightHigh = m_Outputs.AddValve(names.rightHigh, LocalCached<bool>(names.rightHigh));
    m_Flow.accounts.GetTankItems(names.tank);
    // The displacement item is made local with the amount range.
    MakeFlowItems(names.flow, Local<double>(names.flow.displacement, SettingRange::Amount));

    // The sample is read before Start and its count copied after, so the first spreading step
    // measures distance from this count.
    m_CookedSample = m_CookedCounts->Read();
    Start();
    m_PreviousCookedCount = static_cast<std::uint16_t>(m_CookedSample.value);
    // Block 0 without granular, 1 with granular but no prewet, 2 with both, chosen before any
    // handler is connected.
    m_Flow.accounts.SelectBlock(!m_GranularOn->Read() ? 0 : (m_PrewetSwitchOn->Read() ? 2 : 1));
    ConnectHandlers();
    Update();
}

DirectController::~DirectController()
{
    // These handlers capture this, so they are cleared before the controller goes away.
    m_CookedCounts->changed = nullptr;
    for (const BoolItem& item : {m_GranularOn, m_PrewetSwitchOn})
        item->changed = nullptr;
}

void DirectController::ConnectHandlers()
{
    ConnectFlow();
    // Either switch changing moves the totals to another block.
    for (const BoolItem& item : {m_GranularOn, m_PrewetSwitchOn})
        item->changed = [this](CoreData::Datum<bool>&, const bool&) { SelectTotalsBlock(); };
    // A change of lane selection recomputes through Update.
    m_Lanes.OnChange([this] { Update(); });
    // Only caches the sample; the next step uses it.
    m_CookedCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { m_CookedSample = sample; };
}

// --- Arithmetic ---------------------------------------------------------------------

unsigned DirectController::ActiveLaneCount()
{
    // Counts the selected lanes, 0 to 3.
    const LiquidLanes::Open lanes = m_Lanes.Selected();
    return static_cast<unsigned>(lanes.left) + static_cast<unsigned>(lanes.center) + static_cast<unsigned>(lanes.right);
}

double DirectController::ComputeTargetFeedback(unsigned short speedCounts, double setRate)
{
    // Counts over pulses per km give km, times the set rate and lanes litres, times 1000
    // millilitres, over displacement revolutions, times pulses per revolution feedback counts.
    // Example: 100 counts at 4000 per km, 2 L/km, 2 lanes, 50 ml/rev, 10 pulses/rev give 0.025 km,
    // 0.1 L, 100 ml, 2 rev, 20 counts.
    const double displacement = Displacement();
    const double pulsesPerKm = PulsesPerKm();
    // The negated comparisons also reject NaN.
    if (!(displacement > 0.0) || !(pulsesPerKm > 0.0))
        return 0.0;
    return FiniteOrZero(speedCounts * setRate * PulsesPerRevolution() * 1000.0 / (displacement * pulsesPerKm) *
                        ActiveLaneCount());
}

double DirectController::ActualRate(bool reset, double rpm, double speed)
{
    const unsigned lanes = ActiveLaneCount();
    // No lane, no pulses per revolution or no displacement: nothing to measure
    // against, and no stale average either.
    if (reset || speed == 0.0 || rpm == 0.0 || lanes == 0 || PulsesPerRevolution() <= 0 || !(Displacement() > 0.0)) {
        m_RateSmoother.Reset();
        return 0.0;
    }
    // An rpm of -1 returns 0 but keeps the stored average, unlike the cases above.
    if (rpm == -1.0)
        return 0.0;
    // Rpm times ml per revolution times 60, over speed times 1000, shared over the lanes: 100 rpm,
    // 50 ml/rev, speed 30 and 2 lanes give 300000 / 30000 / 2 = 5.
    m_RateSmoother.Add(DivideOrZero(rpm * Displacement() * 60.0, speed * 1000.0) / lanes);
    return m_RateSmoother.Average();
}

int DirectController::SelectBoomStage(double setRate, const timespec& speedInterval)
{
    // A zero speed interval means no new speed, so the stage stays as it was.
    if (IsZero(speedInterval))
        return m_BoomStage;
    // Flow per minute from the set rate and the smoothed speed, compared with the two configured
    // thresholds.
    const double flow = setRate * m_Speed / 60.0;
    const double both = m_HiLoBoomRate->Read();
    const double high = m_HiBoomRate->Read();
    int stage = LowBoom;
    // Hysteresis of BoomHysteresisLpm: with thresholds 20 (high) and 40 (both), both booms stay on
    // down to 32.4, the high boom stays on down to 12.4 once high or both is active, and from the
    // low boom the high boom starts only at 20.
    if (flow >= both)
        stage = BothBooms;
    else if (m_BoomStage == BothBooms && flow >= both - BoomHysteresisLpm)
        stage = BothBooms;
    else if (flow >= high)
        stage = HighBoom;
    else if (m_BoomStage == LowBoom)
        stage = LowBoom;
    else
        stage = flow < high - BoomHysteresisLpm ? LowBoom : HighBoom;
    // Stored so the next call applies the hysteresis from this stage.
    m_BoomStage = stage;
    return stage;
}

// --- The control step ----------------------------------------------------------------

void DirectController::AfterStep(const Sample& speed, const Sample& feedback)
{
    // Measured every step; this instantaneous value goes only to the diagnostics.
    const double instantaneousRpm = m_Flow.MeasureRpm(feedback);
    // A zero speed stamp leaves the speed and the measured rate at their last values.
    if (!IsZero(speed.stamp)) {
        m_Speed = SmoothRate(SpeedFromCounts(static_cast<unsigned short>(speed.value), speed.stamp));
        m_ActualRate = ActualRate(false, m_Flow.AverageRpm(), m_Speed);
    }
    if (m_Debug)
        WriteDiagnostics(instantaneousRpm);
    // Kept after the step so the next StepSpreading books the counts between two steps.
    m_PreviousCookedCount = static_cast<std::uint16_t>(m_CookedSample.value);
}

void DirectController::DriveValves(int duty)
{
    // Any nonzero duty opens the selected lanes on every boom the dual-boom setting allows; zero
    // closes them all.
    SetLaneOutputs(duty, duty != 0 ? BothBooms : LowBoom);
}

void DirectController::StepSpreading(const Sample& speed, const Sample& feedback)
{
    // With no lane the percentage is 0 and the output is still applied, but nothing is booked; the
    // valves stay shut since no lane is selected.
    if (ActiveLaneCount() == 0) {
        WriteCurrentPercentage(0.0);
        m_Flow.ApplyOutput();
        SetLaneOutputs(m_Flow.AppliedDuty(), LowBoom);
        return;
    }
    // Distance in km since the previous step, added to the current block whatever the mode.
    m_Flow.accounts.CurrentBlock().distance +=
        DivideOrZero(CounterDelta::Counts(m_CookedSample.value, m_PreviousCookedCount), PulsesPerKm());
    const int mode = m_Flow.Mode();
    // The flow runs the mode first; the switch below only picks the booms.
    SpreadByMode(mode, speed, feedback, "Unknown mode in Direct Controller");
    switch (mode) {
    case ExtendedLoopMode_Closed:
        SetLaneOutputs(m_Flow.AppliedDuty(), SelectBoomStage(m_SetRate, speed.stamp));
        break;
    case ExtendedLoopMode_Open:
        // Open loop books litres itself, and only with open-loop data logging on, no second-stage
        // error and a positive displacement.
        if (m_OpenLoopDataLogging->Read() && !m_SecondStageError->Read() && Displacement() > 0.0) {
            // Counts times lanes over pulses per km times the set rate give litres: 200 counts, 3
            // lanes, 2 L/km and 4000 pulses per km give 600 * 2 / 4000 = 0.3.
            const std::uint32_t laneCounts = static_cast<std::uint32_t>(static_cast<unsigned short>(speed.value)) *
                                             static_cast<std::uint32_t>(ActiveLaneCount());
            m_Flow.accounts.BookLitres(DivideOrZero(laneCounts * m_SetRate, PulsesPerKm()));
        }
        SetLaneOutputs(m_Flow.AppliedDuty(), SelectBoomStage(m_SetRate, speed.stamp));
        break;
    case ExtendedLoopMode_Manual:
        // Manual always uses both booms, with no flow-based choice.
        SetLaneOutputs(m_Flow.AppliedDuty(), BothBooms);
        break;
    default:
        // Any other mode uses the low boom.
        SetLaneOutputs(m_Flow.AppliedDuty(), LowBoom);
        break;
    }
}

void DirectController::StepUnload()
{
    const int unloadPercent = m_UnloadPercent->Read();
    // Over the function's speed limit the unload ends by turning the state off.
    if (FunctionSpeedLimit()) {
        m_ControlStateItem->Write(ControlState_Off);
    } else if (CurrentPercentage() == static_cast<double>(unloadPercent)) {
        // Once the percentage is already set, the output is reapplied only on the step that
        // entered the state.
        if (m_Flow.JustEntered())
            m_Flow.ApplyOutput();
        // Every lane valve stays closed throughout the unload.
        SetLaneOutputs(0, LowBoom);
    } else {
        // Until the percentage matches, each step sets it, applies the output and empties the
        // tank.
        WriteCurrentPercentage(unloadPercent);
        m_Flow.ApplyOutput();
        m_Flow.accounts.EmptyTank();
        SetLaneOutputs(0, LowBoom);
    }
    // Unload time is booked on every unload step, including the one that turns the state off.
    m_Flow.accounts.BookUnloadTime();
}

// --- Handlers ----------------------------------------------------------------------

void DirectController::OnSecondTimer()
{
    // The tank counts down after the base's once-a-second work.
    LiquidController::OnSecondTimer();
    m_Flow.accounts.CountDown(nullptr);
}

void DirectController::WriteDiagnostics(double instantaneousRpm)
{
    // Rows are written only while the diagnostics file is open.
    if (!m_Diagnostics.IsOpen())
        return;
    // After the common columns come the cooked count, its stamp in seconds and milliseconds, and
    // the current percentage.
    WriteRowHead("Direct: ", m_TimeProvider->Now(), instantaneousRpm)
        << "  " << std::setw(5) << m_CookedSample.value << "  " << m_CookedSample.stamp.tv_sec << "  "
        << std::setw(4) << MillisecondPart(m_CookedSample.stamp) << "  " << CurrentPercentage();
    m_Diagnostics.EndRow("\r\n");
}

// --- Output ------------------------------------------------------------------------

void DirectController::SetLaneOutputs(int on, int stage)
{
    // Lanes open only for a nonzero on while outputs are allowed; otherwise every valve closes.
    const LiquidLanes::Open lanes = on != 0 && OutputsAllowed() ? m_Lanes.Selected() : LiquidLanes::Open{};
    const bool dualBoom = m_DualBoom->Read();
    // Without dual boom the low valves carry every stage and the high valves never open; with it,
    // low opens for LowBoom or BothBooms and high for HighBoom or BothBooms.
    const bool low = stage == LowBoom || stage == BothBooms || !dualBoom;
    const bool high = dualBoom && (stage == HighBoom || stage == BothBooms);
    m_LeftLow->Write(lanes.left && low);
    m_CenterLow->Write(lanes.center && low);
    m_RightLow->Write(lanes.right && low);
    m_LeftHigh->Write(lanes.left && high);
    m_CenterHigh->Write(lanes.center && high);
    m_RightHigh->Write(lanes.right && high);
}

void DirectController::OutputsOff()
{
    // Besides the flow's own outputs, the speed in Hz and rpm and the measured rate are zeroed.
    m_Flow.OutputsOff({m_SpeedHz, m_SpeedRpm, m_ActualRateItem});
    SetLaneOutputs(0, LowBoom);
}

// --- Totals ------------------------------------------------------------------------

void DirectController::SelectTotalsBlock()
{
    // While spreading, the running interval is closed before the block changes.
    if (m_Flow.State() == ControlState_Spreading)
        m_Flow.CloseInterval();
    // 0 without granular, 1 granular alone, 2 granular with prewet.
    m_Flow.accounts.SelectBlock(!m_GranularOn->Read() ? 0 : (m_PrewetSwitchOn->Read() ? 2 : 1));
}

void DirectController::FillRecord(CoreData::DataLoggingSystemState& record)
{
    // A peek followed by a reset, so each record gets the totals since the previous fill.
    PeekRecord(record);
    m_Flow.accounts.totals.Reset();
}

void DirectController::PeekRecord(CoreData::DataLoggingSystemState& record) const
{
    // While the spray bar is active and enabled nothing is written, yet FillRecord still resets
    // the totals.
    if (!(m_SprayBarActive->Read() && m_SprayBarEnabled->Read())) {
        record.delta_direct_unload_time_ts = m_Flow.accounts.totals.unloadTime;
        // Only block 0's distance goes out; blocks 1 and 2 give their mode totals alone.
        record.delta_direct_feedback.feedback_quantity = m_Flow.accounts.Block(0).distance;
        m_Flow.accounts.Block(0).FillModes(record.delta_direct_modes);
        m_Flow.accounts.Block(1).FillModes(record.delta_direct_granular_modes);
        m_Flow.accounts.Block(2).FillModes(record.delta_direct_granular_prewet_modes);
    }
}
