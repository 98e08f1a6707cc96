#include "Control/model/MeteredFlow.h"

#include "Control/model/CounterDelta.h"
#include "CoreData/Enumerations.h"
#include "CoreData/FeedbackStartUps.h"
#include "CoreData/LocalFactory.h"

#include <utility>

MeteredFlow::MeteredFlow(Controller& controller, Function& function, std::shared_ptr<ITimeProvider> clock)
    : m_Controller(controller), m_Function(function), m_Clock(std::move(clock))
{
}

MeteredFlow::~MeteredFlow()
{
    if (m_StartUps)
        m_StartUps->changed = nullptr;
}

void MeteredFlow::Follow(const std::string& counterName, BoolItem enabled, SampleItem chainOut)
{
    m_Check = CounterCheck(counterName);
    m_Enabled = std::move(enabled);
    m_ChainOut = std::move(chainOut);
    if (m_StartUps)
        m_StartUps->changed = nullptr;
    m_StartUps = CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(counterName), false);
    m_StartUps->changed = [this](CoreData::Datum<int>&, const int&) { m_Controller.Update(); };
}

// --- Feedback ------------------------------------------------------------------------

bool MeteredFlow::TakeFeedback(const Sample& sample)
{
    const bool first = CounterDelta::IsZero(m_Check.Newest().stamp);
    const Sample before = m_Check.Newest();
    if (!m_Check.Take(sample))
        return false;
    // An output lent to another function runs down no more: its counts are that one's.
    if (m_OutputRunningDown && m_Function.OutputLent())
        m_OutputRunningDown = false;
    // An output the configuration lends to another function passes its counts on, once
    // its own motor has run down.
    if (!Enabled() && !first && !m_OutputRunningDown)
        m_ChainOutCount = static_cast<std::uint16_t>(
            m_ChainOutCount + CounterDelta::Counts(sample.value, static_cast<std::uint16_t>(before.value)));
    m_ChainOut->Write(Sample{m_ChainOutCount, sample.stamp});
    return true;
}

MeteredFlow::Sample MeteredFlow::FeedbackDelta()
{
    const Sample delta = m_Check.Judge(m_Controller.MaxCounts());
    m_HeldUp.Step(m_Clock->Now());
    // A module that started again from rest restarts the loop from the target, as on
    // entering spreading, not from what it wound up to while the module was away; so
    // does one that is starting, at every step until its first frame, so that its first
    // port words are those of the speed of now.
    m_Verdict = SampleVerdict{};
    m_Verdict.countsUnknown = m_Check.Dropped();
    m_Verdict.feedbackHeldUp = m_HeldUp.Spans(m_Check.Newest().stamp, delta.stamp);
    m_Verdict.feedbackLate = m_Check.Late();
    m_Verdict.startedUp = m_Check.StartedUp() || m_Check.StartingUp();
    m_Verdict.framePeriodNs = m_Check.FramePeriodNs();
    return delta;
}

void MeteredFlow::JudgeSpeed(const Sample& speed, const Sample& speedDelta)
{
    m_Verdict.speedHeldUp = !CounterDelta::IsZero(speed.stamp) && m_HeldUp.Spans(speed.stamp, speedDelta.stamp);
}

double MeteredFlow::MeasureRpm(const Sample& feedbackDelta)
{
    const auto counts = static_cast<unsigned short>(feedbackDelta.value);
    m_AverageRpm = m_Controller.AverageRpmWith(counts, feedbackDelta.stamp, m_Check.Bunched(), m_AverageRpm);
    return m_Controller.RpmFromCounts(counts, feedbackDelta.stamp);
}

void MeteredFlow::ForgetRpm()
{
    m_AverageRpm = m_Controller.AverageRpm(0, timespec{0, 0}, true);
}

// --- State and mode --------------------------------------------------------------------

void MeteredFlow::Begin(int state, int mode)
{
    m_State = m_PreviousState = state;
    m_Mode = mode;
    m_Active = m_Controller.SystemActive();
}

bool MeteredFlow::EnterState(int state, bool keepInterval)
{
    m_State = state;
    if (m_State == m_PreviousState)
        return false;
    // Switched off while spreading in closed loop: what the motor still turns out as it
    // runs down is material delivered.
    m_RunningDown = m_PreviousState == ControlState_Spreading && state == ControlState_Off &&
                    m_Mode == ExtendedLoopMode_Closed;
    // While the system is not active there is no running interval to close.
    if (m_Controller.SystemActive() && state == ControlState_Off) {
        if (m_PreviousState == ControlState_Spreading)
            CloseInterval();
        else if (m_PreviousState == ControlState_Unload)
            m_Function.BookUnloadTime();
    }
    if (!keepInterval)
        m_Function.StartInterval();
    return true;
}

// --- Steps -------------------------------------------------------------------------------

void MeteredFlow::StepInactive(const Sample& feedbackDelta)
{
    if (m_State == ControlState_Spreading && m_Mode == ExtendedLoopMode_Closed)
        m_Function.BookCounts(feedbackDelta.value);
    Stand();
}

bool MeteredFlow::StandWithoutOutput(const Sample& feedbackDelta)
{
    if (m_State != ControlState_Spreading || Enabled())
        return false;
    if (m_OutputRunningDown) {
        m_Function.BookCounts(feedbackDelta.value);
        // Read on until the counter stands, for no longer than the module is read on.
        m_OutputRunDown.Take(m_Check.Newest());
        const std::int64_t since = m_OutputRunDown.NewestNs() - m_OutputTakenNs;
        if (m_OutputRunDown.Stands() ||
            since > std::int64_t{CoreData::CounterRunDown::SwitchLimitMs} * 1000000 + m_Check.FramePeriodNs())
            m_OutputRunningDown = false;
    }
    Stand();
    return true;
}

void MeteredFlow::BookRunDown(int counts)
{
    if (m_RunningDown && Enabled())
        m_Function.BookCounts(counts);
}

void MeteredFlow::Stand()
{
    m_Controller.StandBy();
    m_Function.DriveStanding();
    m_Function.StartInterval();
}

// --- Books -------------------------------------------------------------------------------

void MeteredFlow::CloseInterval()
{
    // No spreading time while the system is not active or the function not given its
    // output: the next interval starts now.
    if (m_Controller.SystemActive() && Enabled())
        m_Function.BookInterval();
    else
        m_Function.StartInterval();
}

void MeteredFlow::BookRunningInterval()
{
    if (m_State == ControlState_Spreading && Enabled())
        m_Function.BookInterval();
    else if (m_State == ControlState_Unload)
        m_Function.BookUnloadTime();
}

void MeteredFlow::Resume(bool active, bool everyState)
{
    const bool stopped = m_Active && !active;
    m_Active = active;
    if (!active) {
        // The system stops: the time spread or unloaded until now is booked, as the
        // last step of a lock books it; from here on no step books time.
        if (stopped)
            BookRunningInterval();
        return;
    }
    m_Function.StartInterval();
    if (everyState || m_State == ControlState_Spreading)
        m_Function.RestartLoop();
}

void MeteredFlow::EnabledChanged(bool enabled)
{
    if (m_State != ControlState_Spreading || !m_Controller.SystemActive())
        return;
    if (enabled) {
        // Given its output again: spreading starts as on entering it, the loop from the
        // target.
        m_OutputRunningDown = false;
        m_Function.StartInterval();
        m_Function.RestartLoop();
    } else {
        // The time spread until now is booked; what the motor turns out as it runs down
        // from closed-loop spreading is booked as it comes.
        m_Function.BookInterval();
        m_OutputRunningDown = m_Mode == ExtendedLoopMode_Closed && !m_Function.OutputLent();
        m_OutputRunDown = CoreData::CounterRunDown{};
        m_OutputRunDown.Take(m_Check.Newest());
        m_OutputTakenNs = TimespecToNanoseconds(m_Check.Newest().stamp);
    }
}
