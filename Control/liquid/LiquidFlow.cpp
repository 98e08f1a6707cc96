#include "Control/liquid/LiquidFlow.h"

#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"

#include <utility>

LiquidFlow::LiquidFlow(Controller& controller, Steps& steps, const Options& options, const char* function,
                       std::shared_ptr<ITimeProvider> clock, TimerPtr outputTimer, TimerPtr secondTimer)
    : accounts(function, clock),
      m_Controller(controller),
      m_Options(options),
      m_Steps(steps),
      m_Metered(controller, *this, clock),
      m_OutputTimer(std::move(outputTimer)),
      m_SecondTimer(std::move(secondTimer)),
      m_Clock(std::move(clock))
{
}

LiquidFlow::~LiquidFlow()
{
    if (m_OutputTimer)
        m_OutputTimer->handler = nullptr;
    if (m_SecondTimer)
        m_SecondTimer->handler = nullptr;
    if (m_Items.chainIn)
        m_Items.chainIn->changed = nullptr;
    if (m_Items.enabled)
        m_Items.enabled->changed = nullptr;
    if (m_StateItem)
        m_StateItem->changed = nullptr;
    for (const SampleItem& item : {m_FeedbackItem, m_SpeedItem})
        if (item)
            item->changed = nullptr;
    if (m_Items.displacementTurns)
        m_Items.displacementTurns->changed = nullptr;
}

void LiquidFlow::SetItems(const Items& items)
{
    m_Items = items;
    m_Metered.Follow(m_CounterName, m_Items.enabled, m_Items.feedbackChainOut);
    m_OutputTimer->handler = [this](CoreData::ITimer&) {
        if (State() == ControlState_Off || State() == ControlState_Spreading)
            ApplyOutput();
    };
}

void LiquidFlow::CheckFeedback(const std::string& counterName)
{
    m_CounterName = counterName;
    if (m_Items.enabled)
        m_Metered.Follow(m_CounterName, m_Items.enabled, m_Items.feedbackChainOut);
}

void LiquidFlow::BindChain()
{
    const int boundDuty = m_Items.duty->Read();
    m_Items.chainIn->changed = [this, boundDuty](CoreData::Datum<int>&, const int&) { SetOutput(boundDuty); };
}

void LiquidFlow::OnSecondTick(std::function<void()> handler)
{
    m_SecondTimer->handler = [this, handler = std::move(handler)](CoreData::ITimer&) {
        if (State() == ControlState_Calibration)
            PublishTurns();
        else
            handler();
    };
}

void LiquidFlow::Connect(const ControlStateItem& state, const SampleItem& feedback,
                         const SampleItem& speed, std::function<void()> update)
{
    m_Update = std::move(update);
    m_StateItem = state;
    m_FeedbackItem = feedback;
    m_SpeedItem = speed;
    m_StateItem->changed = [this](ControlState newState) {
        const bool spreading = State() == ControlState_Spreading;
        if (EnterState(newState)) {
            // A loop that goes on through leaving and entering spreading goes on at the
            // speed of then: the level it kept is scaled to the speed of now.
            if (spreading)
                m_Controller.LoopStands();
            if (newState == ControlState_Spreading) {
                if (m_Options.enterSpreading == EnterSpreading::RestartsLoop)
                    m_Controller.RestartLoop();
                else
                    m_Controller.ContinueLoop();
            }
        }
        m_Update();
        Settle();
    };
    m_FeedbackItem->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) {
        // A value that did not come from the bus is no sample.
        if (!TakeFeedback(sample))
            return;
        m_Controller.SampleArrived(true);
        m_Update();
    };
    m_SpeedItem->changed = [this](CoreData::Datum<Sample>&, const Sample& sample) {
        TakeSpeed(sample);
        m_Controller.SampleArrived(false);
        m_Update();
    };
    m_Items.displacementTurns->changed = [this](CoreData::Datum<double>&, const double& turns) {
        if (turns == 0.0)
            m_Turns = 0.0;
    };
    m_Items.enabled->changed = [this](CoreData::Datum<bool>&, const bool& enabled) {
        m_Metered.EnabledChanged(enabled);
        m_Update();
    };
}

// --- The step ------------------------------------------------------------------------------

void LiquidFlow::Step(const Sample& speed, const Sample& feedback)
{
    // A step that reports no error ends the error condition; a step nested in this
    // one (a state written from an unload or a calibration) decides for itself.
    const bool outerError = m_StepError;
    m_StepError = false;
    StepByState(speed, feedback);
    if (!m_StepError)
        m_Error.Clear();
    m_StepError = outerError;
}

bool LiquidFlow::KnowsState(int state)
{
    return (state >= ControlState_Off && state <= ControlState_FixedHigh) || state == ControlState_Unload ||
           state == ControlState_Calibration || state == ControlState_GenericPercent;
}

void LiquidFlow::StepByState(const Sample& speed, const Sample& feedback)
{
    Steps& steps = m_Steps;
    if (!m_Controller.SystemActive()) {
        // The pump and the valves stay off and the loop stands. What the pump still
        // turns out as it runs down after spreading in closed loop is booked.
        m_Metered.StepInactive(feedback);
        return;
    }
    // Not given its output (its implement is not in use, or the configuration lends
    // the output to another function): the law does not run, nothing is booked but the
    // run-down of the pump whose output was taken, and the output carries the chained
    // duty.
    if (m_Metered.StandWithoutOutput(feedback))
        return;
    const auto feedbackDelta = static_cast<unsigned short>(feedback.value);
    switch (State()) {
    case ControlState_Off:
        StepOff(feedbackDelta);
        break;
    case ControlState_Spreading:
        steps.StepSpreading(speed, feedback);
        break;
    case ControlState_FixedLow:
        SetOutput(1);
        steps.DriveValves(1);
        break;
    case ControlState_FixedHigh:
        SetOutput(100);
        steps.DriveValves(100);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        ReportError(m_Options.invalidStateMessage);
        SetOutput(0);
        steps.DriveValves(0);
        break;
    case ControlState_Unload:
        steps.StepUnload();
        break;
    case ControlState_Calibration:
        steps.StepCalibration(feedbackDelta);
        break;
    case ControlState_GenericPercent:
        steps.StepGenericPercent();
        break;
    default:
        SetOutput(0);
        steps.DriveValves(0);
        ReportError(m_Options.unknownStateMessage);
        break;
    }
}

// --- Intake --------------------------------------------------------------------------

void LiquidFlow::StartCounting(const Sample& speed)
{
    m_Speed = speed;
    // The first interval runs from now, or from the sample there is.
    m_PreviousSpeedTime = m_Clock->Now();
    CounterDelta::MoveOn(speed, m_PreviousSpeedCount, m_PreviousSpeedTime);
}

void LiquidFlow::Take(const Sample& feedback, const Sample& speed)
{
    m_Metered.TakeFeedback(feedback);
    m_Speed = speed;
}

LiquidFlow::Sample LiquidFlow::SpeedDelta() const
{
    return CounterDelta::Since(m_Speed, m_PreviousSpeedCount, m_PreviousSpeedTime);
}

void LiquidFlow::Advance()
{
    m_Metered.Advance();
    CounterDelta::MoveOn(m_Speed, m_PreviousSpeedCount, m_PreviousSpeedTime);
}

double LiquidFlow::Frequency() const
{
    return m_Controller.PulsesPerRevolution() * AverageRpm() / 60.0;
}

// --- State and mode --------------------------------------------------------------------

bool LiquidFlow::EnterState(int state)
{
    if (state == ControlState_Unload)
        m_Items.unloadState->Write(true);
    else if (state == ControlState_Off)
        m_Items.unloadState->Write(false);
    // A calibration that ends in off is booked by the off step, from its start.
    const bool calibrationBooked = m_Options.calibrationTime == CalibrationTime::Manual &&
                                   PreviousState() == ControlState_Calibration && state == ControlState_Off;
    const bool changed = m_Metered.EnterState(state, calibrationBooked);
    m_SecondTimer->SetInterval(state == ControlState_Calibration ? CalibrationIntervalMs : SecondIntervalMs);
    return changed;
}

void LiquidFlow::StepOff(unsigned short feedbackDelta)
{
    m_Controller.ResetErrors();
    m_Controller.WriteCurrentPercentage(0.0);
    m_Steps.DriveValves(0);
    ApplyOutput();
    if (PreviousState() == ControlState_Calibration) {
        AddTurns(feedbackDelta);
        PublishTurns();
        if (m_Options.calibrationTime == CalibrationTime::Manual)
            accounts.BookTime(UsageTotals::Manual);
    } else {
        m_Metered.BookRunDown(feedbackDelta);
    }
}

void LiquidFlow::SpreadClosed(const Sample& speed, const Sample& feedback, double rate, bool always)
{
    if (m_Controller.ClosedLoopStep(speed, rate, m_Speed.stamp, feedback, Feedback().stamp, m_Metered.Verdict()) ||
        always)
        ApplyOutput();
    CloseInterval();
    accounts.BookLitres(LitresFromCounts(static_cast<unsigned short>(feedback.value)));
    m_Controller.CheckFeedbackError();
    m_Controller.CheckRangeError();
}

bool LiquidFlow::DrivePercent(int percent)
{
    if (m_Controller.CurrentPercentage() == static_cast<double>(percent) && !JustEntered())
        return false;
    m_Controller.WriteCurrentPercentage(percent);
    ApplyOutput();
    return true;
}

void LiquidFlow::HoldPercent(int percent)
{
    if (DrivePercent(percent))
        m_Steps.DriveValves(m_AppliedDuty);
}

void LiquidFlow::StepCalibration(unsigned short feedbackDelta, int percent)
{
    AddTurns(feedbackDelta);
    if (m_Controller.FunctionSpeedLimit()) {
        // The handler runs the off step at once, before this one goes on.
        m_StateItem->Write(ControlState_Off);
        return;
    }
    DrivePercent(percent);
    m_Steps.DriveValves(m_AppliedDuty);
}

void LiquidFlow::Resume(bool active)
{
    m_Metered.Resume(active, m_Options.resumeLoop == ResumeLoop::Always);
}

void LiquidFlow::ModeChanged(int mode)
{
    // The interval of a mode that books no time is not carried into the new mode.
    UsageTotals::Timespan which = UsageTotals::ClosedLoop;
    const bool booksTime = UsageTotals::TimespanOf(BookedMode(), which);
    if (State() == ControlState_Spreading && (m_Options.newMode == NewMode::ClosesInterval || !booksTime))
        CloseInterval();
    m_Metered.SetMode(mode);
}

// --- Calibration -------------------------------------------------------------------------

void LiquidFlow::AddTurns(unsigned short counts)
{
    m_Turns += m_Controller.RevolutionsFromCounts(counts);
}

void LiquidFlow::PublishTurns()
{
    m_Items.displacementTurns->Write(m_Turns);
    m_Items.autoVerifyDisplacement->Write(m_Items.displacement->Read() * m_Items.displacementTurns->Read() * 0.001);
}

double LiquidFlow::LitresFromCounts(unsigned counts)
{
    return AmountFromCounts(counts, m_Items.displacement->Read() / 1000.0, m_Controller.PulsesPerRevolution());
}

int LiquidFlow::BookedMode() const
{
    return m_Options.onOffTime == OnOffTime::Manual && Mode() == ExtendedLoopMode_OnOff ? ExtendedLoopMode_Manual
                                                                                          : Mode();
}

void LiquidFlow::BookInterval()
{
    // No time for a mode without a timespan: the next interval starts now.
    UsageTotals::Timespan which = UsageTotals::ClosedLoop;
    if (UsageTotals::TimespanOf(BookedMode(), which))
        accounts.BookTime(which);
    else
        accounts.StartInterval();
}

// --- Output ------------------------------------------------------------------------------

void LiquidFlow::SetOutput(int duty)
{
    if (!m_Controller.OutputsAllowed()) {
        m_AppliedDuty = 0;
        m_Items.duty->Write(0);
        if (m_Options.outputActive == OutputActive::Output)
            m_Items.outputActive->Write(false);
        return;
    }
    const bool enabled = m_Items.enabled->Read();
    if (enabled) {
        m_Items.duty->Write(duty);
    } else {
        // Not configured: the output chain passes through.
        const int chained = m_Items.chainIn->Read();
        m_Items.duty->Write(chained);
        m_AppliedDuty = chained;
    }
    if (m_Options.outputActive == OutputActive::Output)
        m_Items.outputActive->Write(enabled && duty > 0);
}

void LiquidFlow::ApplyOutput()
{
    m_AppliedDuty = static_cast<int>(m_Controller.CurrentPercentage());
    SetOutput(m_AppliedDuty);
}

void LiquidFlow::PublishDuty()
{
    // What the output drives, also in the fixed states, which leave the applied duty
    // (the loop's) as it was.
    m_Items.displayDC->Write(m_Items.enabled->Read() ? m_Items.duty->Read() : 0);
}

void LiquidFlow::ReportError(const char* message)
{
    m_StepError = true;
    m_Error.Report(message);
}

void LiquidFlow::BookCounts(int counts)
{
    accounts.BookLitres(LitresFromCounts(static_cast<unsigned short>(counts)));
}

void LiquidFlow::DriveStanding()
{
    ApplyOutput();
    m_Steps.DriveValves(0);
}

void LiquidFlow::OutputsOff(std::initializer_list<DoubleItem> published)
{
    SetOutput(0);
    m_Items.displayDC->Write(0);
    for (const DoubleItem& item : published)
        item->Write(0.0);
}
