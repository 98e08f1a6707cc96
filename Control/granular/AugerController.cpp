/*
 * Drives one granular auger, the truck's or the tow plough's, chosen by the index given to the
 * constructor. Speed and feedback counter samples arrive through item handlers, and each one runs
 * Update. Update takes the counts since the previous samples and steps the current control state:
 * spreading in closed, open or manual loop, fixed duties, unload, calibration or a generic
 * percentage. It then measures rpm and the actual rate and moves the baseline on. Every duty goes
 * through SetOutputs, and material, distance and time are booked into one of four totals blocks
 * that FillRecord drains. Three timers rewrite the outputs, publish display values and hold the
 * auger after a direction change.
 */
#include "Control/granular/AugerController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"

#include <iomanip>
#include <utility>

using namespace ControllerItems;

// The items of one instance; a null name is a placeholder holding 0 or false.
struct AugerItemNames {
    const char* lowMaterialSensor;
    const char* lowMaterialWarning;
    const char* unloadDirection;
    const char* forwardMaxRpm;
    const char* reverseMaxRpm;
    const char* debugFlag;
    const char* onState;
    const char* prewetOn;
    const char* directOn;
    const char* reverse;
    const char* reverseValve;
    const char* clearJam;
    const char* controlState;
    const char* displacementPercent;
    const char* genericPercent;
    const char* unloadPercent;
    const char* displacement;
    const char* speedRpm;
    const char* forwardDisplayDuty;
    const char* reverseDisplayDuty;
    const char* actualRate;
    const char* displacementTurns;
    const char* autoVerifyDisplacement;
    const char* feedbackCounts;
    const char* forwardOutput;
    const char* reverseOutput;
    const char* forwardChainIn;
    const char* reverseChainIn;
    const char* granularEnabled;
    const char* reverseEnabled;
    // True only for the main auger. It makes the auxiliary-power condition from two configuration
    // items; otherwise the condition is always false.
    bool auxiliaryPower;
    // True only for the tow plough. It selects the write-cached control-state item in
    // MakeInstanceItems.
    bool cachedControlState;
    const char* feedbackChainOut;
    const char* pulsesPerRevolution;
    const char* closedLoopGain;
    const char* feedbackError;
    const char* secondStageError;
    const char* rangeError;
    const char* mode;
    const char* currentPercentage;
};

namespace {

using Sample = Controller::Sample;

// The auger's own fixed duties on the reverse output.
constexpr int ReverseLow = 4;
// These two values are used as control states in StepByState and KnowsState, driving the reverse
// output at duty 1 and 100.
constexpr int ReverseHigh = 5;
// The second timer's interval: 500 ms while calibrating, 1000 ms in every other state.
// OnControlStateChanged sets it.
constexpr int CalibrationPublishMs = 500;
constexpr int PublishMs = 1000;


// The values are positional, so their order must follow the fields of AugerItemNames exactly, the
// two bools included.
const AugerItemNames MainNames = {
    "LowMaterialSensor",         "LowMaterialWarning",
    "Config_CalibUnloadAuger",   "Config_AugerForwardMaxRPM",
    "Config_AugerReverseMaxRPM", "AugDebugFlag",
    "AugerOnState",              "PrewetSwitchOn",
    "DirectOn",                  "AugerReverse",
    "Config_AugerReverseValve",  "AugerClearJamRequest",
    "AugerControlState",         "AugerDisplacementPercent",
    "AugerGenericPercent",       "Operation_GranularUnloadPercent",
    "AugerDisplacement_kg_rev",  "AugerSpeed_rpm",
    "AugerForwardDisplayDC",     "AugerReverseDisplayDC",
    "GranularActual_kg_km",      "AugerDisplacementTurns",
    "GranularAutoVerifyDisplacement", "AugerFeedbackCounts",
    "AugerForwardOutputDC",      "AugerReverseOutputDC",
    "AugerForwardChainIn",       "AugerReverseChainIn",
    "XMLConfig_GranularEnabled", "XMLConfig_AugerReverseEnabled",
    true,                        false,
    "GranularFeedbackChainOut",
    "Config_AugerPulsesPerRevolution", "Config_AugerClosedLoopGain",
    "AugFBErr",                  "AugDefaultOpen",
    "AugRangeErr",               "AugerMode",
    "AugerCurrentPercentage",
};

// Each null entry leaves the tow plough without that item, so reverse, clear jam, debug logging
// and the reverse output all hold 0 or false for it.
const AugerItemNames TowPlowNames = {
    "TP_LowMaterialSensor",          "TP_LowMaterialWarning",
    nullptr,                         "Config_TP_AugerFwdMaximumRPM",
    nullptr,                         nullptr,
    "TP_AugerOnState",               "TP_PrewetSwitchOn",
    "TP_DirectOn",                   nullptr,
    nullptr,                         nullptr,
    "TP_AugerControlState",          "TP_AugerDisplacementPercent",
    nullptr,                         "Operation_TP_GranularUnloadPercent",
    "TP_AugerDisplacement_kg_rev",   "TP_AugerSpeed_rpm",
    "TP_AugerForwardDisplayDC",      nullptr,
    "TP_GranularActual_kg_km",       "TP_AugerDisplacementTurns",
    "TP_GranularAutoVerifyDisplacement", "TP_AugerFeedbackCounts",
    "TP_AugerForwardOutputDC",       nullptr,
    "TP_AugerChainIn",               nullptr,
    "XMLConfig_TP_GranularEnabled",  nullptr,
    false,                           true,
    "TP_GranularFeedbackChainOut",
    "Config_TP_AugerPulsesPerRevolution", "Config_TP_AugerClosedLoopGain",
    "TP_AugFBErr",                   "TP_AugDefaultOpen",
    "TP_AugRangeErr",                "TP_AugerMode",
    "TP_AugerCurrentPercentage",
};

// Written once as the first row when the debug flag opens the diagnostic log.
const char* const DiagnosticsHeader =
    "Auger,Current Time (sec),CurrentTime (msec),Set Rate,Feedback Counts,Fdbk Time (sec),Fdbk Time (msec),iRPM,"
    "Avg RPM,JS Counts,JS Time (sec),JS Time (msec),Actual Counts,Actual Spd Time (sec),Actual Spd Time (msec),"
    "Duty Cycle %,Spd Q Size\r\n";

} // namespace

AugerController::AugerController(int index, TimerPtr refreshTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                                 TimerPtr errorTimer2, TimerPtr lowMaterialSetTimer, TimerPtr lowMaterialClearTimer,
                                 TimerPtr directionTimer, std::shared_ptr<ITimeProvider> clock)
    : PrimaryFunctionController(index, std::move(errorTimer1), std::move(errorTimer2)),
      m_Diagnostics(DiagnosticsPath),
      m_RefreshTimer(std::move(refreshTimer)),
      m_SecondTimer(std::move(secondTimer)),
      m_DirectionTimer(std::move(directionTimer)),
      m_Clock(std::move(clock)),
      m_Flow(*this, *this, m_Clock)
{
    // The direction timer starts disabled, so Spread does not see a pause at start-up.
    m_DirectionTimer->SetEnabled(false);
    m_Totals.Reset();
    m_ActualRateSmoother.SetCapacity(5);

    MakeCommonItems();
    // Index TowPlowIndex takes the TP_ names; any other index takes the main auger's names.
    const AugerItemNames& names = index == TowPlowIndex ? TowPlowNames : MainNames;
    m_LowMaterial = std::make_shared<LowMaterialStateMachine>(Local<bool>(names.lowMaterialSensor),
                                                              GetCached<bool>(names.lowMaterialWarning),
                                                              std::move(lowMaterialSetTimer),
                                                              std::move(lowMaterialClearTimer));
    // The instance items are made after the common ones. ComputeTargetFeedback, SetOutputs and the
    // handlers depend on both sets.
    MakeInstanceItems(names);

    WriteCurrentPercentage(0.0);
    m_SecondStageError->Write(false);
    m_ActualRate = 0.0;
    m_ForwardDuty = 0;
    m_ReverseDuty = 0;
    m_Totals.Reset();
    m_IntervalStart = Now();
    m_SpeedSample = m_SpeedCounts->Read();
    m_CookedSample = m_CookedCounts->Read();
    // The flow follower starts from the control state and loop mode the items hold now, not from
    // Off.
    m_Flow.Begin(m_ControlState->Read(), m_Mode->Read());
    m_SetRate = m_SetRateItem->Read();
    // The valve kind is a setting: a selector valve must be known from the start,
    // not only once the setting changes.
    m_SelectorValve = m_ReverseValve->Read() == AugerReverseValve_Selector;
    // The maximum counts follow the direction currently requested: the reverse max rpm when
    // reversing, otherwise the forward max rpm.
    UpdateMaxCounts();
    // Already spreading at the start: the loop starts from the target, as on
    // entering spreading, not from nothing.
    if (m_Flow.State() == ControlState_Spreading)
        RestartLoop();

    // The first speed intervals run from now, or from the samples there are.
    m_PreviousSpeedTime = m_PreviousCookedTime = Now();
    // These set the baselines that the first Update's CounterDelta::Since measures from.
    CounterDelta::MoveOn(m_SpeedSample, m_PreviousSpeedCounter, m_PreviousSpeedTime);
    CounterDelta::MoveOn(m_CookedSample, m_PreviousCookedCounter, m_PreviousCookedTime);

    // The initial zero duties, speed and rate are published, and the on-state is cleared, before
    // any handler is connected.
    m_ForwardDisplayDuty->Write(m_ForwardDuty);
    m_ReverseDisplayDuty->Write(m_ReverseDuty);
    m_ForwardOutput->Write(m_ForwardDuty);
    m_ReverseOutput->Write(m_ReverseDuty);
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
    m_OnState->Write(false);

    // The block is chosen first, then handlers and timers are bound. The first Update runs only
    // after that, so its steps are booked and reported normally.
    SelectTotalsBlock();
    ConnectHandlers();
    ConnectTimers();
    Update();
}

AugerController::~AugerController()
{
    // Each timer handler captures this. Clearing the handlers stops a timer that fires later from
    // calling into a destroyed controller.
    m_RefreshTimer->handler = nullptr;
    m_SecondTimer->handler = nullptr;
    m_DirectionTimer->handler = nullptr;
    // The second-stage flag is the base's; its handler calls into this object.
    m_SecondStageError->changed = nullptr;
}

// These items are shared by both instances under the same names. For example, the truck and the
// tow plough both follow GranularSet_kg_km and Skipping.
void AugerController::MakeCommonItems()
{
    m_SpeedCounts = Local<Sample>("JumpStartSpeedoCnts");
    m_CookedCounts = Local<Sample>("CookedSpeedoCnts");
    m_SetPercent = Get<int>("GranularSet_percent");
    m_SetRateItem = Get<double>("GranularSet_kg_km", SettingRange::Amount);
    m_Skipping = GetCached<bool>("Skipping");
    m_UnloadState = DeclareCached<bool>("GranularUnloadState", false);
    m_SprayBarActive = GetCached<bool>("SprayBarActive");
    m_OpenLoopDataLogging = Get<bool>("Config_GranularOpenLoopDataLogging");
}

// Items named by the instance table. A null name gives a placeholder, per the struct's comment.
void AugerController::MakeInstanceItems(const AugerItemNames& n)
{
    m_UnloadDirection = GetEnumeration<AugerDirection>(n.unloadDirection);
    m_ForwardMaxRpm = Get<int>(n.forwardMaxRpm, SettingRange::Positive);
    m_ReverseMaxRpm = Get<int>(n.reverseMaxRpm, SettingRange::Positive);
    m_DebugFlag = Get<bool>(n.debugFlag);
    m_OnState = GetCached<bool>(n.onState);
    m_PrewetOn = Get<bool>(n.prewetOn);
    m_DirectOn = Get<bool>(n.directOn);
    m_Reverse = Get<bool>(n.reverse);
    m_ReverseValve = Get<int>(n.reverseValve);
    m_ClearJam = Get<bool>(n.clearJam);
    // The tow plough's state goes through a write cache, the main auger's does not.
    m_ControlState = n.cachedControlState ? MakeEnumerationFromDatum<ControlState>(GetCached<int>(n.controlState))
                                          : MakeEnumerationByName<ControlState>(n.controlState);
    m_DisplacementPercent = Get<int>(n.displacementPercent);
    m_GenericPercent = Get<int>(n.genericPercent);
    m_UnloadPercent = Get<int>(n.unloadPercent);
    m_Displacement = Local<double>(n.displacement, SettingRange::Amount);
    m_SpeedRpm = DeclareCached<double>(n.speedRpm, 0.0);
    m_ForwardDisplayDuty = DeclareCached<int>(n.forwardDisplayDuty, 0);
    m_ReverseDisplayDuty = DeclareCached<int>(n.reverseDisplayDuty, 0);
    m_ActualRateItem = GetCached<double>(n.actualRate);
    m_DisplacementTurns = GetCached<double>(n.displacementTurns);
    m_AutoVerifyDisplacement = GetCached<double>(n.autoVerifyDisplacement);
    m_FeedbackCounts = Local<Sample>(n.feedbackCounts);
    // Both duty outputs are registered in the output list as they are made. The list is what the
    // shutdown supervisor uses to reach them.
    m_ForwardOutput = m_Outputs.AddDuty(n.forwardOutput, LocalCached<int>(n.forwardOutput));
    m_ReverseOutput = m_Outputs.AddDuty(n.reverseOutput, LocalCached<int>(n.reverseOutput));
    m_ForwardChainIn = Local<int>(n.forwardChainIn);
    m_ReverseChainIn = Local<int>(n.reverseChainIn);
    m_GranularEnabled = Get<bool>(n.granularEnabled);
    m_ReverseEnabled = Get<bool>(n.reverseEnabled);
    // Only the main auger can run on auxiliary power, and only when the power is both configured
    // and active.
    m_AuxiliaryPower = n.auxiliaryPower
                           ? CoreData::MakeAndCondition(CoreData::MakeDatumConditionByName("Config_AuxiliaryPowerEnabled"),
                                                        CoreData::MakeDatumConditionByName("AuxiliaryPowerActive"))
                           : CoreData::MakeFalseCondition();
    m_FeedbackChainOut = Local<Sample>(n.feedbackChainOut);
    // The flow follower watches the feedback counts by name and the enabled flag, and it is given
    // the chained feedback output.
    m_Flow.Follow(n.feedbackCounts, m_GranularEnabled, m_FeedbackChainOut);
    // The base controller's items: pulses per revolution, gain, the three error flags, the
    // manual-mode items, this instance's mode and the configured loop mode.
    SetDatums(Get<int>(n.pulsesPerRevolution, SettingRange::Positive), Get<int>(n.closedLoopGain, SettingRange::Gain),
              Get<bool>(n.feedbackError), Get<bool>(n.secondStageError), Get<bool>(n.rangeError),
              Get<bool>("Config_ManualModeEnabled"), Get<bool>("GranularManualActive"),
              MakeEnumerationByName<ExtendedLoopMode>(n.mode),
              MakeEnumerationByName<ExtendedLoopMode>("Config_AugerLoopMode"), Local<double>(n.currentPercentage),
              n.currentPercentage);
}

void AugerController::ConnectHandlers()
{
    // This handler is shared by the four percentage items and Skipping, so a change to any of them
    // runs a full control step.
    const auto update = [this](auto&, const auto&) { Update(); };
    // Prewet, direct and spray-bar changes reselect the totals block, which closes any open
    // spreading interval first.
    const auto selectBlock = [this](CoreData::Datum<bool>&, const bool&) { SelectTotalsBlock(); };
    // Either max rpm setting recomputes the max counts, using the one that matches the current
    // direction.
    const auto maxCounts = [this](CoreData::Datum<int>&, const int&) { UpdateMaxCounts(); };

    m_ControlState->changed = [this](ControlState state) { OnControlStateChanged(state); };
    m_Reverse->changed = [this](CoreData::Datum<bool>&, const bool&) { OnReverseChanged(); };
    m_ReverseValve->changed = [this](CoreData::Datum<int>&, const int& valve) { OnReverseValveChanged(valve); };
    m_DebugFlag->changed = [this](CoreData::Datum<bool>&, const bool& on) { OnDebugFlagChanged(on); };
    m_ClearJam->changed = [this](CoreData::Datum<bool>&, const bool&) { OnClearJamRequestChanged(); };
    m_PrewetOn->changed = selectBlock;
    m_DirectOn->changed = selectBlock;
    m_SprayBarActive->changed = selectBlock;
    for (const IntItem& item : {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent})
        item->changed = update;
    m_Skipping->changed = update;
    m_SetRateItem->changed = [this](CoreData::Datum<double>&, const double& rate) { OnSetRateChanged(rate); };
    m_DisplacementTurns->changed = [this](CoreData::Datum<double>&, const double& turns) {
        OnDisplacementTurnsChanged(turns);
    };
    m_FeedbackCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { OnFeedbackCounts(sample); };
    m_SpeedCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { OnSpeedCounts(sample); };
    m_CookedCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { OnCookedSpeedCounts(sample); };
    // A change of the second-stage error flag re-evaluates the loop mode, which can force closed
    // loop to open.
    m_SecondStageError->changed = [this](CoreData::Datum<bool>&, const bool&) { EvaluateMode(); };
    // The duties the outputs held when the chain was bound (0 at start-up), as the
    // output chain expects them.
    const int forward = m_ForwardOutput->Read();
    const int reverse = m_ReverseOutput->Read();
    // A change on either chained input reruns SetOutputs. When this function is disabled,
    // SetOutputs copies the chained values onto the outputs.
    const auto chain = [this, forward, reverse](CoreData::Datum<int>&, const int&) { SetOutputs(forward, reverse); };
    m_ForwardChainIn->changed = chain;
    m_ReverseChainIn->changed = chain;
    m_LoopMode->changed = [this](ExtendedLoopMode loopMode) { OnLoopModeChanged(loopMode); };
    m_ForwardMaxRpm->changed = maxCounts;
    m_ReverseMaxRpm->changed = maxCounts;
    m_GranularEnabled->changed = [this](CoreData::Datum<bool>&, const bool& enabled) {
        OnGranularEnabledChanged(enabled);
    };
}

// The handlers are bound here, but each timer's enabling and interval are set elsewhere.
void AugerController::ConnectTimers()
{
    m_RefreshTimer->handler = [this](CoreData::ITimer&) { OnRefreshTimer(); };
    m_SecondTimer->handler = [this](CoreData::ITimer&) { OnSecondTimer(); };
    m_DirectionTimer->handler = [this](CoreData::ITimer&) { OnDirectionTimer(); };
}

// --- Mode and targets ---------------------------------------------------------------

double AugerController::ComputeTargetFeedback(unsigned short speedCounts, double setRate)
{
    // Distance (km) x kg/km / kg per revolution x pulses per revolution. Without a
    // displacement (the material not loaded yet) the target is 0, not full flow.
    const double displacement = m_Displacement->Read();
    // The negated test also returns 0 for a NaN displacement. Example: 1000 speed counts, 200
    // kg/km, 60 pulses/rev, 2 kg/rev and 10000 speed pulses per km give 1000·200·60/(2·10000) =
    // 600 target counts.
    if (!(displacement > 0.0))
        return 0.0;
    return DivideOrZero(speedCounts * setRate * PulsesPerRevolution(),
                        displacement * m_SpeedPulsesPerDistance->Read());
}

void AugerController::UpdateMaxCounts()
{
    // The reverse max rpm applies whenever reverse is requested, even for a tow plough whose
    // reverse item is a placeholder.
    SetMaxCounts(m_Reverse->Read() ? m_ReverseMaxRpm->Read() : m_ForwardMaxRpm->Read());
}

void AugerController::EvaluateMode()
{
    // The mode is written, and a step run, only when the result differs from the current mode, so
    // repeated evaluations do nothing.
    ExtendedLoopMode mode = SelectMode();
    // Feedback lost for good: open loop until the flag is cleared.
    if (mode == ExtendedLoopMode_Closed && m_SecondStageError->Read())
        mode = ExtendedLoopMode_Open;
    if (mode != m_Mode->Read()) {
        m_Mode->Write(mode);
        Update();
    }
}

// Spreading time up to now is closed while the old mode still holds, before SetMode, so it is
// booked under the old mode.
void AugerController::OnModeChanged(ExtendedLoopMode mode)
{
    if (m_Flow.State() == ControlState_Spreading)
        m_Flow.CloseInterval();
    m_Flow.SetMode(mode);
    Update();
}

// --- Item and timer handlers ----------------------------------------------------------

void AugerController::OnSpeedCounts(const Sample& sample)
{
    m_SpeedSample = sample;
    // A speed sample is recorded as a non-feedback arrival before the step runs on it.
    SampleArrived(false);
    Update();
}

void AugerController::OnCookedSpeedCounts(const Sample& sample)
{
    m_CookedSample = sample;
}

// The flow follower keeps the sample. Only when it accepts the sample does this count as a
// feedback arrival and run a step.
void AugerController::OnFeedbackCounts(const Sample& sample)
{
    // A value that did not come from the bus is no sample.
    if (!m_Flow.TakeFeedback(sample))
        return;
    SampleArrived(true);
    Update();
}

// The comparison uses the stored rate, so it must come before the rate is updated. Example: 150 to
// 200 restarts the loop; 200 to 150 does not.
void AugerController::OnSetRateChanged(double rate)
{
    // A rise restarts the loop at the new target; a fall is corrected step by step.
    if (rate > m_SetRate)
        RestartLoop();
    m_SetRate = rate;
    Update();
}

// Unload sets the unload flag and Off clears it. Every other state leaves the flag as it is.
void AugerController::OnControlStateChanged(int state)
{
    if (state == ControlState_Unload)
        m_UnloadState->Write(true);
    else if (state == ControlState_Off)
        m_UnloadState->Write(false);
    // The loop restarts only when the follower reports entering spreading.
    if (m_Flow.EnterState(state) && state == ControlState_Spreading)
        RestartLoop();
    m_SecondTimer->SetInterval(state == ControlState_Calibration ? CalibrationPublishMs : PublishMs);
    Update();
    // Settle runs after the step, so that step still sees the state change.
    m_Flow.Settle();
}

void AugerController::OnSystemActiveChanged(bool active)
{
    // The base class handles the change first. Resume then lets spreading continue from the next
    // step.
    PrimaryFunctionController::OnSystemActiveChanged(active);
    // Spreading resumes as after a change of the control state, from the next step.
    m_Flow.Resume(active);
}

void AugerController::OnGranularEnabledChanged(bool enabled)
{
    m_Flow.EnabledChanged(enabled);
    Update();
}

// Besides the base restart, the actual-rate history is dropped so that old averages do not carry
// over.
void AugerController::RestartLoop()
{
    Controller::RestartLoop();
    m_ActualRateSmoother.Reset();
}

// A direction change takes the other max rpm, and the direction timer is armed so that Spread
// holds the output at 0 until the timer fires. Displays refresh at once instead of waiting for the
// second timer.
void AugerController::OnReverseChanged()
{
    UpdateMaxCounts();
    m_DirectionTimer->SetEnabled(true);
    Update();
    OnSecondTimer();
}

// The selector flag is updated before the reverse handling, so SetOutputs routes duties for the
// new valve kind.
void AugerController::OnReverseValveChanged(int valve)
{
    m_SelectorValve = valve == AugerReverseValve_Selector;
    OnReverseChanged();
}

// A clear-jam request also pauses through the direction timer before Spread turns the auger.
void AugerController::OnClearJamRequestChanged()
{
    m_DirectionTimer->SetEnabled(true);
    Update();
    OnSecondTimer();
}

// The timer fires once: it disables itself, which ends the pause, then steps and refreshes the
// displays.
void AugerController::OnDirectionTimer()
{
    m_DirectionTimer->SetEnabled(false);
    Update();
    OnSecondTimer();
}

// The outputs are rewritten periodically only in Off and Spreading. The other states set their
// duties from the step alone.
void AugerController::OnRefreshTimer()
{
    if (m_Flow.State() == ControlState_Off || m_Flow.State() == ControlState_Spreading)
        WriteOutputs(true);
}

void AugerController::OnSecondTimer()
{
    // During calibration the second timer publishes only the turns and the check amount, not the
    // speed or duties.
    if (m_Flow.State() == ControlState_Calibration) {
        PublishCalibration();
        return;
    }
    // A display duty shows 0 when its function is disabled and there is no auxiliary power, even
    // if the output carries a chained duty.
    const bool auxiliaryPower = AuxiliaryPowerOn();
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
    m_ForwardDisplayDuty->Write(m_GranularEnabled->Read() || auxiliaryPower ? m_ForwardDuty : 0);
    m_ReverseDisplayDuty->Write(m_ReverseEnabled->Read() || auxiliaryPower ? m_ReverseDuty : 0);
}

// The check amount is the displacement times the turns read back from the item. Example: 2 kg/rev
// × 50 turns = 100 kg.
void AugerController::PublishCalibration()
{
    m_DisplacementTurns->Write(m_Turns);
    m_AutoVerifyDisplacement->Write(m_Displacement->Read() * m_DisplacementTurns->Read());
}

// Only a written 0 resets the count. Other values, including the ones PublishCalibration writes,
// leave m_Turns alone.
void AugerController::OnDisplacementTurnsChanged(double turns)
{
    // The operator restarts a calibration by writing 0.
    if (turns == 0.0)
        m_Turns = 0.0;
}

// --- Control step -----------------------------------------------------------------------

void AugerController::Update()
{
    // Each delta runs from the baseline left by the previous step. Counts wrap mod 65536: for
    // example, previous 65530 and new 4 give 10.
    const Sample feedbackDelta = m_Flow.FeedbackDelta();
    const Sample speedDelta = CounterDelta::Since(m_SpeedSample, m_PreviousSpeedCounter, m_PreviousSpeedTime);
    m_Flow.JudgeSpeed(m_SpeedSample, speedDelta);
    const Sample cookedDelta = CounterDelta::Since(m_CookedSample, m_PreviousCookedCounter, m_PreviousCookedTime);

    // The state step runs only while the system is active. Otherwise the follower handles the
    // inactive case, and measuring still happens.
    if (SystemActive())
        StepByState(speedDelta, feedbackDelta, cookedDelta);
    else
        m_Flow.StepInactive(feedbackDelta);

    Measure(speedDelta, feedbackDelta);

    // The baselines move on only after stepping and measuring, so the next delta starts where this
    // one ended.
    m_Flow.Advance();
    CounterDelta::MoveOn(m_SpeedSample, m_PreviousSpeedCounter, m_PreviousSpeedTime);
    CounterDelta::MoveOn(m_CookedSample, m_PreviousCookedCounter, m_PreviousCookedTime);
}

// Every value from ControlState_Off up to ReverseHigh counts as known, plus unload, calibration
// and generic percent.
bool AugerController::KnowsState(int state)
{
    return (state >= ControlState_Off && state <= ReverseHigh) || state == ControlState_Unload ||
           state == ControlState_Calibration || state == ControlState_GenericPercent;
}

void AugerController::StepByState(const Sample& speedDelta, const Sample& feedbackDelta, const Sample& cookedDelta)
{
    // A known state clears the unknown-state report, so a later unknown state is reported again.
    if (KnowsState(m_Flow.State()))
        m_UnknownState.Clear();
    switch (m_Flow.State()) {
    case ControlState_Off:
        // In Off the percentage is zeroed and the outputs are written without starting the
        // low-material watch.
        ResetErrors();
        WriteCurrentPercentage(0.0);
        WriteOutputs(false);
        // Counts arriving on the first Off step after calibration are the run-down from the
        // calibration run and are still added to the turns.
        if (m_Flow.PreviousState() == ControlState_Calibration) {
            m_Turns += RevolutionsFromCounts(static_cast<unsigned>(feedbackDelta.value));
            PublishCalibration();
        }
        m_Flow.BookRunDown(feedbackDelta.value);
        break;
    case ControlState_Spreading:
        // Not given its output (its implement is not in use, or the configuration lends
        // the output to another function): the loop stands, nothing is measured, nothing
        // booked but the run-down of the motor whose output was taken, and the output
        // carries the chained duty.
        if (m_Flow.StandWithoutOutput(feedbackDelta)) {
            // The measured rpm and the actual rate are dropped, so a stale rate is not shown while
            // the loop stands.
            m_Flow.ForgetRpm();
            m_ActualRate = 0.0;
            m_ActualRateSmoother.Reset();
        } else {
            Spread(speedDelta, feedbackDelta, cookedDelta);
        }
        break;
    case ControlState_FixedLow:
        SetOutputs(1, 0);
        break;
    case ControlState_FixedHigh:
        SetOutputs(100, 0);
        break;
    case ReverseLow:
        SetOutputs(0, 1);
        break;
    case ReverseHigh:
        SetOutputs(0, 100);
        break;
    case ControlState_Unload:
        // When the function speed limit applies, unload ends by writing Off. Otherwise the outputs
        // are rewritten only when the unload percentage differs from the one held.
        if (FunctionSpeedLimit()) {
            m_ControlState->Write(ControlState_Off);
        } else if (CurrentPercentage() != m_UnloadPercent->Read()) {
            WriteCurrentPercentage(m_UnloadPercent->Read());
            WriteUnloadOutputs();
        }
        // Unload time is booked on every step in this state, the step that ends it included.
        BookUnloadTime();
        break;
    case ControlState_Calibration:
        // Turns accumulate from every feedback count, even on the step that leaves calibration
        // because of the speed limit.
        m_Turns += RevolutionsFromCounts(static_cast<unsigned>(feedbackDelta.value));
        if (FunctionSpeedLimit()) {
            m_ControlState->Write(ControlState_Off);
        } else if (CurrentPercentage() != m_DisplacementPercent->Read()) {
            WriteCurrentPercentage(m_DisplacementPercent->Read());
            WriteUnloadOutputs();
        }
        break;
    case ControlState_GenericPercent:
        // The generic percentage is applied only when it changes. The outputs are written without
        // starting the low-material watch.
        if (CurrentPercentage() != m_GenericPercent->Read()) {
            WriteCurrentPercentage(m_GenericPercent->Read());
            WriteOutputs(false);
        }
        break;
    default:
        // Unknown states drive both outputs to 0 and are reported through m_UnknownState.
        SetOutputs(0, 0);
        m_UnknownState.Report("Unknown control state in AugerController");
        break;
    }
}

// Distance is booked first. The direction timer being enabled means a direction change or clear
// jam is pausing the auger.
void AugerController::Spread(const Sample& speedDelta, const Sample& feedbackDelta, const Sample& cookedDelta)
{
    BookDistance(cookedDelta);
    const bool pausing = m_DirectionTimer->IsEnabled();
    const bool clearJam = m_ClearJam->Read();
    switch (m_Flow.Mode()) {
    case ExtendedLoopMode_Closed:
        // In closed loop, skipping also holds the output, and clear jam only acts while the
        // vehicle moves. ClosedLoopStep asks for an output write only when it returns true.
        if (!HoldOrClearJam(pausing || m_Skipping->Read(), clearJam && VehicleMoving())) {
            if (ClosedLoopStep(speedDelta, m_SetRate, m_SpeedSample.stamp, feedbackDelta, m_Flow.Feedback().stamp,
                               m_Flow.Verdict()))
                WriteOutputs(true);
            CheckFeedbackError();
            CheckRangeError();
        }
        // Feedback counts are booked as material even while the output is held, so run-down is
        // still counted.
        BookCounts(feedbackDelta.value);
        break;
    case ExtendedLoopMode_Open:
        ResetErrors();
        // In open loop the percentage comes from speed and the set rate, and material is booked
        // from the set rate, not from feedback.
        if (!HoldOrClearJam(pausing || m_Skipping->Read(), clearJam && VehicleMoving())) {
            WriteCurrentPercentage(OpenLoopPercent(speedDelta, m_SetRate));
            WriteOutputs(true);
        }
        BookOpenLoopMaterial(speedDelta);
        break;
    case ExtendedLoopMode_Manual:
        ResetErrors();
        // Manual mode ignores skipping. Clear jam acts only when a manual percentage is set.
        if (!HoldOrClearJam(pausing, clearJam && m_SetPercent->Read() != 0)) {
            WriteCurrentPercentage(m_SetPercent->Read());
            WriteOutputs(true);
        }
        break;
    default:
        WriteCurrentPercentage(0.0);
        WriteOutputs(false);
        kit::Log::Error("Unknown mode in Auger Controller");
        break;
    }
    // Every spreading step closes its interval, whatever the mode.
    m_Flow.CloseInterval();
}

// A pause wins over clear jam: 0% beats 100%. The function returns true only when it drove the
// outputs itself, so the caller skips its own output write.
bool AugerController::HoldOrClearJam(bool pausing, bool clearJam)
{
    if (pausing)
        WriteCurrentPercentage(0.0);
    else if (clearJam)
        WriteCurrentPercentage(100.0);
    else
        return false;
    WriteOutputs(false);
    return true;
}

void AugerController::Measure(const Sample& speedDelta, const Sample& feedbackDelta)
{
    const double rpm = m_Flow.MeasureRpm(feedbackDelta);
    // Speed and actual rate are updated only when the speed interval is non-zero, so a zero
    // interval never divides. Otherwise the previous values stay.
    if (speedDelta.stamp.tv_sec != 0 || speedDelta.stamp.tv_nsec != 0) {
        const double speed = SpeedFromCounts(speedDelta.value, speedDelta.stamp);
        m_SmoothedSpeed = SmoothRate(speed);
        m_ActualRate = ActualRate(false, m_Flow.AverageRpm(), m_SmoothedSpeed);
    }
    if (m_DebugFlag->Read())
        WriteDiagnostics(rpm);
}

// The result is in kg per distance. Example: rpm 30, 2 kg/rev and speed 36 give 30·2·60/36 = 100,
// averaged over the smoother of capacity 5.
double AugerController::ActualRate(bool reset, double rpm, double speed)
{
    // Without a displacement nothing can be measured.
    if (reset || speed == 0.0 || rpm == 0.0 || !(m_Displacement->Read() > 0.0)) {
        m_ActualRateSmoother.Reset();
        return 0.0;
    }
    // An rpm of -1 returns 0 but keeps the smoother's history, unlike the reset cases above.
    if (rpm == -1.0)
        return 0.0;
    m_ActualRateSmoother.Add(FiniteOrZero(rpm * m_Displacement->Read() * 60.0 / speed));
    return m_ActualRateSmoother.Average();
}

double AugerController::KilogramsFromCounts(int counts)
{
    const double displacement = m_Displacement->Read();
    // Zero or negative counts, or no displacement, book nothing. Example: 120 counts × 2 kg/rev /
    // 60 pulses/rev = 4 kg.
    if (!(displacement > 0.0) || counts <= 0)
        return 0.0;
    return DivideOrZero(counts * displacement, PulsesPerRevolution());
}

// --- Outputs ------------------------------------------------------------------------------

void AugerController::WriteOutputs(bool on)
{
    // Clear jam turns the auger against the requested direction.
    const bool reverse = m_Reverse->Read() != m_ClearJam->Read();
    // The percentage is truncated to an int duty, so 37.9 gives 37.
    const int percent = static_cast<int>(CurrentPercentage());
    const int forward = reverse ? 0 : percent;
    const int backward = reverse ? percent : 0;
    // The low-material watch runs only when the output is on and turning forward; any other call
    // stops it.
    if (on && forward > 0)
        m_LowMaterial->Start();
    else
        m_LowMaterial->Stop();
    SetOutputs(forward, backward);
}

// Unload and calibration turn the auger in the configured unload direction, independent of the
// reverse request, and never run the low-material watch.
void AugerController::WriteUnloadOutputs()
{
    const int percent = static_cast<int>(CurrentPercentage());
    const bool reverse = m_UnloadDirection->Read() == AugerDirection_Reverse;
    m_LowMaterial->Stop();
    SetOutputs(reverse ? 0 : percent, reverse ? percent : 0);
}

void AugerController::SetOutputs(int forward, int reverse)
{
    // When outputs are not allowed, both outputs, both stored duties and the on-state go to 0, and
    // the requested duties are discarded.
    if (!OutputsAllowed()) {
        m_ForwardDuty = 0;
        m_ForwardOutput->Write(0);
        m_ReverseDuty = 0;
        m_ReverseOutput->Write(0);
        m_OnState->Write(false);
        return;
    }
    m_ForwardDuty = forward;
    m_ReverseDuty = reverse;
    const bool auxiliaryPower = AuxiliaryPowerOn();
    // A selector valve switches the flow over; the proportional (forward) valve
    // then carries the reverse duty.
    const bool selected = m_SelectorValve && reverse > 0;

    // With the function disabled and no auxiliary power, the forward output carries the chained
    // duty. While reverse is requested through a selector valve, the reverse branch writes the
    // forward output instead.
    if (!m_GranularEnabled->Read() && !auxiliaryPower) {
        m_ForwardDuty = m_ForwardChainIn->Read();
        m_ForwardOutput->Write(m_ForwardDuty);
    } else if (!(selected && m_Reverse->Read())) {
        m_ForwardOutput->Write(forward);
    }

    // Example with a selector valve and a reverse duty of 40: the reverse output gets 100 and the
    // forward output gets 40.
    if (!m_ReverseEnabled->Read() && !auxiliaryPower) {
        m_ReverseDuty = m_ReverseChainIn->Read();
        m_ReverseOutput->Write(m_ReverseDuty);
    } else {
        m_ReverseOutput->Write(selected ? 100 : reverse);
        if (selected)
            m_ForwardOutput->Write(reverse);
    }

    // The on-state uses the requested duties, not any chained ones, and stays false while the
    // function is disabled.
    m_OnState->Write(m_GranularEnabled->Read() && (forward > 0 || reverse > 0));
}

// Besides zeroing the outputs, the published duties, speed and rate are zeroed straight away,
// without waiting for the second timer.
void AugerController::OutputsOff()
{
    SetOutputs(0, 0);
    m_ForwardDisplayDuty->Write(0);
    m_ReverseDisplayDuty->Write(0);
    m_SpeedRpm->Write(0.0);
    m_ActualRateItem->Write(0.0);
}

// --- Totals ----------------------------------------------------------------------------------

void AugerController::SelectTotalsBlock()
{
    // The open spreading interval is closed first, so time already run is booked to the block that
    // was active.
    if (m_Flow.State() == ControlState_Spreading)
        m_Flow.CloseInterval();
    // Blocks: 0 plain, 1 prewet, 2 direct, 3 prewet with direct. The spray bar being active only
    // demotes prewet without direct, to block 0.
    const bool direct = m_DirectOn->Read();
    const bool prewet = m_PrewetOn->Read();
    if (direct)
        m_CurrentBlock = prewet ? 3 : 2;
    else
        m_CurrentBlock = prewet && !m_SprayBarActive->Read() ? 1 : 0;
}

void AugerController::BookInterval()
{
    const timespec now = Now();
    // While low material suppresses totals, the interval start moves to now, so the suppressed
    // time is never booked later.
    if (m_LowMaterial->SuppressesTotals()) {
        m_IntervalStart = now;
        return;
    }
    UsageTotals::Timespan which = UsageTotals::ClosedLoop;
    // A mode with no timespan books nothing and leaves the interval start as it is.
    if (UsageTotals::TimespanOf(m_Flow.Mode(), which))
        m_IntervalStart = Block().AddElapsedTime(which, now, m_IntervalStart);
}

void AugerController::BookDistance(const Sample& cookedDelta)
{
    // Distance is the cooked speed counts divided by the speed pulses per distance, booked to the
    // current block.
    if (!m_LowMaterial->SuppressesTotals())
        Block().distance += DivideOrZero(cookedDelta.value, m_SpeedPulsesPerDistance->Read());
}

void AugerController::BookCounts(int counts)
{
    if (!m_LowMaterial->SuppressesTotals())
        Block().material += KilogramsFromCounts(counts);
}

void AugerController::StartInterval()
{
    m_IntervalStart = Now();
}

void AugerController::DriveStanding()
{
    WriteOutputs(false);
}

bool AugerController::OutputLent() const
{
    return m_ForwardChainIn->Read() != 0 || m_ReverseChainIn->Read() != 0;
}

void AugerController::BookOpenLoopMaterial(const Sample& speedDelta)
{
    // Open-loop material is booked only when open-loop logging is configured and there is no
    // second-stage error.
    if (m_LowMaterial->SuppressesTotals() || !m_OpenLoopDataLogging->Read() || m_SecondStageError->Read())
        return;
    // Nothing measurable without a displacement, and no negative amounts.
    if (!(m_Displacement->Read() > 0.0) || !(m_SetRate > 0.0))
        return;
    // Example: 1000 speed counts × 200 kg/km / 10000 pulses per km = 20 kg.
    Block().material += DivideOrZero(speedDelta.value * m_SetRate, m_SpeedPulsesPerDistance->Read());
}

void AugerController::BookUnloadTime()
{
    m_IntervalStart = m_Totals.AddUnloadTime(Now(), m_IntervalStart);
}

// Reading the record resets the totals, so each record holds the amounts since the previous one.
// PeekRecord reads without resetting.
void AugerController::FillRecord(CoreData::DataLoggingSystemState& record)
{
    PeekRecord(record);
    m_Totals.Reset();
}

void AugerController::PeekRecord(CoreData::DataLoggingSystemState& record) const
{
    const auto fill = [](const UsageTotals& block, CoreData::DataLoggingFeedbackTotals& distance,
                         CoreData::DataLoggingModeTotals& usage) {
        distance.feedback_quantity = block.distance;
        usage.speed_quantity = block.material;
        usage.closed_loop_time_ts = block.closedLoopTime;
        usage.open_loop_time_ts = block.openLoopTime;
        usage.manual_time_ts = block.manualTime;
    };
    // Unload time is one total. Distance, material and mode times come from each of the four
    // blocks in turn.
    record.delta_granular_unload_time_ts = m_Totals.unloadTime;
    fill(m_Totals.blocks[0], record.delta_granular_feedback, record.delta_granular_modes);
    fill(m_Totals.blocks[1], record.delta_granular_prewet_feedback, record.delta_granular_prewet_modes);
    fill(m_Totals.blocks[2], record.delta_granular_direct_feedback, record.delta_granular_direct_modes);
    fill(m_Totals.blocks[3], record.delta_granular_prewet_direct_feedback, record.delta_granular_prewet_direct_modes);
}

// --- Diagnostic log -----------------------------------------------------------------------

void AugerController::OnDebugFlagChanged(bool on)
{
    // Turning the flag on opens the log and writes the header; turning it off closes it. Rows are
    // written only while the flag reads true.
    if (on)
        m_Diagnostics.Open(DiagnosticsHeader);
    else
        m_Diagnostics.Close();
}

// The fixed two-decimal format set for the instantaneous RPM stays on the stream,
// so every later floating value of this and the following rows has two decimals.
void AugerController::WriteDiagnostics(double instantaneousRpm)
{
    const timespec now = Now();
    std::ostream& out = m_Diagnostics.Stream();
    // Each setw pads only the field right after it. The timestamps are written as seconds plus
    // their millisecond part.
    out << "Auger:," << now.tv_sec << ',' << std::setw(3) << CounterDelta::MillisecondPart(now) << ',' << m_SetRate << ','
        << std::setw(5) << m_Flow.Feedback().value << ',' << m_Flow.Feedback().stamp.tv_sec << ',' << std::setw(4)
        << CounterDelta::MillisecondPart(m_Flow.Feedback().stamp) << ',' << std::fixed << std::setprecision(2) << instantaneousRpm
        << ',' << m_Flow.AverageRpm() << ',' << std::setw(5) << m_SpeedSample.value << ',' << m_SpeedSample.stamp.tv_sec
        << ',' << std::setw(4) << CounterDelta::MillisecondPart(m_SpeedSample.stamp) << ',' << std::setw(5) << m_CookedSample.value
        << ',' << m_CookedSample.stamp.tv_sec << ',' << std::setw(4) << CounterDelta::MillisecondPart(m_CookedSample.stamp) << ','
        << CurrentPercentage();
    m_Diagnostics.EndRow("\r\n");
}
