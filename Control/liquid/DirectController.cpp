#include "Control/liquid/DirectController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"
#include "kit/Settings.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <utility>

using namespace ControllerItems;
using CounterDelta::IsZero;
using CounterDelta::MillisecondPart;

// The items of one instance; null where the instance has an unnamed holder.
struct DirectController::ItemNames {
    const char* maxRpm;
    const char* multiLane;
    const char* dualBoom;
    const char* hiLoBoomRate;
    const char* hiBoomRate;
    const char* debugFlag;
    const char* outputActive;
    const char* granularOn;
    const char* prewetSwitchOn;
    const char* controlState;
    const char* displacementPercent;
    const char* genericPercent;
    const char* unloadPercent;
    const char* displacement;
    const char* leftLane;
    const char* centerLane;
    const char* rightLane;
    const char* leftLow;
    const char* centerLow;
    const char* rightLow;
    const char* leftHigh;
    const char* centerHigh;
    const char* rightHigh;
    const char* speedHz;
    const char* speedRpm;
    const char* displayDC;
    const char* actualRate;
    const char* displacementTurns;
    const char* autoVerifyDisplacement;
    const char* feedbackCounts;
    const char* outputDC;
    const char* chainIn;
    const char* enabled;
    const char* feedbackChainOut;
    LiquidAccounts::TankItems tank;
    const char* pulsesPerRevolution;
    const char* closedLoopGain;
    const char* feedbackError;
    const char* secondStageError;
    const char* rangeError;
    const char* mode;
    const char* currentPercentage;
};

namespace {

const DirectController::ItemNames MainItems{
    "Config_DirectMaxRPM", "XMLConfig_DirectMultiLaneEnabled", "XMLConfig_DirectDualBoomEnabled",
    "Config_Direct_HiLoBoomRate_LPM", "Config_Direct_HiBoomRate_LPM", "DirDebugFlag", "DirectOutputActive",
    "GranularOn", "PrewetSwitchOn", "DirectControlState", "DirectDisplacementPercent", "DirectGenericPercent",
    "Operation_DirectUnloadPercent", "DirectDisplacement_ml_rev", "DirectLeftLaneActive", "DirectCenterLaneActive",
    "DirectRightLaneActive", "AntiIceLeftLow", "AntiIceCenterLow", "AntiIceRightLow", "DirectLeftHigh",
    "DirectCenterHigh", "DirectRightHigh", "DirectSpeed_Hz", "DirectSpeed_rpm", "DirectDisplayDC",
    "DirectActual_L_km", "DirectDisplacementTurns", "DirectAutoVerifyDisplacement", "AntiIceFeedbackCounts",
    "AntiIceOutputDC", "AntiIceChainIn", "XMLConfig_DirectEnabled", "AntiIceFeedbackChainOut",
    {"Config_DirectCountdownEnabled", "Config_DualCountdownEnabled", "DirectLiquidRemaining_L", "DualLiquidRemaining_L"}, "Config_DirectPulsesPerRevolution", "Config_DirectClosedLoopGain", "DirectFBErr",
    "DirectExtendedFBErr", "DirectRangeErr", "DirectMode", "DirectCurrentPercentage"};

const DirectController::ItemNames TowPlowItems{
    "Config_TP_DirectMaxRPM", "XMLConfig_TP_DirectMultiLaneEnabled", "XMLConfig_TP_DirectDualBoomEnabled",
    "Config_TP_Direct_HiLoBoomRate_LPM", "Config_TP_Direct_HiBoomRate_LPM", nullptr, "TP_DirectOutputActive",
    "TP_GranularOn", "TP_PrewetSwitchOn", "TP_DirectControlState", "TP_DirectDisplacementPercent", nullptr,
    "Operation_TP_DirectUnloadPercent", "TP_DirectDisplacement_ml_rev", "TP_DirectLeftLaneActive",
    "TP_DirectCenterLaneActive", "TP_DirectRightLaneActive", "TP_DirectLeftLow", "TP_DirectCenterLow",
    "TP_DirectRightLow", "TP_DirectLeftHigh", "TP_DirectCenterHigh", "TP_DirectRightHigh", "TP_DirectSpeed_Hz",
    "TP_DirectSpeed_rpm", "TP_DirectDisplayDC", "TP_DirectActual_L_km", "TP_DirectDisplacementTurns",
    "TP_DirectAutoVerifyDisplacement", "TP_DirectFeedbackCounts", "TP_DirectOutputDC", "TP_DirectChainIn",
    "TP_DirectOn", "TP_DirectFeedbackChainOut",
    {"Config_TP_DirectCountdownEnabled", "Config_TP_DualCountdownEnabled", "TP_DirectLiquidRemaining_L",
     "TP_DualLiquidRemaining_L"}, "Config_TP_DirectPulsesPerRevolution",
    "Config_TP_DirectClosedLoopGain", "TP_DirectFBErr", "TP_DirectExtendedFBErr", "TP_DirectRangeErr",
    "TP_DirectMode", "TP_DirectCurrentPercentage"};

const char* const HeaderColumns[] = {"Current Time (sec)", "CurrentTime (msec)", "Set Rate", "Feedback Counts",
                                     "Fdbk Time (sec)", "Fdbk Time (msec)", "iRPM", "Avg RPM", "JS Counts",
                                     "JS Time (sec)", "JS Time (msec)", "Actual Counts", "Actual Spd Time (sec)",
                                     "Actual Spd Time (msec)", "Duty Cycle %", "Fdbk Size", "Spd Q Size"};

// The direct liquid takes the feedback counter from its first sample on, books no
// on/off time, shows the output active while it drives a duty, restarts the loop
// whenever the system turns active again, books no calibration time and logs an
// error condition when it starts.
constexpr LiquidFlow::Options FlowOptions{LiquidFlow::FeedbackStart::FirstSample,
                                          LiquidFlow::OnOffTime::NotBooked,
                                          LiquidFlow::OutputActive::Output,
                                          LiquidFlow::EnterSpreading::Continues,
                                          LiquidFlow::ResumeLoop::Always,
                                          LiquidFlow::NewMode::KeepsInterval,
                                          LiquidFlow::CalibrationTime::NotBooked,
                                          LiquidFlow::ErrorLog::WhenStarting,
                                          "Invalid control state in DirectController",
                                          "Unknown control state in DirectController"};

} // namespace

DirectController::DirectController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                                   TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> timeProvider)
    : PrimaryFunctionController(index, std::move(errorTimer1), std::move(errorTimer2)),
      m_TimeProvider(std::move(timeProvider)),
      m_Flow(*this, *this, FlowOptions, "direct", m_TimeProvider, std::move(outputTimer), std::move(secondTimer))
{
    m_RateSmoother.SetCapacity(RateSmootherCapacity);
    GetSharedItems();
    GetInstanceItems(index == 0 ? MainItems : TowPlowItems);

    WriteCurrentPercentage(0.0);
    m_SecondStageError->Write(false);
    m_Flow.accounts.totals.Reset();
    m_Flow.accounts.StartInterval();
    m_CookedSample = m_CookedCounts->Read();
    m_Flow.Begin(static_cast<int>(m_ControlStateItem->Read()), static_cast<int>(m_Mode->Read()));
    m_SetRate = m_SetRateItem->Read();
    m_DebugOn = m_DebugFlag->Read();
    UpdateMaxCounts();

    // The time provider is the monotonic clock; a test gives its own.
    m_Flow.StartCounting(m_FeedbackCounts->Read(), m_SpeedCounts->Read());
    m_PreviousCookedCount = static_cast<std::uint16_t>(m_CookedSample.value);

    m_DisplayDC->Write(m_Flow.AppliedDuty());
    m_OutputDC->Write(m_Flow.AppliedDuty());
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);

    m_Flow.accounts.SelectBlock(!m_GranularOn->Read() ? 0 : (m_PrewetSwitchOn->Read() ? 2 : 1));
    ConnectHandlers();
    Update();
}

DirectController::~DirectController()
{
    m_CookedCounts->changed = nullptr;
    m_SetRateItem->changed = nullptr;
    for (const BoolItem& item : {m_DebugFlag, m_GranularOn, m_PrewetSwitchOn, m_LeftLane, m_CenterLane, m_RightLane})
        item->changed = nullptr;
    for (const IntItem& item :
         {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent, m_MaxRpm})
        item->changed = nullptr;
}

void DirectController::GetSharedItems()
{
    m_SpeedCounts = Local<Sample>("JumpStartSpeedoCnts");
    m_CookedCounts = Local<Sample>("CookedSpeedoCnts");
    m_SetPercent = Get<int>("DirectSet_percent");
    m_SetRateItem = Get<double>("DirectSet_L_km", SettingRange::Amount);
    m_SprayBarActive = Get<bool>("SprayBarActive");
    m_SprayBarEnabled = Get<bool>("Config_SprayBarEnabled");
}

void DirectController::GetInstanceItems(const ItemNames& names)
{
    m_MaxRpm = Get<int>(names.maxRpm, SettingRange::Positive);
    m_MultiLane = Get<bool>(names.multiLane);
    m_DualBoom = Get<bool>(names.dualBoom);
    m_HiLoBoomRate = Get<double>(names.hiLoBoomRate);
    m_HiBoomRate = Get<double>(names.hiBoomRate);
    m_DebugFlag = Get<bool>(names.debugFlag);
    const BoolItem outputActive = GetCached<bool>(names.outputActive);
    m_GranularOn = Get<bool>(names.granularOn);
    m_PrewetSwitchOn = Get<bool>(names.prewetSwitchOn);
    m_ControlStateItem = GetEnumeration<ControlState>(names.controlState);
    m_DisplacementPercent = Get<int>(names.displacementPercent);
    m_GenericPercent = Get<int>(names.genericPercent);
    m_UnloadPercent = Get<int>(names.unloadPercent);
    m_DisplacementItem = Local<double>(names.displacement, SettingRange::Amount);
    m_LeftLane = Get<bool>(names.leftLane);
    m_CenterLane = Get<bool>(names.centerLane);
    m_RightLane = Get<bool>(names.rightLane);
    m_LeftLow = m_Outputs.AddValve(names.leftLow, LocalCached<bool>(names.leftLow));
    m_CenterLow = m_Outputs.AddValve(names.centerLow, LocalCached<bool>(names.centerLow));
    m_RightLow = m_Outputs.AddValve(names.rightLow, LocalCached<bool>(names.rightLow));
    m_LeftHigh = m_Outputs.AddValve(names.leftHigh, LocalCached<bool>(names.leftHigh));
    m_CenterHigh = m_Outputs.AddValve(names.centerHigh, LocalCached<bool>(names.centerHigh));
    m_RightHigh = m_Outputs.AddValve(names.rightHigh, LocalCached<bool>(names.rightHigh));
    m_SpeedHz = DeclareCached<double>(names.speedHz, 0.0);
    m_SpeedRpm = DeclareCached<double>(names.speedRpm, 0.0);
    m_DisplayDC = DeclareCached<int>(names.displayDC, 0);
    m_ActualRateItem = GetCached<double>(names.actualRate);
    m_FeedbackCounts = Local<Sample>(names.feedbackCounts);
    m_Flow.CheckFeedback(names.feedbackCounts);
    m_OutputDC = m_Outputs.AddDuty(names.outputDC, LocalCached<int>(names.outputDC));
    m_Flow.SetItems({m_OutputDC, Local<int>(names.chainIn), Get<bool>(names.enabled),
                     Local<Sample>(names.feedbackChainOut), m_DisplayDC, outputActive,
                     DeclareCached<bool>("DirectUnloadState", false), m_DisplacementItem,
                     GetCached<double>(names.displacementTurns), GetCached<double>(names.autoVerifyDisplacement)});
    m_Flow.accounts.GetTankItems(names.tank);
    m_OpenLoopDataLogging = Get<bool>("Config_DirectOpenLoopDataLogging");

    SetDatums(Get<int>(names.pulsesPerRevolution, SettingRange::Positive),
              Get<int>(names.closedLoopGain, SettingRange::Gain), Get<bool>(names.feedbackError),
              Get<bool>(names.secondStageError), Get<bool>(names.rangeError), Get<bool>("Config_DirectManualEnabled"),
              Get<bool>("DirectManualActive"), GetEnumeration<ExtendedLoopMode>(names.mode),
              GetEnumeration<ExtendedLoopMode>("Config_DirectLoopMode"), Local<double>(names.currentPercentage),
              names.currentPercentage);
}

void DirectController::ConnectHandlers()
{
    using IntHandler = std::function<void(CoreData::Datum<int>&, const int&)>;
    m_Flow.Connect(m_ControlStateItem, m_FeedbackCounts, m_SpeedCounts, [this] { Update(); });
    m_DebugFlag->changed = [this](CoreData::Datum<bool>&, const bool& on) { OnDebugFlagChanged(on); };
    for (const BoolItem& item : {m_GranularOn, m_PrewetSwitchOn})
        item->changed = [this](CoreData::Datum<bool>&, const bool&) { SelectTotalsBlock(); };
    for (const BoolItem& item : {m_LeftLane, m_CenterLane, m_RightLane})
        item->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    const IntHandler update = [this](CoreData::Datum<int>&, const int&) { Update(); };
    for (const IntItem& item : {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent})
        item->changed = update;
    m_SetRateItem->changed = [this](CoreData::Datum<double>&, const double& rate) { OnSetRateChanged(rate); };
    m_CookedCounts->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) { m_CookedSample = sample; };
    m_LoopMode->changed = [this](ExtendedLoopMode mode) { OnLoopModeChanged(mode); };
    m_MaxRpm->changed = [this](CoreData::Datum<int>&, const int&) { UpdateMaxCounts(); };
    // The duty the pump held when bound (0 from the constructor), not the chain value.
    m_Flow.BindChain();
    m_Flow.OnSecondTick([this] { OnSecondTimer(); });
}

// --- Arithmetic ---------------------------------------------------------------------

void DirectController::UpdateMaxCounts()
{
    SetMaxCounts(m_MaxRpm->Read());
}

unsigned DirectController::ActiveLaneCount()
{
    if (!m_MultiLane->Read())
        return 1;
    return static_cast<unsigned>(m_LeftLane->Read()) + static_cast<unsigned>(m_CenterLane->Read()) +
           static_cast<unsigned>(m_RightLane->Read());
}

double DirectController::ComputeTargetFeedback(unsigned short speedCounts, double setRate)
{
    const double displacement = Displacement();
    const double pulsesPerKm = PulsesPerKm();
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
    if (rpm == -1.0)
        return 0.0;
    m_RateSmoother.Add(DivideOrZero(rpm * Displacement() * 60.0, speed * 1000.0) / lanes);
    return m_RateSmoother.Average();
}

int DirectController::SelectBoomStage(double setRate, const timespec& speedInterval)
{
    if (IsZero(speedInterval))
        return m_BoomStage;
    const double flow = setRate * m_Speed / 60.0;
    const double both = m_HiLoBoomRate->Read();
    const double high = m_HiBoomRate->Read();
    int stage = LowBoom;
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
    m_BoomStage = stage;
    return stage;
}

// --- The control step ----------------------------------------------------------------

void DirectController::Update()
{
    const Sample feedback = m_Flow.FeedbackDelta();
    const Sample speed = m_Flow.SpeedDelta();

    m_Flow.Step(speed, feedback);

    // Measurements.
    const double instantaneousRpm = m_Flow.MeasureRpm(feedback);
    if (!IsZero(speed.stamp)) {
        m_Speed = SmoothRate(SpeedFromCounts(static_cast<unsigned short>(speed.value), speed.stamp));
        m_ActualRate = ActualRate(false, m_Flow.AverageRpm(), m_Speed);
    }
    if (m_DebugOn)
        WriteDiagnostics(instantaneousRpm);

    m_Flow.Advance();
    m_PreviousCookedCount = static_cast<std::uint16_t>(m_CookedSample.value);
}

void DirectController::StepGenericPercent()
{
    m_Flow.HoldPercent(m_GenericPercent->Read());
}

void DirectController::DriveValves(int duty)
{
    SetLaneOutputs(duty, duty != 0 ? BothBooms : LowBoom);
}

void DirectController::StepSpreading(const Sample& speed, const Sample& feedback)
{
    if (ActiveLaneCount() == 0) {
        WriteCurrentPercentage(0.0);
        m_Flow.ApplyOutput();
        SetLaneOutputs(m_Flow.AppliedDuty(), LowBoom);
        return;
    }
    m_Flow.accounts.CurrentBlock().distance +=
        DivideOrZero(CounterDelta::Counts(m_CookedSample.value, m_PreviousCookedCount), PulsesPerKm());
    switch (m_Flow.Mode()) {
    case ExtendedLoopMode_Closed:
        m_Flow.SpreadClosed(speed, feedback, m_SetRate, false);
        SetLaneOutputs(m_Flow.AppliedDuty(), SelectBoomStage(m_SetRate, speed.stamp));
        break;
    case ExtendedLoopMode_Open:
        ResetErrors();
        WriteCurrentPercentage(OpenLoopPercent(speed, m_SetRate));
        m_Flow.ApplyOutput();
        m_Flow.CloseInterval();
        if (m_OpenLoopDataLogging->Read() && !m_SecondStageError->Read() && Displacement() > 0.0) {
            const std::uint32_t laneCounts = static_cast<std::uint32_t>(static_cast<unsigned short>(speed.value)) *
                                             static_cast<std::uint32_t>(ActiveLaneCount());
            m_Flow.accounts.BookLitres(DivideOrZero(laneCounts * m_SetRate, PulsesPerKm()));
        }
        SetLaneOutputs(m_Flow.AppliedDuty(), SelectBoomStage(m_SetRate, speed.stamp));
        break;
    case ExtendedLoopMode_Manual:
        ResetErrors();
        if (CurrentPercentage() != static_cast<double>(m_SetPercent->Read())) {
            WriteCurrentPercentage(m_SetPercent->Read());
            m_Flow.ApplyOutput();
        }
        m_Flow.CloseInterval();
        SetLaneOutputs(m_Flow.AppliedDuty(), BothBooms);
        break;
    default:
        WriteCurrentPercentage(0.0);
        m_Flow.ApplyOutput();
        // On/off included: no time, and none carried into the next booking.
        m_Flow.CloseInterval();
        m_Flow.ReportError("Unknown mode in Direct Controller");
        SetLaneOutputs(m_Flow.AppliedDuty(), LowBoom);
        break;
    }
}

void DirectController::StepUnload()
{
    const int unloadPercent = m_UnloadPercent->Read();
    if (FunctionSpeedLimit()) {
        m_ControlStateItem->Write(ControlState_Off);
    } else if (CurrentPercentage() == static_cast<double>(unloadPercent)) {
        if (m_Flow.JustEntered())
            m_Flow.ApplyOutput();
        SetLaneOutputs(0, LowBoom);
    } else {
        WriteCurrentPercentage(unloadPercent);
        m_Flow.ApplyOutput();
        m_Flow.accounts.EmptyTank();
        SetLaneOutputs(0, LowBoom);
    }
    m_Flow.accounts.BookUnloadTime();
}

void DirectController::StepCalibration(unsigned short feedbackDelta)
{
    m_Flow.StepCalibration(feedbackDelta, m_DisplacementPercent->Read());
}

// --- Handlers ----------------------------------------------------------------------

void DirectController::OnSystemActiveChanged(bool active)
{
    PrimaryFunctionController::OnSystemActiveChanged(active);
    m_Flow.Resume(active);
}

void DirectController::OnModeChanged(ExtendedLoopMode mode)
{
    m_Flow.ModeChanged(mode);
    Update();
}

void DirectController::OnSetRateChanged(double rate)
{
    m_SetRate = rate;
    Update();
}

void DirectController::OnSecondTimer()
{
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
    m_Flow.PublishDuty();
    m_Flow.accounts.CountDown(nullptr);
}

void DirectController::OnDebugFlagChanged(bool on)
{
    m_DebugOn = on;
    if (!on) {
        m_Diagnostics.close();
        return;
    }
    if (m_Diagnostics.is_open())
        return;
    m_Diagnostics.open(kit::Settings::Path(DiagnosticsPath), std::ios::out | std::ios::app);
    if (!m_Diagnostics.is_open())
        return;
    m_Diagnostics.clear();
    m_Diagnostics << "Direct: ";
    bool first = true;
    for (const char* column : HeaderColumns) {
        m_Diagnostics << (first ? "" : "  ") << column;
        first = false;
    }
    m_Diagnostics << "\r\n" << std::flush;
}

void DirectController::WriteDiagnostics(double instantaneousRpm)
{
    if (!m_Diagnostics.is_open())
        return;
    const timespec now = m_TimeProvider->Now();
    const Sample& feedback = m_Flow.Feedback();
    const Sample& speed = m_Flow.Speed();
    std::ostream& out = m_Diagnostics;
    out << "Direct: " << now.tv_sec << "  " << std::setw(3) << MillisecondPart(now) << "  " << m_SetRate << "  "
        << std::setw(5) << feedback.value << "  " << feedback.stamp.tv_sec << "  " << std::setw(4)
        << MillisecondPart(feedback.stamp) << "  " << std::fixed << std::setprecision(2) << instantaneousRpm
        << "  " << m_Flow.AverageRpm() << "  " << std::setw(5) << speed.value << "  " << speed.stamp.tv_sec
        << "  " << std::setw(4) << MillisecondPart(speed.stamp) << "  " << std::setw(5) << m_CookedSample.value
        << "  " << m_CookedSample.stamp.tv_sec << "  " << std::setw(4) << MillisecondPart(m_CookedSample.stamp) << "  "
        << CurrentPercentage() << "\r\n"
        << std::flush;
}

// --- Output ------------------------------------------------------------------------

void DirectController::SetLaneOutputs(int on, int stage)
{
    bool left = false;
    bool center = false;
    bool right = false;
    if (on != 0 && OutputsAllowed()) {
        if (!m_MultiLane->Read()) {
            center = true;
        } else {
            left = m_LeftLane->Read();
            center = m_CenterLane->Read();
            right = m_RightLane->Read();
        }
    }
    const bool dualBoom = m_DualBoom->Read();
    const bool low = stage == LowBoom || stage == BothBooms || !dualBoom;
    const bool high = dualBoom && (stage == HighBoom || stage == BothBooms);
    m_LeftLow->Write(left && low);
    m_CenterLow->Write(center && low);
    m_RightLow->Write(right && low);
    m_LeftHigh->Write(left && high);
    m_CenterHigh->Write(center && high);
    m_RightHigh->Write(right && high);
}

void DirectController::OutputsOff()
{
    m_Flow.OutputsOff({m_SpeedHz, m_SpeedRpm, m_ActualRateItem});
    SetLaneOutputs(0, LowBoom);
}

// --- Totals ------------------------------------------------------------------------

void DirectController::SelectTotalsBlock()
{
    if (m_Flow.State() == ControlState_Spreading)
        m_Flow.CloseInterval();
    m_Flow.accounts.SelectBlock(!m_GranularOn->Read() ? 0 : (m_PrewetSwitchOn->Read() ? 2 : 1));
}

void DirectController::FillRecord(CoreData::DataLoggingSystemState& record)
{
    if (!(m_SprayBarActive->Read() && m_SprayBarEnabled->Read())) {
        record.delta_direct_unload_time_ts = m_Flow.accounts.totals.unloadTime;
        record.delta_direct_feedback.feedback_quantity = m_Flow.accounts.Block(0).distance;
        m_Flow.accounts.Block(0).FillModes(record.delta_direct_modes);
        m_Flow.accounts.Block(1).FillModes(record.delta_direct_granular_modes);
        m_Flow.accounts.Block(2).FillModes(record.delta_direct_granular_prewet_modes);
    }
    m_Flow.accounts.totals.Reset();
}

double DirectController::Displacement()
{
    return m_DisplacementItem->Read();
}

double DirectController::PulsesPerKm()
{
    return m_SpeedPulsesPerDistance->Read();
}
