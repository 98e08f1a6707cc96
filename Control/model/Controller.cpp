#include "Control/model/Controller.h"

#include "Control/model/CounterDelta.h"
#include "Control/model/Division.h"
#include "Control/model/Milliseconds.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/WriteCachedDatum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

constexpr double MaximumLevelFactor = 1.05;
const char* const BothErrorTimers = "Controller needs both error timers";

Controller::ModeItem MakeModePlaceholder()
{
    return MakeEnumerationFromDatum<ExtendedLoopMode>(CoreData::DiscreteDatum<int>::Create());
}

} // namespace

Controller::Controller(int index, TimerPtr feedbackErrorTimer, TimerPtr rangeErrorTimer)
    : m_FeedbackError(CoreData::DiscreteDatum<bool>::Create()),
      m_SecondStageError(CoreData::DiscreteDatum<bool>::Create()),
      m_RangeError(CoreData::DiscreteDatum<bool>::Create()),
      m_ManualEnabled(CoreData::DiscreteDatum<bool>::Create()),
      m_ManualActive(CoreData::DiscreteDatum<bool>::Create()),
      m_Mode(MakeModePlaceholder()),
      m_LoopMode(MakeModePlaceholder()),
      m_FeedbackErrorTimer(Required(std::move(feedbackErrorTimer), BothErrorTimers)),
      m_RangeErrorTimer(Required(std::move(rangeErrorTimer), BothErrorTimers)),
      m_CurrentPercentage(CoreData::DiscreteDatum<double>::Create()),
      m_Index(index),
      m_PulsesPerRevolution(CoreData::DiscreteDatum<int>::Create()),
      m_ClosedLoopGain(CoreData::DiscreteDatum<int>::Create())
{
    CoreData::Factory* factory = CoreData::Factory::latest();
    m_SystemActive = factory->Get<bool>("SystemActive");
    m_FunctionSpeedLimit = factory->Get<bool>("FunctionSpeedLimit");
    m_SpreaderLocked = factory->Get<bool>("SpreaderLocked");
    m_VehicleMoving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    m_SpeedWindow = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);

    m_FeedbackErrorTimer->handler = [this](CoreData::ITimer&) { OnFeedbackErrorTimer(); };
    m_RangeErrorTimer->handler = [this](CoreData::ITimer&) { OnRangeErrorTimer(); };
    m_SystemActive->changed = [this](CoreData::Datum<bool>&, const bool& active) { OnSystemActiveChanged(active); };
    m_VehicleMoving->changed = [this](CoreData::Datum<bool>&, const bool& moving) { OnVehicleMovingChanged(moving); };
    m_FunctionSpeedLimit->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };

    BindHandlers();
}

Controller::~Controller()
{
    // The timers and the items handed in through SetDatums may outlive this object;
    // none of them may call into it afterwards.
    m_FeedbackErrorTimer->handler = nullptr;
    m_RangeErrorTimer->handler = nullptr;
    for (const BoolItem& item : {m_SystemActive, m_VehicleMoving, m_FunctionSpeedLimit, m_SpreaderLocked,
                                 m_ManualEnabled, m_ManualActive})
        item->changed = nullptr;
    m_PulsesPerRevolution->changed = nullptr;
    m_Mode->changed = nullptr;
    m_LoopMode->changed = nullptr;
}

void Controller::SetDatums(IntItem pulsesPerRevolution, IntItem closedLoopGain, BoolItem feedbackError,
                           BoolItem secondStageError, BoolItem rangeError, BoolItem manualEnabled,
                           BoolItem manualActive, ModeItem mode, ModeItem loopMode, DoubleItem currentPercentage,
                           const char* percentageName)
{
    if (percentageName != nullptr)
        m_PercentRange.Rename(percentageName);
    // The placeholders go; their handlers must not outlive the swap.
    m_PulsesPerRevolution->changed = nullptr;
    m_ManualEnabled->changed = nullptr;
    m_ManualActive->changed = nullptr;
    m_Mode->changed = nullptr;
    m_LoopMode->changed = nullptr;

    m_PulsesPerRevolution = std::move(pulsesPerRevolution);
    m_ClosedLoopGain = std::move(closedLoopGain);
    m_FeedbackError = CoreData::WriteCachedDatum<bool>::Wrap(feedbackError);
    m_SecondStageError = CoreData::WriteCachedDatum<bool>::Wrap(secondStageError);
    m_RangeError = CoreData::WriteCachedDatum<bool>::Wrap(rangeError);
    m_ManualEnabled = std::move(manualEnabled);
    m_ManualActive = std::move(manualActive);
    m_Mode = std::move(mode);
    m_LoopMode = std::move(loopMode);
    m_CurrentPercentage = CoreData::WriteCachedDatum<double>::Wrap(currentPercentage);
    BindHandlers();
}

void Controller::BindHandlers()
{
    ResetErrors();
    m_PulsesPerRevolution->changed = [this](CoreData::Datum<int>&, const int&) { UpdateMaxCounts(); };
    m_Mode->changed = [this](ExtendedLoopMode mode) { OnModeChanged(mode); };
    m_LoopMode->changed = [this](ExtendedLoopMode) { EvaluateMode(); };
    m_ManualEnabled->changed = [this](CoreData::Datum<bool>&, const bool&) { EvaluateMode(); };
    m_ManualActive->changed = [this](CoreData::Datum<bool>&, const bool&) { EvaluateMode(); };
    m_SpreaderLocked->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    EvaluateMode();
}

Controller::TimerPtr Controller::Required(TimerPtr timer, const char* message)
{
    if (!timer)
        throw std::invalid_argument(message);
    return timer;
}

// Setting off again, after a stop or a lost speed, the closed loop starts from the
// target alone.
void Controller::OnVehicleMovingChanged(bool moving)
{
    if (moving)
        RestartLoop();
    Update();
}

void Controller::OnModeChanged(ExtendedLoopMode)
{
    Update();
}

void Controller::EvaluateMode()
{
    const ExtendedLoopMode mode = SelectMode();
    if (mode != m_Mode->Read())
        m_Mode->Write(mode);
}

ExtendedLoopMode Controller::SelectMode()
{
    const ExtendedLoopMode loopMode = m_LoopMode->Read();
    if (loopMode == ExtendedLoopMode_OnOff)
        return ExtendedLoopMode_OnOff;
    if (loopMode == ExtendedLoopMode_Manual)
        return ExtendedLoopMode_Manual;
    if (m_ManualEnabled->Read() && m_ManualActive->Read())
        return ExtendedLoopMode_Manual;
    if (loopMode == ExtendedLoopMode_Open)
        return ExtendedLoopMode_Open;
    return ExtendedLoopMode_Closed;
}

void Controller::OnSystemActiveChanged(bool)
{
    ResetErrors();
    m_SecondStageError->Write(false);
}

bool Controller::ClosedLoopStep(const Sample& speed, double setRate, const timespec& speedTime,
                                const Sample& feedback, const timespec& feedbackTime, const SampleVerdict& verdict)
{
    // 1. Take in the new feedback sample, as the verdict has it. A module that started
    // again restarts the loop, whatever else came with it.
    m_FramePeriodNs = verdict.framePeriodNs;
    if (m_Loop.newFeedbackSample)
        TakeFeedback(feedback, feedbackTime, verdict);
    if (verdict.startedUp)
        RestartLoop();

    const std::int64_t speedMs = Milliseconds(speed.stamp);
    if (speedMs > 0)
        m_StepMs = speedMs;

    // 2. A restart, or the loop going on after it stood, takes effect at once, in whatever
    // step comes first (one run by a change of the state carries no speed sample), from
    // the speed of now: no step runs on the level of before it. Without a speedometer the
    // speed of now is the step's speed sample: a step without one waits for the next.
    const bool asked = m_Loop.asked != Asked::Nothing;
    if (asked && (speedMs > 0 || m_SpeedWindow->Read().state != SpeedWindow::None)) {
        Rebase(speed, setRate, speedTime);
        return Output(Hold());
    }
    // 3. Nothing to step on.
    if (!m_Loop.newSpeedSample || asked)
        return Standing();
    m_Loop.newSpeedSample = false;
    // The speed counts came while the program was held up, the outputs perhaps off, and
    // were read out of order with the feedback of that time: the loop stands where it
    // stood, neither integrating the target of that time nor correcting by the feedback of
    // it, and goes on from there (rebase, recovery).
    if (verdict.speedHeldUp) {
        HeldUp();
        return Output(Hold());
    }
    // 4. Hold or correct.
    return Output(Step(speed, setRate, speedTime));
}

// A sample counted before the restart, read after it (the modules' frames and the
// vehicle's are read in their own order), measures nothing the restarted loop drove: it
// neither ends the wait for the first feedback nor enters the counts; nor does one read
// before the first speed sample of a restart taken in a step without one.
void Controller::TakeFeedback(const Sample& feedback, const timespec& feedbackTime, const SampleVerdict& verdict)
{
    m_Loop.newFeedbackSample = false;
    FirstFeedback& first = m_Loop.first;
    if (first.awaited && (first.untilSpeedStep || (first.since && *first.since > feedbackTime))) {
        m_Loop.taken.newest = feedbackTime;
        return;
    }
    // A sample that came late is taken at the time its counts reach to (MadeBy); one whose
    // counts are not known counts as what the rate gives over its whole interval.
    const bool late = verdict.feedbackLate && !verdict.countsUnknown;
    const timespec time = late ? MadeBy(feedback, feedbackTime) : feedbackTime;
    if (verdict.feedbackHeldUp) {
        HeldUp();
    } else if (m_Loop.heldOver && !m_Loop.span.Counting()) {
        // The gap the loop held its level over, and the samples that come late after it:
        // what they tell of it is no correction of the loop's steps. It counts afresh from
        // the first sample that comes on time.
        m_Loop.taken.sinceLastStep += feedback.value;
        PushSample(feedback, late);
        m_Loop.rebase = true;
        m_Loop.heldOver = late;
    } else if (verdict.countsUnknown && m_Loop.span.Counting()) {
        // Counts it does not know before it has a rate to count them by: the loop counts
        // afresh from this sample.
        CountFrom(feedbackTime);
    } else if (verdict.countsUnknown) {
        m_Loop.taken.sinceLastStep +=
            FeedbackRate() * static_cast<double>(MillisecondsBetween(m_Loop.taken.newest, feedbackTime));
    } else if (m_Loop.span.Counting()) {
        TakeCounts(feedback, time, late);
    } else {
        m_Loop.taken.sinceLastStep += feedback.value;
        PushSample(feedback, late);
    }
    m_Loop.taken.newest = time;
    first.awaited = false;
}

Controller::Drive Controller::Step(const Sample& speed, double setRate, const timespec& speedTime)
{
    // While the restart's window is short, the level rises with it as it grows.
    if (m_Loop.provisional)
        RaiseToWindow(speed, setRate);
    const std::int64_t speedMs = Milliseconds(speed.stamp);
    const double target = FiniteOrZero(ComputeTargetFeedback(static_cast<unsigned short>(speed.value), setRate));
    LoopSpan& span = m_Loop.span;
    const bool newCounts = span.TakeNewCounts();
    // Should no feedback come for as long as the error machine waits, the loop
    // integrates again, so that it sees the missing feedback.
    if (span.Counting() && !newCounts && !m_Loop.first.awaited &&
        (!span.From() || MillisecondsFromTo(*span.From(), speedTime) >= FeedbackErrorDelayMs))
        span.Stop();
    if (HoldingForFeedback(speedTime)) {
        // No feedback since the start or the restart: hold the level, keeping what the
        // step asked. With no counts to correct by, C stays 0.
        span.Ask(target, speedTime, speedMs);
        m_Loop.taken.sinceLastStep = 0.0;
        m_Loop.taken.extrapolated = 0.0;
        return Hold();
    }
    if (!span.Counting() && (m_Loop.heldOver || FeedbackOverdue(speedTime))) {
        m_Loop.heldOver = true;
        // Feedback overdue, or late after it: the level holds until a sample comes on
        // time, and the loop counts afresh from it.
        return Hold();
    }
    if (span.Counting() && !newCounts && !m_Loop.rebase) {
        // No rate of this level known yet, and no feedback in this step: the loop holds and
        // corrects at the next step that brings some, over the whole span.
        span.Ask(target, speedTime, speedMs);
        return Hold();
    }
    return Correct(speed, setRate, speedTime, target);
}

// Compare the counts that arrived with the target. The counts are taken to the speed
// time: extrapolated from the last feedback sample when it is older, taken back when it
// is newer (frames that waited on the modules' bus are read before those of the
// vehicle's). Where the loop counts by spans, both are those of the span since it last
// corrected.
Controller::Drive Controller::Correct(const Sample& speed, double setRate, const timespec& speedTime, double target)
{
    const int gain = ClosedLoopGain() / 5;
    Taken& taken = m_Loop.taken;
    const double extrapolated =
        FeedbackRate() * static_cast<double>(MillisecondsFromTo(taken.newest, speedTime));
    const double actual = extrapolated + (taken.sinceLastStep - taken.extrapolated);
    double asked = target;
    std::int64_t spanMs = Milliseconds(speed.stamp);
    if (m_Loop.span.Counting()) {
        const LoopSpan::Closed closed = m_Loop.span.Close(target, speedTime, spanMs);
        asked = closed.asked;
        if (closed.milliseconds)
            spanMs = *closed.milliseconds;
    }
    taken.sinceLastStep = 0.0;
    taken.extrapolated = extrapolated;

    const double wanted = m_Loop.level + asked * gain;
    const double correction = actual * gain;
    if (m_Loop.rebase) {
        // The counts before the newest feedback sample are not known (a hold-up): from this
        // speed time on they are counted afresh, and the level holds.
        m_Loop.rebase = false;
        return Hold();
    }
    if (m_Loop.recovery.on && Recovering(actual, AskedOver(speed, setRate, spanMs), spanMs, speedTime)) {
        // The motor comes back up to speed after a hold-up: the level it stood at is what
        // the rate asks, and what it has not yet turned is no shortfall.
        return Drive{m_Loop.level * 100.0, correction};
    }
    if (correction < wanted) {
        m_Loop.level = wanted - correction;
        return Drive{m_Loop.level * 100.0, correction};
    }
    m_Loop.level = 0.1;
    return Drive{10.0, correction};
}

// 5. to 8. The percentage of the maximum counts, the saturation and the error flags.
bool Controller::Output(const Drive& drive)
{
    double percent = 0.0;
    if (m_MaxCounts == 0) {
        m_SaturatedWithoutFeedback = false;
        m_SaturatedWithFeedback = false;
    } else {
        percent = drive.raw / static_cast<double>(m_MaxCounts);
        if (percent >= 100.0) {
            percent = 100.0;
            const double ceiling = MaximumLevelFactor * static_cast<double>(m_MaxCounts);
            if (ceiling < m_Loop.level)
                m_Loop.level = ceiling;
            if (drive.correction == 0.0) {
                m_SaturatedWithoutFeedback = true;
            } else {
                m_SaturatedWithFeedback = true;
                m_SaturatedWithoutFeedback = false;
            }
        } else {
            m_SaturatedWithoutFeedback = false;
            m_SaturatedWithFeedback = false;
        }
    }
    PublishErrorFlags();
    if (!VehicleMoving()) {
        m_SaturatedWithoutFeedback = false;
        m_SaturatedWithFeedback = false;
        percent = 0.0;
    }
    WriteCurrentPercentage(percent);
    return true;
}

bool Controller::Standing()
{
    if (VehicleMoving())
        return false;
    m_SaturatedWithoutFeedback = false;
    m_SaturatedWithFeedback = false;
    WriteCurrentPercentage(0.0);
    return true;
}

void Controller::StartAfresh(double level, const std::optional<timespec>& since)
{
    m_Loop = Loop{};
    m_Loop.level = level;
    m_Loop.first.since = since;
    if (since)
        m_Loop.span.StartAt(*since);
}

void Controller::CountFrom(const timespec& from)
{
    m_Loop.taken.sinceLastStep = 0.0;
    m_Loop.taken.extrapolated = 0.0;
    m_Loop.taken.samples.Clear();
    m_Loop.taken.rate = 0.0;
    m_Loop.span.CountFrom(from);
}

// The rate goes over the newest samples that span a second and two of the module's
// frame periods, no more: a module that reports every second, its frames a hair more or
// less than a second apart, has two of them, whatever the one it sent last. A short sample
// (frames read back to back after they waited, or that reached the bus late and then
// bunched) joins the newest entry: its counts came in that one's time as much as in its
// own. While the motor comes back up after a hold-up, its samples say nothing of what it
// turns at its level: the rate stands at what it turned at it before.
void Controller::PushSample(const Sample& feedback, bool late)
{
    if (m_Loop.recovery.on && m_Loop.recovery.afterHoldUp)
        return;
    auto& samples = m_Loop.taken.samples;
    const std::int64_t nanoseconds = TimespecToNanoseconds(feedback.stamp);
    if (nanoseconds < RpmWindow::ShortestEntryNs && !samples.Empty())
        samples.AddToNewest(feedback.value, nanoseconds);
    else
        samples.PushJoined(feedback.value, nanoseconds, RpmWindow::ShortestEntryNs);
    samples.KeepAtLeast(std::max(RateWindowNs, 2 * m_FramePeriodNs));
    // Over samples that came late (their counts not yet all there: the rest of a bunch may
    // follow) the rate stands; the next sample on time takes them in.
    if (!late)
        m_Loop.taken.rate = samples.Nanoseconds() < m_FramePeriodNs
                                ? 0.0
                                : DivideOrZero(static_cast<double>(samples.Counts()) * 1e6,
                                               static_cast<double>(samples.Nanoseconds()));
}

// Frames that a bus held back come bunched after a gap, each with its period's counts,
// stamped when they came: the first after the gap says its counts reach to the end of the
// gap, and taken so against the extrapolation over the gap it reads as a shortfall, the
// counts bunched behind it as a surplus, each in the step it came in. Their counts were
// made one after the other from the sample before the gap on, at about the rate the motor
// turned before it: so they are taken, however they are bunched, at the time that rate
// gives them after the sample before (never later than they came); the loop goes on from
// there as it went over the gap, extrapolating at that rate, until a sample comes on time.
timespec Controller::MadeBy(const Sample& feedback, const timespec& feedbackTime) const
{
    const double rate = FeedbackRate();
    const std::int64_t before = TimespecToNanoseconds(m_Loop.taken.newest);
    const std::int64_t came = TimespecToNanoseconds(feedbackTime);
    if (rate <= 0.0 || before <= 0 || before > came)
        return feedbackTime;
    const double made = static_cast<double>(before) + static_cast<double>(feedback.value) / rate * 1e6;
    return made < static_cast<double>(came) ? NanosecondsToTimespec(static_cast<std::int64_t>(made)) : feedbackTime;
}

void Controller::TakeCounts(const Sample& feedback, const timespec& feedbackTime, bool late)
{
    // The first sample after a restart (the one that ends its wait) spans the time since
    // the module's frame before it: some of the time before the restart, at the level of
    // then or standing, and the motor's coming up to the restarted level. Over a step or
    // two of the loop (a module's usual frame period) that is the loop's ordinary
    // correction. A slow module's sample spans many steps: it only starts the count, as
    // after a hold-up, for taken against the restart's first step alone its counts would
    // pull the level far below the rate, and over the steps since the restart the motor's
    // coming up would count as a shortfall of its level and drive it beyond the rate.
    const bool first = m_Loop.first.awaited;
    if (first && m_Loop.first.since && Milliseconds(feedback.stamp) > 2 * m_StepMs) {
        CountFrom(feedbackTime);
        return;
    }
    m_Loop.taken.sinceLastStep += feedback.value;
    PushSample(feedback, late);
    m_Loop.span.Take(feedback.value, late ? MillisecondsBetween(m_Loop.taken.newest, feedbackTime)
                                          : Milliseconds(feedback.stamp));
    if (first)
        m_Loop.span.StartsAt(
            NanosecondsToTimespec(TimespecToNanoseconds(feedbackTime) - TimespecToNanoseconds(feedback.stamp)));
}

// A restart asked for with no speed known (the truck standing, a set-off whose first
// samples hold no count for sure) starts at 0 and waits: the level of before it is the
// level of another speed. Going on from where it stood, the loop keeps its level for the
// speed that level was for, scaled to the speed of now (where either is not known, as it
// stood: it stood with the truck, or no speedometer gives a window); the motor, at rest
// meanwhile, comes back up to what it turned at that level, scaled alike, before the loop
// corrects again, so that its spinning up is no shortfall.
void Controller::Rebase(const Sample& speed, double setRate, const timespec& speedTime)
{
    const SpeedWindow window = WindowOfNow(speed);
    const Loop before = m_Loop;
    bool settled = true;
    double level = before.level;
    double scale = 1.0;
    if (before.asked == Asked::Restart) {
        level = RestartLevel(window, setRate, settled);
    } else {
        const double now = CountsPerSecond(window);
        if (now > 0.0 && before.levelSpeed > 0.0 && window.state != SpeedWindow::None)
            scale = now / before.levelSpeed;
        level = before.level * scale;
    }
    // The wait for the first feedback counts from the step's speed time, or, in a step
    // without a speed sample, from the next one's: a module's frame in between (its start
    // run, one read just after the restart) measures next to nothing of the new level.
    const bool speedStep = before.newSpeedSample && Milliseconds(speed.stamp) > 0;
    StartAfresh(level, speedStep ? std::optional<timespec>(speedTime) : std::nullopt);
    m_Loop.first.untilSpeedStep = !speedStep;
    m_Loop.provisional = !settled;
    if (before.asked == Asked::Continue) {
        m_Loop.recovery.on = true;
        m_Loop.recovery.rate = before.levelRate * scale;
    } else if (window.counts <= 0) {
        m_Loop.asked = Asked::Restart;
    }
}

// The speed a restart takes is the speedometer's over its window, not the step's one
// sample: a sample may be short (a frame that reached the bus late and the next one on
// time; the first after setting off again, whose reference came late) or sparse (a
// pulse of a slow hub in one sample), its counts far from the truck's speed over its
// time. Without a speedometer the step's sample stands for the window, over no less
// than a speed sample's period.
SpeedWindow Controller::WindowOfNow(const Sample& speed)
{
    SpeedWindow window = m_SpeedWindow->Read();
    if (window.state != SpeedWindow::None) {
        if (Milliseconds(window.span) <= 0)
            window.counts = 0;
        return window;
    }
    window.counts = Milliseconds(speed.stamp) > 0 ? speed.value : 0;
    window.span = speed.stamp;
    if (Milliseconds(window.span) < SpeedSamplePeriodMs)
        window.span = timespec{0, SpeedSamplePeriodMs * 1000000L};
    return window;
}

double Controller::CountsPerSecond(const SpeedWindow& window)
{
    return DivideOrZero(static_cast<double>(std::max(window.counts, 0)) * 1000.0,
                        static_cast<double>(Milliseconds(window.span)));
}

double Controller::RestartLevel(const SpeedWindow& window, double setRate, bool& settled)
{
    settled = window.state != SpeedWindow::Short;
    // The window never holds more counts than a 16-bit sample.
    const double target = FiniteOrZero(
        ComputeTargetFeedback(static_cast<unsigned short>(std::clamp(window.counts, 0, 65535)), setRate));
    return DivideOrZero(target * 1000.0 * 60.0, static_cast<double>(Milliseconds(window.span)));
}

void Controller::RaiseToWindow(const Sample& speed, double setRate)
{
    if (speed.value == 0)
        return;
    bool settled = true;
    m_Loop.level = std::max(m_Loop.level, RestartLevel(WindowOfNow(speed), setRate, settled));
    m_Loop.provisional = !settled;
}

bool Controller::FeedbackOverdue(const timespec& speedTime) const
{
    if (FeedbackRate() <= 0.0 || CounterDelta::IsZero(m_Loop.taken.newest))
        return false;
    return TimespecToNanoseconds(speedTime) - TimespecToNanoseconds(m_Loop.taken.newest) >
           std::max(FeedbackOverdueNs, 3 * m_FramePeriodNs);
}

void Controller::HeldUp()
{
    m_Loop.rebase = true;
    if (!m_Loop.recovery.on)
        m_Loop.recovery.rate = FeedbackRate();
    m_Loop.recovery.on = true;
    m_Loop.recovery.afterHoldUp = true;
    m_Loop.recovery.since.reset();
}

double Controller::AskedOver(const Sample& speed, double setRate, std::int64_t milliseconds)
{
    bool settled = true;
    return RestartLevel(WindowOfNow(speed), setRate, settled) / 60000.0 * static_cast<double>(milliseconds);
}

bool Controller::Recovering(double actual, double target, std::int64_t milliseconds, const timespec& speedTime)
{
    Recovery& recovery = m_Loop.recovery;
    if (!recovery.on)
        return false;
    if (!recovery.since)
        recovery.since = speedTime;
    // Once the motor turns as it did at this level before the hold-up, or delivers what
    // the rate asks at the speed of now (over the speedometer's window: a sparse hub's
    // step may ask a count or none, far from what the truck's speed asks), the loop
    // corrects again; a motor comes up to speed well within the limit, after which the
    // loop corrects whatever it does.
    const bool back = (target > 0.0 && actual >= target) || actual >= recovery.rate * static_cast<double>(milliseconds);
    if (back || MillisecondsBetween(*recovery.since, speedTime) >= RecoveryLimitMs)
        recovery.on = false;
    return recovery.on;
}

bool Controller::HoldingForFeedback(const timespec& speedTime)
{
    FirstFeedback& first = m_Loop.first;
    if (!first.awaited)
        return false;
    if (!first.since) {
        first.since = speedTime;
        m_Loop.span.StartAt(speedTime);
    }
    first.untilSpeedStep = false;
    // Feedback that never comes is a fault the error machine must see: the loop
    // integrates again, from here.
    if (MillisecondsBetween(*first.since, speedTime) >= FeedbackErrorDelayMs) {
        first.awaited = false;
        m_Loop.span.Stop();
    }
    return first.awaited;
}

void Controller::StandBy()
{
    ResetErrors();
    WriteCurrentPercentage(0.0);
    const Loop before = m_Loop;
    StartAfresh(before.level, std::nullopt);
    m_Loop.levelSpeed = before.levelSpeed;
    m_Loop.levelRate = before.levelRate;
    m_Loop.asked = before.asked;
}

void Controller::LoopStands()
{
    const SpeedWindow window = m_SpeedWindow->Read();
    m_Loop.levelSpeed = window.state == SpeedWindow::None ? 0.0 : CountsPerSecond(window);
    m_Loop.levelRate = FeedbackRate();
}

void Controller::ContinueLoop()
{
    if (m_Loop.asked == Asked::Nothing)
        m_Loop.asked = Asked::Continue;
}

double Controller::OpenLoopPercent(const Sample& speed, double setRate)
{
    if (!VehicleMoving())
        return 0.0;
    const double target = FiniteOrZero(ComputeTargetFeedback(static_cast<unsigned short>(speed.value), setRate));
    const std::int64_t milliseconds = Milliseconds(speed.stamp);
    if (milliseconds <= 0)
        return m_OpenLoopPercent;
    // Maximum counts x milliseconds in 64 bits: in 32 bits the product wraps after a
    // long gap between speed samples and the percentage comes out far too large.
    const std::uint64_t fullScale = static_cast<std::uint64_t>(m_MaxCounts) * static_cast<std::uint64_t>(milliseconds);
    double percent = DivideOrZero(target * 100.0 * 1000.0 * 60.0, static_cast<double>(fullScale));
    if (percent > 100.0)
        percent = 100.0;
    m_OpenLoopPercent = percent;
    return percent;
}

double Controller::ComputeRpm(unsigned counts, const timespec& duration, int pulsesPerRevolution)
{
    if (duration.tv_sec > 3)
        return -1.0;
    const std::int64_t nanoseconds = TimespecToNanoseconds(duration);
    if (nanoseconds <= 0)
        return -1.0;
    const double revolutions = DivideOrZero(counts, pulsesPerRevolution);
    return revolutions * 1e9 / static_cast<double>(nanoseconds) * 60.0;
}

double Controller::RpmFromCounts(unsigned short counts, const timespec& duration)
{
    return ComputeRpm(counts, duration, PulsesPerRevolution());
}

double Controller::AverageRpm(int counts, const timespec& duration, bool reset)
{
    if (reset) {
        m_Rpm.Clear();
        return 0.0;
    }
    const std::int64_t nanoseconds = TimespecToNanoseconds(duration);
    if (!m_Rpm.Add(counts, nanoseconds))
        return 0.0;
    return WindowRpm();
}

double Controller::JoinNewestRpm(int counts, const timespec& duration)
{
    if (!m_Rpm.Add(counts, TimespecToNanoseconds(duration), true))
        return 0.0;
    return WindowRpm();
}

double Controller::AverageRpmWith(int counts, const timespec& duration, bool bunched, double average)
{
    if (bunched)
        return JoinNewestRpm(counts, duration);
    if (TimespecToNanoseconds(duration) > 0)
        return AverageRpm(counts, duration, false);
    return average;
}

double Controller::WindowRpm()
{
    const double rpm = RpmFromCounts(m_Rpm.Counts(), m_Rpm.Duration());
    return rpm < 0.0 ? 0.0 : rpm;
}

double Controller::RevolutionsFromCounts(unsigned counts)
{
    return DivideOrZero(counts, PulsesPerRevolution());
}

unsigned Controller::ScalePercent(unsigned percent, unsigned low, unsigned high)
{
    if (percent == 0)
        return 0;
    return low + percent * (high - low) / 100u;
}

void Controller::ResetErrors()
{
    m_FeedbackErrorStage = 0;
    m_FeedbackErrorTimer->SetEnabled(false);
    m_FeedbackError->Write(false);
    m_SaturatedWithoutFeedback = false;
    m_PreviousSaturatedWithoutFeedback = false;
    m_RangeErrorLatched = 0;
    m_RangeErrorTimer->SetEnabled(false);
    m_RangeError->Write(false);
    m_SaturatedWithFeedback = false;
    m_PreviousSaturatedWithFeedback = false;
}

void Controller::CheckFeedbackError()
{
    if (m_SaturatedWithoutFeedback != m_PreviousSaturatedWithoutFeedback) {
        if (m_SaturatedWithoutFeedback) {
            m_FeedbackErrorTimer->SetInterval(FeedbackErrorDelayMs);
            m_FeedbackErrorTimer->SetEnabled(true);
        } else {
            m_FeedbackErrorTimer->SetEnabled(false);
            m_FeedbackErrorStage = 0;
        }
        m_PreviousSaturatedWithoutFeedback = m_SaturatedWithoutFeedback;
    }
    if (m_FeedbackTimerExpired) {
        if (m_SaturatedWithoutFeedback && m_FeedbackErrorStage == 0) {
            m_FeedbackErrorTimer->SetInterval(SecondStageDelayMs);
            m_FeedbackErrorTimer->SetEnabled(true);
            m_FeedbackErrorStage = 1;
        } else if (m_SaturatedWithoutFeedback && m_FeedbackErrorStage == 1) {
            m_SecondStageError->Write(true);
            m_FeedbackErrorTimer->SetEnabled(false);
        }
        m_FeedbackTimerExpired = false;
    }
}

void Controller::CheckRangeError()
{
    if (m_SaturatedWithFeedback != m_PreviousSaturatedWithFeedback) {
        if (m_SaturatedWithFeedback) {
            m_RangeErrorTimer->SetInterval(RangeErrorDelayMs);
            m_RangeErrorTimer->SetEnabled(true);
        } else {
            m_RangeErrorTimer->SetEnabled(false);
            m_RangeErrorLatched = 0;
        }
        m_PreviousSaturatedWithFeedback = m_SaturatedWithFeedback;
    }
    if (m_RangeTimerExpired) {
        if (m_SaturatedWithFeedback)
            m_RangeErrorLatched = 1;
        m_RangeTimerExpired = false;
    }
}

void Controller::PublishErrorFlags()
{
    if (m_FeedbackErrorStage == 1) {
        m_FeedbackError->Write(true);
        m_RangeError->Write(false);
    } else {
        m_FeedbackError->Write(false);
        m_RangeError->Write(m_RangeErrorLatched == 1);
    }
}

void Controller::OnFeedbackErrorTimer()
{
    m_FeedbackTimerExpired = true;
    CheckFeedbackError();
}

void Controller::OnRangeErrorTimer()
{
    m_RangeTimerExpired = true;
    CheckRangeError();
}

int Controller::PulsesPerRevolution()
{
    return m_PulsesPerRevolution->Read();
}

int Controller::ClosedLoopGain()
{
    return m_ClosedLoopGain->Read();
}

bool Controller::VehicleMoving()
{
    return m_VehicleMoving->Read();
}

bool Controller::FunctionSpeedLimit()
{
    return m_FunctionSpeedLimit->Read();
}

bool Controller::SpreaderLocked()
{
    return m_SpreaderLocked->Read();
}

bool Controller::SystemActive()
{
    return m_SystemActive->Read();
}

bool Controller::OutputsAllowed()
{
    return SystemActive() && !SpreaderLocked();
}

void Controller::WriteCurrentPercentage(double percent)
{
    m_CurrentPercentage->Write(m_PercentRange.Hold(FiniteOrZero(percent)));
}

double Controller::CurrentPercentage()
{
    return m_CurrentPercentage->Read();
}
