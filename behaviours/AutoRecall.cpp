/*
 * Runs the auto-recall state machine for one configured recall. The constructor binds the
 * data-store items and the in-process cancel broadcast, and it hooks their change events and the
 * timer. Every such event runs Evaluate, which hands the recall to the current state's Handle and
 * calls ownerHook when IsRecalling flips. The states are shared static objects, so m_State is only
 * a pointer into them, and it starts at Reset. The cancel paths (the broadcast, Enable and
 * Disable) change state outside Evaluate and use ReportEnded to tell the owner.
 */
#include "behaviours/AutoRecall.h"

#include "behaviours/AutoRecallStateDisabled.h"
#include "behaviours/AutoRecallStateEStopped.h"
#include "behaviours/AutoRecallStateHome.h"
#include "behaviours/AutoRecallStateRecalling.h"
#include "behaviours/AutoRecallStateReset.h"
#include "behaviours/AutoRecallStateStopped.h"
#include "behaviours/AutoRecallStateStuck.h"
#include "behaviours/InputBinding.h"
#include "behaviours/RunList.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <stdexcept>
#include <utility>

namespace {

// The in-process broadcast that stops every running recall.
const char* const CancelAllName = "CancelAllAutoRecalls";

std::shared_ptr<CoreData::Datum<bool>> GetStoreBool(const char* name)
{
    return CoreData::Factory::latest()->Get<bool>(name);
}

// A private item with a fixed value. The constructor gives an unbound activation the value off and
// an unbound enable the value on, so a recall without AddActivation is never activated and one
// without AddEnable is never disabled.
std::shared_ptr<CoreData::Datum<bool>> BoolHolder(bool value)
{
    auto holder = CoreData::DiscreteDatum<bool>::Create();
    holder->Write(value);
    return holder;
}

} // namespace

const AutoRecallStateReset AutoRecall::Reset;
const AutoRecallStateRecalling AutoRecall::Recalling;
const AutoRecallStateHome AutoRecall::Home;
const AutoRecallStateStopped AutoRecall::Stopped;
const AutoRecallStateDisabled AutoRecall::Disabled;
const AutoRecallStateStuck AutoRecall::Stuck;
const AutoRecallStateEStopped AutoRecall::EStopped;

AutoRecall::AutoRecall(const std::string& name, std::shared_ptr<CoreData::ITimer> timer)
    : m_Name(name), m_State(&Reset),
      m_CancelAll(CoreData::DatumSignal<bool>::Create(CoreData::LocalFactory::GetDatum<bool>(CancelAllName, false))),
      m_EStop(GetStoreBool("EStopSystemsHalted")), m_IOEnable(GetStoreBool("IOEnable")),
      m_Normalization(GetStoreBool("JoystickNormalizationModeActive")), m_Activation(BoolHolder(false)),
      m_Enable(BoolHolder(true)), m_Stuck(CoreData::WriteCachedDatum<bool>::CreateDiscrete()),
      m_StuckOutput(CoreData::WriteCachedDatum<bool>::CreateDiscrete()), m_Timer(std::move(timer))
{
    if (!m_Timer)
        throw std::invalid_argument("AutoRecall " + name + ": no recall timer");
    // Disabled here so that TimerRunning is false until StartTimer. Recalling reads a stopped
    // timer with a nonzero time as the time having run out.
    m_Timer->SetEnabled(false);
    ListenToHalts();
    // IOEnable and the cancel broadcast are hooked here rather than in ListenToHalts. Disable
    // unhooks only the E-stop, normalisation and timer, so these two keep listening.
    m_IOEnable->changed = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_CancelAll->handler = [this] { OnCancelAll(); };
    Evaluate();
}

AutoRecall::~AutoRecall()
{
    // The timer may live on with whoever made it.
    m_Timer->handler = nullptr;
}

void AutoRecall::ListenToHalts()
{
    auto evaluate = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_EStop->changed = evaluate;
    m_Normalization->changed = evaluate;
    m_Timer->handler = [this](CoreData::ITimer&) { OnTimer(); };
}

// Example: "Boom Lift-1" becomes "Boom_Lift_1". Each byte outside the ASCII letters and digits,
// including each byte of a multibyte character, becomes one "_".
std::string AutoRecall::Label(const std::string& name)
{
    // Item names hold letters, digits and "_" only.
    std::string label = name;
    for (char& c : label) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!kept)
            c = '_';
    }
    return label;
}

void AutoRecall::SetMovement(int ownValue, int oppositeValue)
{
    m_OwnMovement = ownValue;
    m_OppositeMovement = oppositeValue;
    Evaluate();
}

bool AutoRecall::IsRecalling() const
{
    return m_State != nullptr && m_State->IsRecalling();
}

void AutoRecall::Evaluate()
{
    const bool wasRecalling = IsRecalling();
    // Each Handle makes at most one transition, so one event moves the recall one step; for
    // example, going from Reset to Recalling calls the hook once.
    m_State->Handle(*this);
    if (IsRecalling() != wasRecalling && ownerHook)
        ownerHook();
}

void AutoRecall::ReportEnded(bool wasRecalling)
{
    if (wasRecalling && !IsRecalling() && ownerHook)
        ownerHook();
}

void AutoRecall::OnTimer()
{
    // Stopping the timer before evaluating makes TimerRunning false, which is how Recalling
    // recognises an expired time and moves to Home.
    StopTimer();
    Evaluate();
}

void AutoRecall::OnCancelAll()
{
    // A recall that the broadcast ends tells its owner, which would otherwise keep its
    // output on until its own next event.
    const bool wasRecalling = IsRecalling();
    // Cancel, then evaluate: a recall that Cancel moves to Stopped can move on at once under the
    // current inputs.
    m_State->Cancel(*this);
    ReportEnded(wasRecalling);
    Evaluate();
}

void AutoRecall::ChangeState(const AutoRecallState& state)
{
    m_State = &state;
    // Written on every change, so the flag is on exactly while m_State points at Stuck.
    m_StuckOutput->Write(m_State == &Stuck);
}

void AutoRecall::StartTimer()
{
    // With time 0 nothing is armed; Recalling then ends only when the activation is released or
    // something else stops it.
    if (m_TimeIsZero)
        return;
    m_Timer->SetInterval(TimedBehavior::Milliseconds(m_Time));
    m_Timer->SetEnabled(true);
}

void AutoRecall::StopTimer()
{
    m_Timer->SetEnabled(false);
}

bool AutoRecall::TimerRunning() const
{
    return m_Timer->IsEnabled();
}

bool AutoRecall::IsDisabled() const
{
    return !m_Enable->Read();
}

bool AutoRecall::IsEStopped() const
{
    return m_EStop->Read();
}

bool AutoRecall::IsAvailable() const
{
    return m_IOEnable->Read() && !m_Normalization->Read();
}

bool AutoRecall::IsActivated() const
{
    return m_Activation->Read();
}

bool AutoRecall::IsStuck() const
{
    return m_Stuck->Read();
}

void AutoRecall::CancelAllAutoRecalls()
{
    // Every write of an in-process item reaches every other handle of the name, so the
    // same value is a new broadcast each time.
    CoreData::LocalFactory::GetDatum<bool>(CancelAllName, false)->Write(true);
}

void AutoRecall::SetTime(int seconds)
{
    m_Time = seconds;
    m_TimeIsZero = seconds == 0;
}

// Example: recall "Boom Lift" with input "Act" declares "XML_ActStuck" and
// "XML_Boom_LiftAutoRecallStuck" and lists "Boom_Lift-Boom Lift".
void AutoRecall::AddActivation(const std::string& name, bool local)
{
    auto activation = AcquireInput<bool>(name, local);
    const std::string label = Label(m_Name);
    auto stuck = CoreData::Factory::latest()->Declare<bool>("XML_" + name + "Stuck", false);
    auto stuckOutput = CoreData::WriteCachedDatum<bool>::Declare("XML_" + label + "AutoRecallStuck", false);
    RunList::Append("AutoRecallInputs", label + "-" + m_Name, RunList::Layout::Separated);

    m_Activation = std::move(activation);
    m_Stuck = std::move(stuck);
    m_StuckOutput = std::move(stuckOutput);
    // An input that is already on when bound is taken as stuck, not as a request to recall; the
    // owner hook is not called.
    if (m_Activation->Read())
        ChangeState(Stuck);
    auto evaluate = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_Activation->changed = evaluate;
    m_Stuck->changed = evaluate;
}

void AutoRecall::AddEnable(const std::string& name, bool local)
{
    auto enable = AcquireInput<bool>(name, local);
    enable->changed = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    m_Enable = std::move(enable);
}

void AutoRecall::Enable()
{
    // A recall running now (the owner's enable reported on again) ends here with its
    // timer; its owner hears of it.
    const bool wasRecalling = IsRecalling();
    // Cancel runs while the old state is still current, before the halt listeners and the new
    // state are put in place. No Evaluate follows, so the next input event decides from Stuck or
    // Reset.
    m_State->Cancel(*this);
    ListenToHalts();
    ChangeState(IsActivated() ? static_cast<const AutoRecallState&>(Stuck) : Reset);
    ReportEnded(wasRecalling);
}

void AutoRecall::Disable()
{
    const bool wasRecalling = IsRecalling();
    m_State->Cancel(*this);
    // From here on, E-stop, normalisation and timer events no longer evaluate this recall; Enable
    // hooks them again.
    m_EStop->changed = nullptr;
    m_Normalization->changed = nullptr;
    m_Timer->handler = nullptr;
    ChangeState(EStopped);
    ReportEnded(wasRecalling);
}
