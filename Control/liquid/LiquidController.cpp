/*
 * Runs the shell the liquid controllers share around a LiquidFlow. MakeFlowItems fetches the items
 * from the instance's names and hands them to the flow and to the controller model; Start and
 * ConnectFlow dereference those items, so MakeFlowItems runs first. ConnectFlow installs the
 * change handlers, many of which run Update. Update takes the counter deltas, runs the flow's step
 * and the derived AfterStep, then moves the previous samples on. The debug item opens and closes
 * the diagnostic log that WriteRowHead writes to.
 */
#include "Control/liquid/LiquidController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"

#include <functional>
#include <iomanip>
#include <utility>

using namespace ControllerItems;

LiquidController::LiquidController(int index, TimerPtr errorTimer1, TimerPtr errorTimer2,
                                   const LiquidFlow::Options& options, const char* function,
                                   std::shared_ptr<ITimeProvider> clock, TimerPtr outputTimer, TimerPtr secondTimer,
                                   const char* diagnosticsPath, std::string diagnosticsHeader)
    : PrimaryFunctionController(index, std::move(errorTimer1), std::move(errorTimer2)),
      m_Flow(*this, *this, options, function, std::move(clock), std::move(outputTimer), std::move(secondTimer)),
      m_Diagnostics(diagnosticsPath),
      m_DiagnosticsHeader(std::move(diagnosticsHeader))
{
}

LiquidController::~LiquidController()
{
    // The handlers capture this, so they are cleared on items that may outlive the controller.
    if (m_SetRateItem)
        m_SetRateItem->changed = nullptr;
    if (m_DebugFlag)
        m_DebugFlag->changed = nullptr;
    for (const IntItem& item : {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent, m_MaxRpm})
        if (item)
            item->changed = nullptr;
    m_Diagnostics.Close();
}

// With prefix "P: " and columns {"a", "b"} this gives "P: a  b\r\n", because the separator is
// empty before the first column.
std::string LiquidController::DiagnosticsHeader(const char* prefix, std::initializer_list<const char*> columns)
{
    std::string header = prefix;
    const char* separator = "";
    for (const char* column : columns) {
        header += separator;
        header += column;
        separator = "  ";
    }
    return header + "\r\n";
}

void LiquidController::MakeFlowItems(const FlowNames& names, DoubleItem displacement)
{
    m_ControlStateItem = GetEnumeration<ControlState>(names.controlState);
    m_FeedbackCounts = Local<Sample>(names.feedbackCounts);
    // The flow stores the counter name now, and SetItems below passes it to the metered part
    // together with the enabled item.
    m_Flow.CheckFeedback(names.feedbackCounts);
    m_SpeedCounts = Local<Sample>(names.speedCounts);
    m_SetPercent = Get<int>(names.setPercent);
    m_SetRateItem = Get<double>(names.setRate, SettingRange::Amount);
    m_UnloadPercent = Get<int>(names.unloadPercent);
    m_DisplacementPercent = Get<int>(names.displacementPercent);
    m_GenericPercent = Get<int>(names.genericPercent);
    m_MaxRpm = Get<int>(names.maxRpm, SettingRange::Positive);
    m_DebugFlag = Get<bool>(names.debugFlag);
    // The duty item the flow writes is the one m_Outputs.AddDuty returns for the output.
    m_OutputDC = m_Outputs.AddDuty(names.outputDC, LocalCached<int>(names.outputDC));
    m_DisplayDC = DeclareCached<int>(names.displayDC, 0);
    m_OutputActive = GetCached<bool>(names.outputActive);
    m_DisplacementItem = std::move(displacement);
    m_SpeedHz = DeclareCached<double>(names.speedHz, 0.0);
    m_SpeedRpm = DeclareCached<double>(names.speedRpm, 0.0);
    m_ActualRateItem = GetCached<double>(names.actualRate);
    m_Flow.SetItems({m_OutputDC, Local<int>(names.chainIn), Get<bool>(names.enabled),
                     Local<Sample>(names.feedbackChainOut), m_DisplayDC, m_OutputActive,
                     DeclareCached<bool>(names.unloadState, false), m_DisplacementItem,
                     GetCached<double>(names.displacementTurns), GetCached<double>(names.autoVerifyDisplacement)});

    SetDatums(Get<int>(names.pulsesPerRevolution, SettingRange::Positive),
              Get<int>(names.closedLoopGain, SettingRange::Gain), Get<bool>(names.feedbackError),
              Get<bool>(names.secondStageError), Get<bool>(names.rangeError), Get<bool>(names.manualEnabled),
              Get<bool>(names.manualActive), GetEnumeration<ExtendedLoopMode>(names.mode),
              GetEnumeration<ExtendedLoopMode>(names.loopMode), Local<double>(names.currentPercentage),
              names.currentPercentage);
}

void LiquidController::Start()
{
    WriteCurrentPercentage(0.0);
    m_SecondStageError->Write(false);
    m_Flow.accounts.StartInterval();
    m_Flow.Begin(static_cast<int>(m_ControlStateItem->Read()), static_cast<int>(m_Mode->Read()));
    m_SetRate = m_SetRateItem->Read();
    m_Debug = m_DebugFlag->Read();
    UpdateMaxCounts();
    // The first speed delta is taken from the present sample (or from now), not from zero.
    m_Flow.StartCounting(m_SpeedCounts->Read());

    // The display and the output both start at the flow's applied duty, and the measurements start
    // at the flow's present values.
    m_DisplayDC->Write(m_Flow.AppliedDuty());
    m_OutputDC->Write(m_Flow.AppliedDuty());
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
}

void LiquidController::ConnectFlow()
{
    using IntHandler = std::function<void(CoreData::Datum<int>&, const int&)>;
    m_Flow.Connect(m_ControlStateItem, m_FeedbackCounts, m_SpeedCounts, [this] { Update(); });
    m_DebugFlag->changed = [this](CoreData::Datum<bool>&, const bool& on) { OnDebugFlagChanged(on); };
    // One handler serves the four percentage items, so a change to any of them runs a step. The
    // maximum RPM only recomputes the maximum counts.
    const IntHandler update = [this](CoreData::Datum<int>&, const int&) { Update(); };
    for (const IntItem& item : {m_SetPercent, m_UnloadPercent, m_DisplacementPercent, m_GenericPercent})
        item->changed = update;
    m_SetRateItem->changed = [this](CoreData::Datum<double>&, const double& rate) { OnSetRateChanged(rate); };
    m_LoopMode->changed = [this](ExtendedLoopMode mode) { OnLoopModeChanged(mode); };
    m_MaxRpm->changed = [this](CoreData::Datum<int>&, const int&) { SetMaxCountsFromMaxRpm(); };
    // The duty the output held when bound, not the chain value: while the function is
    // enabled a chained duty stops the output until the next apply.
    m_Flow.BindChain();
    // During calibration the flow's second tick publishes the turns instead of calling this
    // handler.
    m_Flow.OnSecondTick([this] { OnSecondTimer(); });
}

// --- The control step ----------------------------------------------------------------

void LiquidController::Update()
{
    TakeNewest();
    const Sample feedback = m_Flow.FeedbackDelta();
    const Sample speed = m_Flow.SpeedDelta();
    m_Flow.JudgeSpeed(speed);

    m_Flow.Step(speed, feedback);
    AfterStep(speed, feedback);

    // The newest samples, which a nested step may have moved on, are the previous
    // ones of the next step.
    TakeNewest();

    // Advance makes the samples just used the previous ones, so the next step's deltas start here.
    m_Flow.Advance();
}

void LiquidController::SpreadByMode(int mode, const Sample& speed, const Sample& feedback,
                                    const char* unknownModeMessage)
{
    switch (mode) {
    case ExtendedLoopMode_Closed:
        // With always false, the output is applied only when the closed-loop step asks for it. The
        // litres are booked and the feedback and range errors are checked either way.
        m_Flow.SpreadClosed(speed, feedback, m_SetRate, false);
        break;
    case ExtendedLoopMode_Open:
        ResetErrors();
        // Open loop derives the percentage from the speed and the set rate on each step.
        WriteCurrentPercentage(OpenLoopPercent(speed, m_SetRate));
        m_Flow.ApplyOutput();
        m_Flow.CloseInterval();
        break;
    case ExtendedLoopMode_Manual:
        ResetErrors();
        // Manual writes and applies only on a change: a current 40.0 with a set percent of 40
        // leaves the output alone.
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
        // The reported error keeps the flow's Step from clearing the error condition on this step.
        m_Flow.ReportError(unknownModeMessage);
        break;
    }
}

void LiquidController::StepCalibration(unsigned short feedbackDelta)
{
    // When the function speed limit is hit, the flow writes the off state instead and drives
    // nothing here.
    m_Flow.StepCalibration(feedbackDelta, m_DisplacementPercent->Read());
}

void LiquidController::StepGenericPercent()
{
    // The valves follow only when the percentage changed or the state was just entered.
    m_Flow.HoldPercent(m_GenericPercent->Read());
}

// --- Handlers ----------------------------------------------------------------------

void LiquidController::UpdateMaxCounts()
{
    SetMaxCountsFromMaxRpm();
}

void LiquidController::SetMaxCountsFromMaxRpm()
{
    SetMaxCounts(m_MaxRpm->Read());
}

void LiquidController::OnSystemActiveChanged(bool active)
{
    PrimaryFunctionController::OnSystemActiveChanged(active);
    // The base handles the activity first, and the flow resumes afterwards.
    m_Flow.Resume(active);
}

void LiquidController::OnModeChanged(ExtendedLoopMode mode)
{
    // The flow closes the old mode's interval where its options or a mode without a timespan need
    // it, then takes the new mode, so this step runs in the new mode.
    m_Flow.ModeChanged(mode);
    Update();
}

void LiquidController::OnSetRateChanged(double rate)
{
    // The rate is stored before the step, so the step spreads at the new rate.
    m_SetRate = rate;
    Update();
}

void LiquidController::OnSecondTimer()
{
    m_SpeedHz->Write(m_Flow.Frequency());
    m_SpeedRpm->Write(m_Flow.AverageRpm());
    m_ActualRateItem->Write(m_ActualRate);
    m_Flow.PublishDuty();
}

void LiquidController::OnDebugFlagChanged(bool on)
{
    m_Debug = on;
    // The log opens with the header given at construction and closes when the flag turns off.
    if (on)
        m_Diagnostics.Open(m_DiagnosticsHeader);
    else
        m_Diagnostics.Close();
}

std::ostream& LiquidController::WriteRowHead(const char* prefix, const timespec& now, double instantaneousRpm)
{
    using CounterDelta::MillisecondPart;
    const Sample& feedback = m_Flow.Feedback();
    const Sample& speed = m_Flow.Speed();
    // Dropped while no file is open; the fixed format stays on the stream.
    std::ostream& out = m_Diagnostics.Stream();
    // Columns are two spaces apart, as in DiagnosticsHeader, and each setw width holds only for
    // the next value.
    return out << prefix << now.tv_sec << "  " << std::setw(3) << MillisecondPart(now) << "  " << m_SetRate << "  "
               << std::setw(5) << feedback.value << "  " << feedback.stamp.tv_sec << "  " << std::setw(4)
               << MillisecondPart(feedback.stamp) << "  " << std::fixed << std::setprecision(2) << instantaneousRpm
               << "  " << m_Flow.AverageRpm() << "  " << std::setw(5) << speed.value << "  " << speed.stamp.tv_sec
               << "  " << std::setw(4) << MillisecondPart(speed.stamp);
}

double LiquidController::Displacement()
{
    return m_DisplacementItem->Read();
}

double LiquidController::PulsesPerKm()
{
    return m_SpeedPulsesPerDistance->Read();
}
