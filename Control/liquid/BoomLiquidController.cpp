#include "Control/liquid/BoomLiquidController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <stdexcept>
#include <string>
#include <utility>

using namespace ControllerItems;
using CounterDelta::IsZero;
using CounterDelta::MillisecondPart;

namespace {

const char* const HeaderColumns[] = {"CurrentTime (msec)", "Set Rate", "Feedback Counts", "Fdbk Time (sec)",
                                     "Fdbk Time (msec)", "iRPM", "Avg RPM", "Actual Counts",
                                     "Actual Spd Time (sec)", "Actual Spd Time (msec)", "Duty Cycle %",
                                     "Fdbk Size", "Spd Q Size"};

std::string Header(const char* prefix)
{
    std::string header = std::string(prefix) + "Current Time (sec)";
    for (const char* column : HeaderColumns)
        header += std::string("  ") + column;
    return header + "\r\n";
}

// The boom liquids take the feedback counter from their first sample on, book no
// on/off time, show the output active while they drive a duty, restart the loop
// whenever the system turns active again, book no calibration time and log an
// invalid state or mode at every step.
LiquidFlow::Options FlowOptions(const BoomLiquidController::Definition& definition)
{
    return {LiquidFlow::FeedbackStart::FirstSample,
            LiquidFlow::OnOffTime::NotBooked,
            LiquidFlow::OutputActive::Output,
            LiquidFlow::EnterSpreading::Continues,
            LiquidFlow::ResumeLoop::Always,
            LiquidFlow::NewMode::KeepsInterval,
            LiquidFlow::CalibrationTime::NotBooked,
            LiquidFlow::ErrorLog::EveryStep,
            definition.invalidStateMessage,
            definition.unknownStateMessage};
}

std::shared_ptr<ITimeProvider> RequiredClock(std::shared_ptr<ITimeProvider> clock)
{
    if (!clock)
        throw std::invalid_argument("Boom liquid controller needs its clock");
    return clock;
}

} // namespace

BoomLiquidController::BoomLiquidController(const Definition& definition, int index, TimerPtr outputTimer,
                                           TimerPtr secondTimer, TimerPtr errorTimer1, TimerPtr errorTimer2,
                                           std::shared_ptr<ITimeProvider> clock)
    : PrimaryFunctionController(index, std::move(errorTimer1), std::move(errorTimer2)),
      m_Definition(definition),
      m_Flow(*this, *this, FlowOptions(definition), "boom liquid", RequiredClock(std::move(clock)),
             Required(std::move(outputTimer), "Boom liquid controller needs its output timer"),
             Required(std::move(secondTimer), "Boom liquid controller needs its second timer")),
      m_Diagnostics(DiagnosticsPath)
{
    m_RateAverage.SetCapacity(RateAverageCapacity);
    TakeItems();

    WriteCurrentPercentage(0.0);
    m_SecondStageError->Write(false);
    m_Flow.accounts.StartInterval();
    m_Flow.Begin(static_cast<int>(m_ControlStateItem->Read()), static_cast<int>(m_Mode->Read()));
    m_SetRate = m_SetRateItem->Read();
    m_Debug = m_DebugFlag->Read();
    UpdateMaxCounts();
    m_Flow.StartCounting(m_FeedbackCounts->Read(), m_SpeedCounts->Read());

    m_DisplayDC->Write(m_Flow.AppliedDuty());
    m_OutputDC->Write(m_Flow.AppliedDuty());
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);

    ConnectHandlers();
    Update();
}

BoomLiquidController::~BoomLiquidController()
{
    m_SetRateItem->changed = nullptr;
    for (const BoolItem& item : {m_DebugFlag, m_LeftLane, m_CenterLane, m_RightLane})
        item->changed = nullptr;
    for (const IntItem& item :
         {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent, m_MaxRpm})
        item->changed = nullptr;
    m_Diagnostics.Close();
}

void BoomLiquidController::TakeItems()
{
    const Definition& names = m_Definition;
    m_CenterLow = m_Outputs.AddValve(names.centerLow, LocalCached<bool>(names.centerLow));
    m_CenterLane = Get<bool>(names.centerLaneActive);
    m_DebugFlag = Get<bool>(names.debugFlag);
    const BoolItem enabled = Get<bool>(names.enabled);
    m_LeftLow = m_Outputs.AddValve(names.leftLow, LocalCached<bool>(names.leftLow));
    m_LeftLane = Get<bool>(names.leftLaneActive);
    m_MultiLane = Get<bool>(names.multiLaneEnabled);
    const BoolItem outputActive = GetCached<bool>(names.outputActive);
    m_RightLow = m_Outputs.AddValve(names.rightLow, LocalCached<bool>(names.rightLow));
    m_RightLane = Get<bool>(names.rightLaneActive);
    const BoolItem unloadState = DeclareCached<bool>(names.unloadState, false);
    const IntItem chainIn = Local<int>(names.chainIn);
    m_DisplacementPercent = Get<int>(names.displacementPercent);
    m_DisplayDC = DeclareCached<int>(names.displayDC, 0);
    m_GenericPercent = Get<int>(names.genericPercent);
    m_SetPercent = Get<int>(names.setPercent);
    m_MaxRpm = Get<int>(names.maxRpm, SettingRange::Positive);
    m_OutputDC = m_Outputs.AddDuty(names.outputDC, LocalCached<int>(names.outputDC));
    m_UnloadPercent = Get<int>(names.unloadPercent);
    m_SetRateItem = Get<double>(names.setRate, SettingRange::Amount);
    const DoubleItem autoVerifyDisplacement = GetCached<double>(names.autoVerifyDisplacement);
    m_CenterWidth = Get<double>(names.centerWidth);
    m_DisplacementItem = Get<double>(names.displacement, SettingRange::Amount);
    m_ActualRateItem = GetCached<double>(names.actualRate);
    m_SpeedHz = DeclareCached<double>(names.speedHz, 0.0);
    m_LeftWidth = Get<double>(names.leftWidth);
    m_RightWidth = Get<double>(names.rightWidth);
    m_SpeedRpm = DeclareCached<double>(names.speedRpm, 0.0);
    const DoubleItem displacementTurns = GetCached<double>(names.displacementTurns);
    m_ControlStateItem = GetEnumeration<ControlState>(names.controlState);
    const SampleItem feedbackChainOut = Local<Sample>(names.feedbackChainOut);
    m_FeedbackCounts = Local<Sample>(names.feedbackCounts);
    m_Flow.CheckFeedback(names.feedbackCounts);
    m_SpeedCounts = Local<Sample>(names.speedCounts);
    m_Flow.SetItems({m_OutputDC, chainIn, enabled, feedbackChainOut, m_DisplayDC, outputActive, unloadState,
                     m_DisplacementItem, displacementTurns, autoVerifyDisplacement});

    SetDatums(Get<int>(names.pulsesPerRevolution, SettingRange::Positive),
              Get<int>(names.closedLoopGain, SettingRange::Gain), Get<bool>(names.feedbackError),
              Get<bool>(names.secondStageError), Get<bool>(names.rangeError), Get<bool>(names.manualEnabled),
              Get<bool>(names.manualActive), GetEnumeration<ExtendedLoopMode>(names.mode),
              GetEnumeration<ExtendedLoopMode>(names.loopMode), Local<double>(names.currentPercentage),
              names.currentPercentage);
}

void BoomLiquidController::ConnectHandlers()
{
    using IntHandler = std::function<void(CoreData::Datum<int>&, const int&)>;
    m_Flow.Connect(m_ControlStateItem, m_FeedbackCounts, m_SpeedCounts, [this] { Update(); });
    m_DebugFlag->changed = [this](CoreData::Datum<bool>&, const bool& on) { OnDebugFlagChanged(on); };
    for (const BoolItem& item : {m_LeftLane, m_CenterLane, m_RightLane})
        item->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    const IntHandler update = [this](CoreData::Datum<int>&, const int&) { Update(); };
    for (const IntItem& item : {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent})
        item->changed = update;
    m_SetRateItem->changed = [this](CoreData::Datum<double>&, const double& rate) { OnSetRateChanged(rate); };
    m_LoopMode->changed = [this](ExtendedLoopMode mode) { OnLoopModeChanged(mode); };
    m_MaxRpm->changed = [this](CoreData::Datum<int>&, const int&) { UpdateMaxCounts(); };
    // Duty 0 (what the output held when bound), not the chain value: while the
    // function is enabled a chained duty stops the output until the next apply.
    m_Flow.BindChain();
    m_Flow.OnSecondTick([this] { OnSecondTimer(); });
}

// --- Arithmetic ---------------------------------------------------------------------

void BoomLiquidController::UpdateMaxCounts()
{
    SetMaxCounts(m_MaxRpm->Read());
}

double BoomLiquidController::ActiveWidth()
{
    if (!m_MultiLane->Read())
        return m_CenterWidth->Read();
    double width = 0.0;
    if (m_LeftLane->Read())
        width += m_LeftWidth->Read();
    if (m_CenterLane->Read())
        width += m_CenterWidth->Read();
    if (m_RightLane->Read())
        width += m_RightWidth->Read();
    return width;
}

double BoomLiquidController::ComputeTargetFeedback(unsigned short speedCounts, double setRate)
{
    const double displacement = Displacement();
    const double pulsesPerKm = PulsesPerKm();
    const double width = ActiveWidth();
    if (!(displacement > 0.0) || !(pulsesPerKm > 0.0) || !(width > 0.0))
        return 0.0;
    // n pulses are 1000 n / S metres, W / 100 metres wide; R litres on each area
    // unit of the rate, D millilitres and P counts a revolution.
    return FiniteOrZero(speedCounts * setRate * PulsesPerRevolution() * 1000.0 * 1000.0 /
                        (displacement * pulsesPerKm * 100.0 * m_Definition.squareMetresPerArea) * width);
}

double BoomLiquidController::ActualRate(double rpm, double speed)
{
    const double width = ActiveWidth();
    // No width or no displacement: nothing sprayed to measure, and no stale average.
    if (speed == 0.0 || rpm == 0.0 || !(width > 0.0) || !(Displacement() > 0.0)) {
        m_RateAverage.Reset();
        return 0.0;
    }
    // Litres a minute over the area sprayed a minute.
    m_RateAverage.Add(FiniteOrZero(rpm * Displacement() * 60.0 * 100.0 * m_Definition.squareMetresPerArea /
                                   (speed * 1000.0 * width * 1000.0)));
    return m_RateAverage.Average();
}

// --- The control step ----------------------------------------------------------------

void BoomLiquidController::Update()
{
    const Sample feedback = m_Flow.FeedbackDelta();
    const Sample speed = m_Flow.SpeedDelta();

    m_Flow.Step(speed, feedback);

    // Measurements.
    const double instantaneousRpm = m_Flow.MeasureRpm(feedback);
    if (!IsZero(speed.stamp)) {
        const double kph = SmoothRate(SpeedFromCounts(static_cast<unsigned short>(speed.value), speed.stamp));
        m_ActualRate = ActualRate(m_Flow.AverageRpm(), kph);
    }
    if (m_Debug)
        WriteDiagnostics(instantaneousRpm);

    m_Flow.Advance();
}

void BoomLiquidController::StepGenericPercent()
{
    m_Flow.HoldPercent(m_GenericPercent->Read());
}

void BoomLiquidController::DriveValves(int duty)
{
    SetLaneOutputs(duty);
}

void BoomLiquidController::StepSpreading(const Sample& speed, const Sample& feedback)
{
    if (!(ActiveWidth() > 0.0)) {
        WriteCurrentPercentage(0.0);
        m_Flow.ApplyOutput();
        SetLaneOutputs(m_Flow.AppliedDuty());
        return;
    }
    m_Flow.accounts.CurrentBlock().distance += DivideOrZero(static_cast<unsigned short>(speed.value), PulsesPerKm());
    switch (m_Flow.Mode()) {
    case ExtendedLoopMode_Closed:
        m_Flow.SpreadClosed(speed, feedback, m_SetRate, false);
        break;
    case ExtendedLoopMode_Open:
        ResetErrors();
        WriteCurrentPercentage(OpenLoopPercent(speed, m_SetRate));
        m_Flow.ApplyOutput();
        m_Flow.CloseInterval();
        break;
    case ExtendedLoopMode_Manual:
        ResetErrors();
        if (CurrentPercentage() != static_cast<double>(m_SetPercent->Read())) {
            WriteCurrentPercentage(m_SetPercent->Read());
            m_Flow.ApplyOutput();
        }
        m_Flow.CloseInterval();
        break;
    default:
        WriteCurrentPercentage(0.0);
        m_Flow.ApplyOutput();
        // On/off included: no time, and none carried into the next booking.
        m_Flow.CloseInterval();
        m_Flow.ReportError(m_Definition.unknownModeMessage);
        break;
    }
    SetLaneOutputs(m_Flow.AppliedDuty());
}

void BoomLiquidController::StepUnload()
{
    if (FunctionSpeedLimit()) {
        // The handler runs the off step at once, before this one goes on.
        m_ControlStateItem->Write(ControlState_Off);
    } else {
        const int unloadPercent = m_UnloadPercent->Read();
        if (CurrentPercentage() != static_cast<double>(unloadPercent) || m_Flow.JustEntered()) {
            WriteCurrentPercentage(unloadPercent);
            m_Flow.ApplyOutput();
        }
        SetLaneOutputs(0);
    }
    m_Flow.accounts.BookUnloadTime();
}

void BoomLiquidController::StepCalibration(unsigned short feedbackDelta)
{
    m_Flow.StepCalibration(feedbackDelta, m_DisplacementPercent->Read());
}

// --- Handlers ----------------------------------------------------------------------

void BoomLiquidController::OnSystemActiveChanged(bool active)
{
    PrimaryFunctionController::OnSystemActiveChanged(active);
    m_Flow.Resume(active);
}

void BoomLiquidController::OnModeChanged(ExtendedLoopMode mode)
{
    m_Flow.ModeChanged(mode);
    Update();
}

void BoomLiquidController::OnSetRateChanged(double rate)
{
    m_SetRate = rate;
    Update();
}

void BoomLiquidController::OnSecondTimer()
{
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
    m_Flow.PublishDuty();
}

void BoomLiquidController::OnDebugFlagChanged(bool on)
{
    m_Debug = on;
    if (on)
        m_Diagnostics.Open(Header(m_Definition.diagnosticsPrefix));
    else
        m_Diagnostics.Close();
}

void BoomLiquidController::WriteDiagnostics(double instantaneousRpm)
{
    // Dropped while no file is open; the fixed format stays on the stream.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const Sample& feedback = m_Flow.Feedback();
    const Sample& speed = m_Flow.Speed();
    std::ostream& out = m_Diagnostics.Stream();
    out << m_Definition.diagnosticsPrefix << now.tv_sec << "  " << std::setw(3) << MillisecondPart(now) << "  "
        << m_SetRate << "  " << std::setw(5) << feedback.value << "  " << feedback.stamp.tv_sec << "  "
        << std::setw(4) << MillisecondPart(feedback.stamp) << "  " << std::fixed << std::setprecision(2)
        << instantaneousRpm << "  " << m_Flow.AverageRpm() << "  " << std::setw(5) << speed.value << "  "
        << speed.stamp.tv_sec << "  " << std::setw(4) << MillisecondPart(speed.stamp) << "  "
        << CurrentPercentage();
    m_Diagnostics.EndRow("\r\n");
}

// --- Output ------------------------------------------------------------------------

void BoomLiquidController::SetLaneOutputs(int on)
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
    m_LeftLow->Write(left);
    m_CenterLow->Write(center);
    m_RightLow->Write(right);
}

void BoomLiquidController::OutputsOff()
{
    m_Flow.OutputsOff({m_SpeedHz, m_SpeedRpm, m_ActualRateItem});
    SetLaneOutputs(0);
}

// --- Totals ------------------------------------------------------------------------

void BoomLiquidController::FillRecord(CoreData::DataLoggingSystemState& record)
{
    const UsageTotals& block = m_Flow.accounts.Block(0);
    (record.*m_Definition.distanceBlock).feedback_quantity = block.distance;
    block.FillModes(record.*m_Definition.usageBlock);
    record.*m_Definition.unloadTime = m_Flow.accounts.totals.unloadTime;
    m_Flow.accounts.totals.Reset();
}

double BoomLiquidController::Displacement()
{
    return m_DisplacementItem->Read();
}

double BoomLiquidController::PulsesPerKm()
{
    return m_SpeedPulsesPerDistance->Read();
}
