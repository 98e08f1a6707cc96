/*
 * Runs one spreader's spinners. Index 0 builds the main spreader's four spinners and items; any
 * other index builds a tow-plough set with one real spinner, fixed in Manual mode. Update is rerun
 * by the watched items, the feedback handler and the timers; it picks a percentage from the
 * control state, drives the chained outputs and folds the feedback delta into the average RPM. In
 * Spreading, a Manual spinner follows the custom set percent or ten times the spread width. A
 * closed directional spinner takes its actuator position and target RPM from
 * DirectionalSpinnerTable and corrects its percentage proportionally on each new feedback sample.
 */
#include "Control/spinners/SpinnerController.h"
#include "Control/model/ControllerItems.h"

#include "Control/model/CounterDelta.h"
#include "Control/spinners/DirectionalSpinnerTable.h"

#include "CoreData/Conditions/Conditions.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/FatalError.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/SwappingDatum.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace {

// The directional loop is proportional only: its gain item counts in 1/1497, and
// the integral and derivative terms are weighted 0.
constexpr double ProportionalScale = 1497.0;
constexpr double IntegralWeight = 0.0;
constexpr double DerivativeWeight = 0.0;
// This bounds the integral that DirectionalOutput still accumulates to the range -100 to 100,
// although its weight is 0.
constexpr double IntegralLimit = 100.0;

template <typename T>
std::shared_ptr<CoreData::Datum<T>> Got(const char* name)
{
    return ControllerItems::Get<T>(name);
}

// A calibration, held within its range as for the other controllers.
std::shared_ptr<CoreData::Datum<int>> Got(const char* name, HeldRange::Limits range)
{
    return ControllerItems::Get<int>(name, range);
}

template <typename T>
std::shared_ptr<CoreData::Datum<T>> Local(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<T>(name, false);
}

template <typename T>
std::shared_ptr<CoreData::Datum<T>> Unnamed()
{
    // Returns a fresh unnamed discrete item, used where the tow plough has no item of its own.
    return std::make_shared<CoreData::DiscreteDatum<T>>();
}

// An int item over one of two int items, the second while the selector holds.
std::shared_ptr<CoreData::Datum<int>> Swapping(const char* selector, const char* whenFalse, const char* whenTrue)
{
    return CoreData::SwappingDatum<int>::Create(Got<bool>(selector), Got<int>(whenFalse), Got<int>(whenTrue));
}

// The unnamed item is written once here and nothing in this controller writes it again, so the
// mode stays fixed.
Controller::ModeItem FixedMode(ExtendedLoopMode mode)
{
    auto item = Unnamed<int>();
    item->Write(mode);
    return MakeEnumerationFromDatum<ExtendedLoopMode>(item);
}

const char* const TimersNeeded = "SpinnerController needs its display and run-on timers";

} // namespace

// Both timers pass through Required before the body runs. The items are made first, then
// registered, and the feedback is then primed. Handlers connect only once every item exists, and
// the display and run-on timer handlers come last.
SpinnerController::SpinnerController(int index, TimerPtr displayTimer, TimerPtr runOnTimer, TimerPtr errorTimer1,
                                     TimerPtr errorTimer2)
    : Controller(index, std::move(errorTimer1), std::move(errorTimer2)),
      m_DisplayTimer(Required(std::move(displayTimer), TimersNeeded)),
      m_RunOnTimer(Required(std::move(runOnTimer), TimersNeeded))
{
    m_CustomSpinner = Got<bool>("Config_CustomSpinner");
    m_SpeedCounts = Local<Sample>("CookedSpeedoCnts");
    m_RunOnEnabled = Got<bool>("Config_Spn5SecRunOn");
    // Built once: a condition follows its items, so every step reads the same values
    // a freshly built one would, without new handles per speed sample.
    m_Skip = CoreData::MakeDatumConditionByName("Config_SkipModeEnabled") &&
             CoreData::MakeDatumConditionByName("Config_SpinnerSkipEnabled") &&
             CoreData::MakeDatumConditionByName("SkipModeActive") && CoreData::MakeDatumConditionByName("Skipping");
    m_RequestedPosition = Local<double>("RequestedActuatorPosition_V");

    if (index == 0)
        CreateMainItems();
    else
        CreateTowPloughItems();
    m_Spinners.Register(m_Outputs);

    m_LastMeasuredRpm = 0.0;
    m_Integral = 0.0;
    // Current and previous feedback start as the same sample, so the directional loop waits for a
    // new stamp before it measures.
    m_CurrentFeedback = m_FeedbackCounts->Read();
    m_PreviousFeedback = m_CurrentFeedback;

    ConnectHandlers();

    WriteCurrentPercentage(0.0);
    m_AverageRpm = 0.0;
    // A vehicle that is already still at construction counts as stopped at once, without the
    // run-on delay.
    m_Stopped = !VehicleMoving();
    for (const auto& spinner : m_Spinners.Outputs()) {
        spinner->displayDuty->Write(spinner->value);
        spinner->outputDuty->Write(spinner->value);
    }
    m_SpinnerSpeed->Write(m_AverageRpm);
    m_RangeError->Write(false);

    // This sets the manual-position flag from the spinner type and runs a first Update; Update
    // runs again at the end once the timer handlers are in place.
    OnSpinnerTypeChanged();

    m_DisplayTimer->handler = [this](CoreData::ITimer&) { OnDisplayTimer(); };
    m_RunOnTimer->SetEnabled(false);
    m_RunOnTimer->handler = [this](CoreData::ITimer&) { OnRunOnTimer(); };

    UpdateSpinnerActive();
    Update();
}

SpinnerController::~SpinnerController()
{
    // The timers and the local items may outlive this object; none may call into it.
    m_DisplayTimer->handler = nullptr;
    m_RunOnTimer->handler = nullptr;
    // These lists cover the int and bool items whose handlers ConnectHandlers sets; an item added
    // there must be cleared here too.
    for (const IntItem& item : {m_SetPercent, m_SpreadWidth, m_UnloadPercent, m_DisplacementPercent,
                                m_GenericPercent, m_DirectionalIndices})
        item->changed = nullptr;
    for (const BoolItem& item : {m_CustomSpinner, m_PositionError, m_OvershootError})
        item->changed = nullptr;
    m_SpeedCounts->changed = nullptr;
    m_FeedbackCounts->changed = nullptr;
    m_ControlState->changed = nullptr;
    m_AugerMode->changed = nullptr;
    m_DirectMode->changed = nullptr;
    m_SpinnerType->changed = nullptr;
}

void SpinnerController::CreateMainItems()
{
    for (int n = 1; n <= SpinnerCount; ++n)
        m_Spinners.Add(std::make_shared<Spinner>(n));
    m_SpinnerActive = CoreData::WriteCachedDatum<bool>::Declare("SpinnerActive", false);
    m_DirectionalIndices = Got<int>("DirectionalSpinnerLeftAndRightIndices");
    m_SpinnerType = MakeEnumerationByName<SpinnerType>("XMLConfig_SpinnerType");
    m_PositionError = Local<bool>("SpnPosErr");
    m_OvershootError = Local<bool>("SpnOvershootErr");
    m_ManualPosition = CoreData::WriteCachedDatum<bool>::GetLocal("SpnManualPosition");
    m_AugerOn = Got<bool>("AugerOnState");
    m_DirectOutputActive = Got<bool>("DirectOutputActive");
    m_ControlState = MakeEnumerationByName<ControlState>("SpinnerControlState");
    m_SpinnerSpeed = CoreData::WriteCachedDatum<double>::Declare("SpinnerSpeed_rpm", 0.0);
    m_AugerMode = MakeEnumerationByName<ExtendedLoopMode>("AugerMode");
    m_SetPercent = Got<int>("SpinnerSet_percent");
    m_DirectMode = MakeEnumerationByName<ExtendedLoopMode>("DirectMode");
    m_UnloadPercent = Got<int>("Operation_SpinnerUnloadPercent");
    m_DisplacementPercent = Got<int>("SpinnerDisplacementPercent");
    m_GenericPercent = Got<int>("SpinnerGenericPercent");
    m_FeedbackCounts = Local<Sample>("SpinnerFeedbackCounts");
    m_FeedbackCheck = CounterCheck("SpinnerFeedbackCounts");
    m_SpinnerHeight = Got<int>("Config_SpinnerHeight");
    m_MaxRpm1 = Got("Config_Spinner1MaxRPM", SettingRange::Positive);
    m_MaxRpm2 = Got("Config_Spinner2MaxRPM", SettingRange::Positive);
    m_SpreadWidth = Got<int>("SpreadWidth");
    m_FeedbackChainOut = Local<Sample>("SpinnerFeedbackChainOut");

    SetDatums(Got("Config_Spinner1PulsesPerRevolution", SettingRange::Positive),
              Got("Config_SpinnerClosedLoopGain", SettingRange::Gain),
              Got<bool>("SpnFBErr"), Got<bool>("SpnDefaultManual"), Got<bool>("SpnRangeErr"), Unnamed<bool>(),
              Unnamed<bool>(), MakeEnumerationByName<ExtendedLoopMode>("SpinnerMode"),
              MakeEnumerationByName<ExtendedLoopMode>("Config_SpinnerLoopMode"),
              Local<double>("SpinnerCurrentPercentage"), "SpinnerCurrentPercentage");
}

void SpinnerController::CreateTowPloughItems()
{
    // Spinner 1 always counts as calibrating and running; only "XMLConfig_TP_GranularEnabled"
    // decides whether it is configured. Its display duty is declared with 0.
    m_Spinners.Add(std::make_shared<Spinner>(
        CoreData::MakeTrueCondition(), CoreData::MakeDatumConditionByName("XMLConfig_TP_GranularEnabled"),
        CoreData::MakeTrueCondition(), Local<int>("TP_SpinnerChainIn"),
        CoreData::WriteCachedDatum<int>::Declare("TP_Spinner1DisplayDC", 0),
        CoreData::WriteCachedDatum<int>::GetLocal("TP_Spinner1OutputDC"), "TP_Spinner1OutputDC"));
    // Spinners 2 to 4 are default spinners whose conditions are all false, so the tow plough
    // drives one spinner.
    for (int n = 2; n <= SpinnerCount; ++n)
        m_Spinners.Add(std::make_shared<Spinner>());
    m_SpinnerActive = CoreData::WriteCachedDatum<bool>::Declare("TP_SpinnerActive", false);
    m_DirectionalIndices = Unnamed<int>();
    // The tow plough has no directional spinner: its type stays Normal.
    m_SpinnerType = MakeEnumerationFromDatum<SpinnerType>(Unnamed<int>());
    m_PositionError = Unnamed<bool>();
    m_OvershootError = Unnamed<bool>();
    m_ManualPosition = Unnamed<bool>();
    m_AugerOn = Unnamed<bool>();
    m_DirectOutputActive = Unnamed<bool>();
    m_ControlState = MakeEnumerationByName<ControlState>("TP_SpinnerControlState");
    m_SpinnerSpeed = Unnamed<double>();
    m_AugerMode = MakeEnumerationByName<ExtendedLoopMode>("TP_AugerMode");
    // With "Config_TP_SeperateSpreadWidth" set, the set percent and spread width come from the TP_
    // items; otherwise they follow the main spreader's.
    m_SetPercent = Swapping("Config_TP_SeperateSpreadWidth", "SpinnerSet_percent", "TP_SpinnerSet_percent");
    m_DirectMode = MakeEnumerationByName<ExtendedLoopMode>("TP_DirectMode");
    m_UnloadPercent = Got<int>("Operation_TP_SpinnerUnloadPercent");
    m_DisplacementPercent = Got<int>("TP_SpinnerDisplacementPercent");
    m_GenericPercent = Got<int>("SpinnerGenericPercent");
    // Nothing else holds this unnamed item and this controller never writes it, so no feedback
    // sample arrives for the tow plough.
    m_FeedbackCounts = Unnamed<Sample>();
    m_SpinnerHeight = Unnamed<int>();
    m_MaxRpm1 = Got("Config_Spinner1MaxRPM", SettingRange::Positive);
    m_MaxRpm2 = Unnamed<int>();
    m_SpreadWidth = Swapping("Config_TP_SeperateSpreadWidth", "SpreadWidth", "TP_SpreadWidth");
    m_FeedbackChainOut = Unnamed<Sample>();

    // Always Manual: the tow plough's spinner runs on the spread width or set percent.
    SetDatums(Got("Config_Spinner1PulsesPerRevolution", SettingRange::Positive),
              Got("Config_SpinnerClosedLoopGain", SettingRange::Gain),
              Unnamed<bool>(), Unnamed<bool>(), Unnamed<bool>(), Unnamed<bool>(), Unnamed<bool>(),
              FixedMode(ExtendedLoopMode_Manual), FixedMode(ExtendedLoopMode_Manual),
              Local<double>("TP_SpinnerCurrentPercentage"), "TP_SpinnerCurrentPercentage");
}

void SpinnerController::ConnectHandlers()
{
    // Most items just rerun Update; the feedback counts, the spinner type and the two directional
    // errors have their own handlers.
    const auto update = [this] { Update(); };
    // A change among the chained spinners first refreshes SpinnerActive, then reruns Update.
    m_Spinners.Connect(
        [this] {
            UpdateSpinnerActive();
            Update();
        },
        [this] { SetSpinnerOutputs(Duties{}); });
    m_ControlState->changed = [update](ControlState) { update(); };
    for (const IntItem& item : {m_SetPercent, m_SpreadWidth, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent})
        item->changed = [update](CoreData::Datum<int>&, const int&) { update(); };
    m_AugerMode->changed = [update](ExtendedLoopMode) { update(); };
    m_DirectMode->changed = [update](ExtendedLoopMode) { update(); };
    m_SpeedCounts->changed = [update](CoreData::Datum<Sample>&, const Sample&) { update(); };
    m_FeedbackCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { OnFeedbackCounts(sample); };
    m_CustomSpinner->changed = [update](CoreData::Datum<bool>&, const bool&) { update(); };
    m_DirectionalIndices->changed = [update](CoreData::Datum<int>&, const int&) { update(); };
    m_SpinnerType->changed = [this](SpinnerType) { OnSpinnerTypeChanged(); };
    m_PositionError->changed = [this](CoreData::Datum<bool>&, const bool& error) { OnDirectionalError(error); };
    m_OvershootError->changed = [this](CoreData::Datum<bool>&, const bool& error) { OnDirectionalError(error); };
    m_FeedbackErrorTimer->handler = [this](CoreData::ITimer&) { OnErrorTimer(); };
    // A saturated directional output must last this long before OnErrorTimer judges it.
    m_FeedbackErrorTimer->SetInterval(SaturationErrorMs);
}

double SpinnerController::ComputeTargetFeedback(unsigned short, double value)
{
    // Turns revolutions into feedback counts and ignores the speed counts; for example, 10 at 60
    // pulses per revolution gives 600.
    return value * PulsesPerRevolution();
}

void SpinnerController::UpdateMaxCounts() {}

// Zeroes every duty, the shown duties and the shown speed, but leaves m_AverageRpm itself as it
// is.
void SpinnerController::OutputsOff()
{
    SetSpinnerOutputs(Duties{});
    for (const auto& spinner : m_Spinners.Outputs())
        spinner->displayDuty->Write(0);
    m_SpinnerSpeed->Write(0.0);
}

void SpinnerController::SetSpinnerOutputs(const Duties& duties)
{
    m_Spinners.Drive(!OutputsAllowed(), duties);
}

void SpinnerController::RunSelectedSpinners(bool calibration)
{
    SetSpinnerOutputs(m_Spinners.Selected(CurrentPercentage(), calibration));
}

bool SpinnerController::KnowsState(int state)
{
    return state == ControlState_Off || state == ControlState_Spreading || state == ControlState_Unload ||
           state == ControlState_Calibration || ChainedOutputs<Spinner>::IsTestState(state);
}

void SpinnerController::Update()
{
    // MeasureRpm still runs on this path, so the average and the previous feedback keep up while
    // inactive.
    if (!SystemActive()) {
        // Whatever the state, no spinner turns while the spreading system is off.
        StandBy();
        SetSpinnerOutputs(Duties{});
        MeasureRpm();
        return;
    }
    const int state = m_ControlState->Read();
    // A known state clears m_UnknownState; the default branch reports into it.
    if (KnowsState(state))
        m_UnknownState.Clear();
    switch (state) {
    case ControlState_Off:
        WriteCurrentPercentage(0.0);
        SetSpinnerOutputs(Duties{});
        break;
    case ControlState_Spreading:
        UpdateOperation();
        break;
    case ControlState_Unload:
        // The write comes back through the control-state handler as state 0.
        if (FunctionSpeedLimit())
            m_ControlState->Write(ControlState_Off);
        else
            RunAt(m_UnloadPercent->Read());
        break;
    case ControlState_Calibration:
        // Calibration runs at the displacement percent, with the calibration selection, as Unload
        // does.
        RunAt(m_DisplacementPercent->Read());
        break;
    default:
        if (ChainedOutputs<Spinner>::IsTestState(state)) {
            SetSpinnerOutputs(ChainedOutputs<Spinner>::TestDuties(state));
            break;
        }
        SetSpinnerOutputs(Duties{});
        m_UnknownState.Report("Unknown control state in SpinnerController");
        break;
    }
    // Every Update ends here, and MeasureRpm sets the previous feedback to the current one; the
    // directional loop relies on that to tell a new sample.
    MeasureRpm();
}

void SpinnerController::RunAt(int percent)
{
    // The outputs are written when the percentage changes, not at every step.
    if (CurrentPercentage() == static_cast<double>(percent))
        return;
    // For example, unload at 60 while already at 60 leaves the outputs alone; at 55 it writes 55
    // and reselects.
    WriteCurrentPercentage(percent);
    RunSelectedSpinners(true);
}

void SpinnerController::UpdateOperation()
{
    // A closed directional spinner ignores the loop mode. Other types run only in Manual; any
    // other mode stands and logs at every step.
    if (m_SpinnerType->Read() == SpinnerType_DirectionalClosed) {
        UpdateDirectionalSpinner();
    } else if (m_Mode->Read() != ExtendedLoopMode_Manual) {
        WriteCurrentPercentage(0.0);
        kit::Log::Error("Unknown operation/loop mode in SpinnerController");
    } else {
        // The spinners stop only when the vehicle is still, the stop is final (run-on over or
        // disabled), the auger is not in Manual and no direct output is on.
        const bool mustStop = !VehicleMoving() && m_Stopped && m_AugerMode->Read() != ExtendedLoopMode_Manual &&
                              !m_DirectOutputActive->Read();
        // Skip mode stops them too. Otherwise the custom set percent applies, or ten times the
        // spread width: width 7 gives 70 percent.
        if (mustStop || m_Skip->Evaluate())
            WriteCurrentPercentage(0.0);
        else if (m_CustomSpinner->Read())
            WriteCurrentPercentage(m_SetPercent->Read());
        else
            WriteCurrentPercentage(static_cast<double>(static_cast<long long>(m_SpreadWidth->Read()) * 10));
    }
    // Every branch ends by driving the selected spinners without the calibration selection.
    RunSelectedSpinners(false);
}

Controller::Sample SpinnerController::FeedbackDelta()
{
    // A counter that started again (the module restarted) counts nothing.
    const std::int64_t maxCounts = static_cast<std::int64_t>(m_MaxRpm1->Read()) * PulsesPerRevolution();
    // The largest plausible delta is max RPM times pulses per revolution, such as 600 × 60 =
    // 36000. It is computed in 64 bits and clamped to the uint32 range before Judge.
    return m_FeedbackCheck.Judge(static_cast<std::uint32_t>(std::clamp<std::int64_t>(maxCounts, 0, UINT32_MAX)));
}

void SpinnerController::MeasureRpm()
{
    const Sample delta = FeedbackDelta();
    const auto counts = static_cast<unsigned short>(delta.value);
    m_AverageRpm = AverageRpmWith(counts, delta.stamp, m_FeedbackCheck.Bunched(), m_AverageRpm);
    // The check advances only after the average is taken, and the previous feedback then follows
    // the current one.
    m_FeedbackCheck.Advance();
    m_PreviousFeedback = m_CurrentFeedback;
}

void SpinnerController::UpdateDirectionalSpinner()
{
    const int indices = m_DirectionalIndices->Read();
    // The item packs both widths in two decimal digits, tens for left and units for right, so 37
    // gives left 3 and right 7. Anything outside 0 to 99 is fatal.
    if (indices < 0 || indices > 99) {
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Indices = " + std::to_string(indices));
        // Runs this step again through the item's handler, on the fallback widths.
        m_DirectionalIndices->Write(FallbackIndices);
        return;
    }
    const int left = indices / 10;
    const int right = indices - 10 * left;

    // The height is a setting any display can write; outside the table the spinner
    // stands and its actuator gets no request.
    const int height = m_SpinnerHeight->Read();
    if (!DirectionalSpinnerTable::HasHeight(height)) {
        // A bad height is logged once per value: a height that stays at 7 logs once, and a change
        // to 8 logs again.
        if (!m_BadHeightReported || m_BadHeight != height)
            kit::Log::Error("SpinnerController: spinner height %d is outside 0 to 4; the directional spinner stands",
                            height);
        m_BadHeightReported = true;
        m_BadHeight = height;
        WriteCurrentPercentage(0.0);
        return;
    }
    m_BadHeightReported = false;
    // The actuator request is written at every step, before the feedback checks, so the position
    // follows width changes even without a new sample.
    m_RequestedPosition->Write(DirectionalSpinnerTable::Position(height, left, right));

    // A sample stamped like the one already used brings no interval to measure over.
    if (m_CurrentFeedback.stamp == m_PreviousFeedback.stamp)
        return;
    // With the auger off, no direct output and the vehicle stopped, the spinner stands while the
    // actuator keeps its requested position.
    if (!m_AugerOn->Read() && !m_DirectOutputActive->Read() && m_Stopped) {
        WriteCurrentPercentage(0.0);
        return;
    }
    if (m_SecondStageError->Read()) {
        // The fixed fallback once the feedback has failed twice.
        WriteCurrentPercentage((left + right) * 100.0 / 18.0);
        return;
    }
    const int maxRpm = m_MaxRpm1->Read();
    // Both values are divisors further on: max RPM in the percentage and pulses per revolution in
    // the measured speed.
    if (maxRpm <= 0 || PulsesPerRevolution() <= 0) {
        WriteCurrentPercentage(0.0);
        return;
    }

    double output = DirectionalOutput(left, right, height);
    // Above max RPM the output is capped and the saturation timer starts, unless it is already
    // running.
    if (output > maxRpm) {
        if (!m_FeedbackErrorTimer->IsEnabled())
            m_FeedbackErrorTimer->SetEnabled(true);
        output = maxRpm;
    } else {
        // An unsaturated step stops the timer and clears the feedback and range errors; the
        // second-stage error is not cleared here.
        m_FeedbackErrorTimer->SetEnabled(false);
        m_FeedbackError->Write(false);
        m_RangeError->Write(false);
    }
    // For example, output 450 at max 900 gives 50 percent, and a negative output gives 0.
    WriteCurrentPercentage(output >= 0.0 ? output * 100.0 / maxRpm : 0.0);
}

double SpinnerController::DirectionalOutput(int left, int right, int height)
{
    const Sample delta = FeedbackDelta();
    const auto counts = static_cast<unsigned short>(delta.value);
    const timespec interval = delta.stamp;
    const double seconds = static_cast<double>(interval.tv_sec) + static_cast<double>(interval.tv_nsec) / 1e9;
    // The measured speed is counts per second per revolution, times 60: 30 counts in 0.5 s at 60
    // pulses per revolution give 60 RPM.
    const double measured = counts / seconds / PulsesPerRevolution() * 60.0;

    const double target = DirectionalSpinnerTable::Target(height, left, right);
    const double gain = ClosedLoopGain() / ProportionalScale;
    // present is the speed the current percentage asks for, so 50 percent of 900 gives 450.
    const double present = m_MaxRpm1->Read() * CurrentPercentage() / 100.0;
    const double error = target - measured;
    m_Integral = std::clamp(error + m_Integral, -IntegralLimit, IntegralLimit);
    const double derivative = m_LastMeasuredRpm - measured;
    m_LastMeasuredRpm = measured;
    // This is a proportional correction on the present speed. A gain item of 1497 gives gain 1, so
    // target 500 and measured 480 add 20 to 450, giving 470.
    return present + gain * error + m_Integral * IntegralWeight + derivative * DerivativeWeight;
}

void SpinnerController::OnErrorTimer()
{
    // Saturated for the whole delay: standing still is a feedback fault, turning a
    // range fault; a second feedback fault switches to the fixed fallback.
    const bool standing = m_LastMeasuredRpm == 0.0;
    // The second-stage flag is set when a standing fault arrives while the feedback error is
    // already raised. The feedback and range errors always take opposite values.
    if (m_FeedbackError->Read() && standing)
        m_SecondStageError->Write(true);
    m_FeedbackError->Write(standing);
    m_RangeError->Write(!standing);
}

void SpinnerController::OnVehicleMovingChanged(bool)
{
    // Moving clears the stop and cancels any run-on. Stopping without run-on stops at once;
    // otherwise the run-on timer sets the stop when it fires.
    if (VehicleMoving()) {
        m_Stopped = false;
        m_RunOnTimer->SetEnabled(false);
    } else if (!m_RunOnEnabled->Read()) {
        m_Stopped = true;
    } else {
        m_RunOnTimer->SetEnabled(true);
    }
    Update();
}

void SpinnerController::OnRunOnTimer()
{
    m_Stopped = true;
    Update();
}

void SpinnerController::OnFeedbackCounts(const Sample& sample)
{
    // A value that did not come from the bus is no sample.
    if (!m_FeedbackCheck.Take(sample))
        return;
    m_CurrentFeedback = sample;
    SampleArrived(true);
    // The first accepted sample also becomes the previous one, so its chain-out delta is zero.
    if (!m_FeedbackInitialised) {
        m_PreviousFeedback = m_CurrentFeedback;
        m_FeedbackInitialised = true;
    }
    // Spinners 1 and 2 do not use the input: its counts belong further down the chain.
    if (!m_Spinners[0].configured->Evaluate() && !m_Spinners[1].configured->Evaluate())
        m_ChainOutCount = static_cast<std::uint16_t>(m_ChainOutCount + m_CurrentFeedback.value -
                                                     m_PreviousFeedback.value);
    Sample chainOut;
    chainOut.value = m_ChainOutCount;
    chainOut.stamp = sample.stamp;
    m_FeedbackChainOut->Write(chainOut);
    Update();
}

void SpinnerController::UpdateSpinnerActive()
{
    m_SpinnerActive->Write(m_Spinners.AnyRunning());
}

void SpinnerController::OnDisplayTimer()
{
    m_Spinners.Show();
    // The shown speed is written at display rate, not at every measurement.
    m_SpinnerSpeed->Write(m_AverageRpm);
}

void SpinnerController::OnSpinnerTypeChanged()
{
    // The manual-position flag holds exactly when the spinner type is directional manual.
    m_ManualPosition->Write(m_SpinnerType->Read() == SpinnerType_DirectionalManual);
    Update();
}

void SpinnerController::OnDirectionalError(bool error)
{
    // An error forces manual position. Clearing the error does not release it; only a type change,
    // or a system activity change for a closed directional spinner, does.
    if (error)
        m_ManualPosition->Write(true);
}

void SpinnerController::OnSystemActiveChanged(bool active)
{
    Controller::OnSystemActiveChanged(active);
    // Each change of system activity clears both directional errors, and a closed directional
    // spinner returns to automatic position.
    m_PositionError->Write(false);
    m_OvershootError->Write(false);
    if (m_SpinnerType->Read() == SpinnerType_DirectionalClosed)
        m_ManualPosition->Write(false);
}
