/*
 * Runs one boom liquid as a LiquidController with three lane valves, left, centre and right. The
 * target feedback and the measured rate scale with the summed width of the selected lanes, and the
 * lane valves follow the applied duty. The constructor builds the flow from the Definition's item
 * names and options, starts and connects it, and re-runs Update whenever the lane selection
 * changes. Each control step goes through StepSpreading or StepUnload, then AfterStep, which
 * measures RPM and the actual rate and writes a diagnostic row while debugging. The logging record
 * gets block 0's distance and mode figures and the unload time.
 */
#include "Control/liquid/BoomLiquidController.h"

#include "Control/model/ControllerItems.h"
#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"

#include <stdexcept>
#include <utility>

using namespace ControllerItems;
using CounterDelta::IsZero;

namespace {

// The boom liquids book no on/off time, show the output active while they drive a duty,
// restart the loop whenever the system turns active again and book no calibration time.
LiquidFlow::Options FlowOptions(const BoomLiquidController::Definition& definition)
{
    return {LiquidFlow::OnOffTime::NotBooked,
            LiquidFlow::OutputActive::Output,
            LiquidFlow::EnterSpreading::Continues,
            LiquidFlow::ResumeLoop::Always,
            LiquidFlow::NewMode::KeepsInterval,
            LiquidFlow::CalibrationTime::NotBooked,
            definition.invalidStateMessage,
            definition.unknownStateMessage};
}

// Checked here because the clock is moved into the base constructor call, before the body could
// look at it.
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
    : LiquidController(index, std::move(errorTimer1), std::move(errorTimer2), FlowOptions(definition), "boom liquid",
                       RequiredClock(std::move(clock)),
                       Required(std::move(outputTimer), "Boom liquid controller needs its output timer"),
                       Required(std::move(secondTimer), "Boom liquid controller needs its second timer"),
                       DiagnosticsPath,
                       DiagnosticsHeader(definition.diagnosticsPrefix,
                                         {"Current Time (sec)", "CurrentTime (msec)", "Set Rate", "Feedback Counts",
                                          "Fdbk Time (sec)", "Fdbk Time (msec)", "iRPM", "Avg RPM", "Actual Counts",
                                          "Actual Spd Time (sec)", "Actual Spd Time (msec)", "Duty Cycle %",
                                          "Fdbk Size", "Spd Q Size"})),
      m_Definition(definition),
      m_Lanes(definition.lanes)
{
    // Sets how many rate samples ActualRate averages over.
    m_RateAverage.SetCapacity(RateAverageCapacity);
    // Each lane valve is registered with the outputs; SetLaneOutputs writes the returned handles.
    m_CenterLow = m_Outputs.AddValve(definition.centerLow, LocalCached<bool>(definition.centerLow));
    m_LeftLow = m_Outputs.AddValve(definition.leftLow, LocalCached<bool>(definition.leftLow));
    m_RightLow = m_Outputs.AddValve(definition.rightLow, LocalCached<bool>(definition.rightLow));
    m_CenterWidth = Get<double>(definition.centerWidth);
    m_LeftWidth = Get<double>(definition.leftWidth);
    m_RightWidth = Get<double>(definition.rightWidth);
    MakeFlowItems(definition.flow, Get<double>(definition.flow.displacement, SettingRange::Amount));

    // Start and ConnectFlow run only after every item exists, and the lane handler is connected
    // before the first Update, so any later lane change re-evaluates the controller.
    Start();
    ConnectFlow();
    m_Lanes.OnChange([this] { Update(); });
    Update();
}

// --- Arithmetic ---------------------------------------------------------------------

double BoomLiquidController::ActiveWidth()
{
    // Sums only the selected lanes; for example, left 1.2 and right 1.2 with the centre closed
    // gives 2.4, in the units the width items hold.
    const LiquidLanes::Open lanes = m_Lanes.Selected();
    double width = 0.0;
    if (lanes.left)
        width += m_LeftWidth->Read();
    if (lanes.center)
        width += m_CenterWidth->Read();
    if (lanes.right)
        width += m_RightWidth->Read();
    return width;
}

double BoomLiquidController::ComputeTargetFeedback(unsigned short speedCounts, double setRate)
{
    const double displacement = Displacement();
    const double pulsesPerKm = PulsesPerKm();
    const double width = ActiveWidth();
    // The negated comparisons also reject NaN. Worked case: 100 counts at 1000 pulses/km is 100 m;
    // width 200 makes it 2 m wide, so 200 m². At 10000 m² an area unit and R 50, that needs 1 L.
    // With displacement 100 mL that is 10 rev, and at 10 pulses a revolution it is 100 counts.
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
        // Resetting means that spraying again averages only fresh samples, not rates from before
        // the stop.
        m_RateAverage.Reset();
        return 0.0;
    }
    // Litres a minute over the area sprayed a minute.
    m_RateAverage.Add(FiniteOrZero(rpm * Displacement() * 60.0 * 100.0 * m_Definition.squareMetresPerArea /
                                   (speed * 1000.0 * width * 1000.0)));
    // Worked case: 60 rpm × displacement 100 gives 6 L/min. At speed 10 and width 200, that is 2e9
    // in the denominator against 3.6e11 above, so 180 litres an area unit is added to the average.
    return m_RateAverage.Average();
}

// --- The control step ----------------------------------------------------------------

void BoomLiquidController::AfterStep(const Sample& speed, const Sample& feedback)
{
    // RPM is measured at every step. The actual rate is recomputed only when the speed sample has
    // a non-zero stamp; otherwise it keeps its last value.
    const double instantaneousRpm = m_Flow.MeasureRpm(feedback);
    if (!IsZero(speed.stamp)) {
        const double kph = SmoothRate(SpeedFromCounts(static_cast<unsigned short>(speed.value), speed.stamp));
        m_ActualRate = ActualRate(m_Flow.AverageRpm(), kph);
    }
    if (m_Debug)
        WriteDiagnostics(instantaneousRpm);
}

void BoomLiquidController::DriveValves(int duty)
{
    SetLaneOutputs(duty);
}

void BoomLiquidController::StepSpreading(const Sample& speed, const Sample& feedback)
{
    // With no lane selected nothing can spray: the percentage goes to 0 and is applied, and no
    // distance is booked.
    if (!(ActiveWidth() > 0.0)) {
        WriteCurrentPercentage(0.0);
        m_Flow.ApplyOutput();
        SetLaneOutputs(m_Flow.AppliedDuty());
        return;
    }
    // Distance is counts over pulses per km, 0 when pulses per km is 0; for example, 100 counts at
    // 1000 pulses/km add 0.1.
    m_Flow.accounts.CurrentBlock().distance += DivideOrZero(static_cast<unsigned short>(speed.value), PulsesPerKm());
    SpreadByMode(m_Flow.Mode(), speed, feedback, m_Definition.unknownModeMessage);
    SetLaneOutputs(m_Flow.AppliedDuty());
}

void BoomLiquidController::StepUnload()
{
    if (FunctionSpeedLimit()) {
        // The handler runs the off step at once, before this one goes on.
        m_ControlStateItem->Write(ControlState_Off);
    } else {
        const int unloadPercent = m_UnloadPercent->Read();
        // The output is applied again only when the unload percentage differs or the state was
        // just entered, not at every step.
        if (CurrentPercentage() != static_cast<double>(unloadPercent) || m_Flow.JustEntered()) {
            WriteCurrentPercentage(unloadPercent);
            m_Flow.ApplyOutput();
        }
        // Unloading runs at the unload percentage with every lane valve closed.
        SetLaneOutputs(0);
    }
    // Unload time is booked on both branches, including the step that switches to Off.
    m_Flow.accounts.BookUnloadTime();
}

// --- Diagnostics -------------------------------------------------------------------

void BoomLiquidController::WriteDiagnostics(double instantaneousRpm)
{
    // The row is stamped from the system's monotonic clock, not from the clock the controller was
    // given.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    WriteRowHead(m_Definition.diagnosticsPrefix, now, instantaneousRpm) << "  " << CurrentPercentage();
    m_Diagnostics.EndRow("\r\n");
}

// --- Output ------------------------------------------------------------------------

void BoomLiquidController::SetLaneOutputs(int on)
{
    // Lanes open only while the duty is non-zero and outputs are allowed; otherwise all three are
    // written closed.
    const LiquidLanes::Open lanes = on != 0 && OutputsAllowed() ? m_Lanes.Selected() : LiquidLanes::Open{};
    m_LeftLow->Write(lanes.left);
    m_CenterLow->Write(lanes.center);
    m_RightLow->Write(lanes.right);
}

void BoomLiquidController::OutputsOff()
{
    // The flow zeroes its outputs and the listed display items, then every lane valve is closed.
    m_Flow.OutputsOff({m_SpeedHz, m_SpeedRpm, m_ActualRateItem});
    SetLaneOutputs(0);
}

// --- Totals ------------------------------------------------------------------------

void BoomLiquidController::FillRecord(CoreData::DataLoggingSystemState& record)
{
    // Books and then zeroes, so each record holds the totals since the previous call; PeekRecord
    // leaves them as they are.
    PeekRecord(record);
    m_Flow.accounts.totals.Reset();
}

void BoomLiquidController::PeekRecord(CoreData::DataLoggingSystemState& record) const
{
    // Only block 0 is reported. The record's fields are reached through member pointers in the
    // Definition, so one class serves each boom liquid.
    const UsageTotals& block = m_Flow.accounts.Block(0);
    (record.*m_Definition.distanceBlock).feedback_quantity = block.distance;
    block.FillModes(record.*m_Definition.usageBlock);
    record.*m_Definition.unloadTime = m_Flow.accounts.totals.unloadTime;
}
