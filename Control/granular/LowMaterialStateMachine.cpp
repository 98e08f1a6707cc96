/*
 * Implements the low-material watch as a state pattern. Five stateless states, each a
 * function-local static, handle enable, disable, timer and sensor events. The machine passes every
 * event to the state that m_State points to. A transition sets the new state, then writes the
 * warning, then switches a timer, through protected helpers that can reach the machine because
 * LowMaterialState is its friend. Events reach the states only through Start, Stop, the sensor's
 * change handler and the two timer handlers.
 */
#include "Control/granular/LowMaterialStateMachine.h"

#include "Control/granular/LowMaterialState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"

#include <utility>

namespace {

// Each state reacts only to the events of its own rows; the base does nothing.
class IdleEvents : public LowMaterialState {
public:
    // Empty defaults, so each state overrides only its own events; an event a state ignores leaves
    // the state, the warning and the timers untouched.
    void Enable(LowMaterialStateMachine&, bool) const override {}
    void Disable(LowMaterialStateMachine&) const override {}
    void SetTimerExpired(LowMaterialStateMachine&) const override {}
    void ClearTimerExpired(LowMaterialStateMachine&) const override {}
    void SensorChanged(LowMaterialStateMachine&, bool) const override {}
};

// Declared ahead because each state's transitions name states that are defined after it.
const LowMaterialState& Cleared();
const LowMaterialState& CanOccur();
const LowMaterialState& WaitToSet();
const LowMaterialState& Active();
const LowMaterialState& WaitToClear();

// Not enabled: only Start leaves it.
class LowMatCleared final : public IdleEvents {
public:
    void Enable(LowMaterialStateMachine& machine, bool sensorLow) const override
    {
        // Enabling with the sensor already low goes straight to waiting on the set timer, so a
        // hopper that is low at start still waits the full set period before the warning.
        if (sensorLow) {
            Go(machine, WaitToSet());
            SetTimerRunning(machine, true);
        } else {
            Go(machine, CanOccur());
        }
    }
    const char* Name() const override { return "LowMatCleared"; }
};

// Enabled, enough material.
class LowMatCanOccur final : public IdleEvents {
public:
    void SensorChanged(LowMaterialStateMachine& machine, bool sensorLow) const override
    {
        if (!sensorLow)
            return;
        Go(machine, WaitToSet());
        SetTimerRunning(machine, true);
    }
    // Writes the warning off here as well, so Stop leaves it off from every enabled state.
    void Disable(LowMaterialStateMachine& machine) const override
    {
        Go(machine, Cleared());
        WriteWarning(machine, false);
    }
    const char* Name() const override { return "LowMatCanOccur"; }
};

// The sensor reads low; the warning waits for the set timer.
class LowMatWaitToSet final : public IdleEvents {
public:
    // The sensor stayed low for the whole set period. Switching the set timer off after it fires
    // keeps it off even if the timer repeats; Active ignores it either way.
    void SetTimerExpired(LowMaterialStateMachine& machine) const override
    {
        Go(machine, Active());
        WriteWarning(machine, true);
        SetTimerRunning(machine, false);
    }
    void SensorChanged(LowMaterialStateMachine& machine, bool sensorLow) const override
    {
        // A clear reading before the set timer fires cancels it; the warning was never on, so
        // nothing is written.
        if (sensorLow)
            return;
        Go(machine, CanOccur());
        SetTimerRunning(machine, false);
    }
    void Disable(LowMaterialStateMachine& machine) const override
    {
        Go(machine, Cleared());
        WriteWarning(machine, false);
        SetTimerRunning(machine, false);
    }
    const char* Name() const override { return "LowMatWaitToSet"; }
};

// The warning is on.
class LowMatActive final : public IdleEvents {
public:
    void SensorChanged(LowMaterialStateMachine& machine, bool sensorLow) const override
    {
        // Going clear does not drop the warning at once: the clear timer must run out first, for
        // example 60000 ms with the auger's timers.
        if (sensorLow)
            return;
        Go(machine, WaitToClear());
        ClearTimerRunning(machine, true);
    }
    // No timer runs in this state, so only the warning needs to go off.
    void Disable(LowMaterialStateMachine& machine) const override
    {
        Go(machine, Cleared());
        WriteWarning(machine, false);
    }
    const char* Name() const override { return "LowMatActive"; }
};

// The warning is on and the sensor reads clear; it goes off with the clear timer.
class LowMatWaitToClear final : public IdleEvents {
public:
    void ClearTimerExpired(LowMaterialStateMachine& machine) const override
    {
        Go(machine, CanOccur());
        WriteWarning(machine, false);
        ClearTimerRunning(machine, false);
    }
    void SensorChanged(LowMaterialStateMachine& machine, bool sensorLow) const override
    {
        // Low again while waiting to clear returns to Active with the warning still on; the next
        // clear reading switches the clear timer on again.
        if (!sensorLow)
            return;
        Go(machine, Active());
        ClearTimerRunning(machine, false);
    }
    void Disable(LowMaterialStateMachine& machine) const override
    {
        Go(machine, Cleared());
        WriteWarning(machine, false);
        ClearTimerRunning(machine, false);
    }
    const char* Name() const override { return "LowMatWaitToClear"; }
};

// Each state is built on first use and shared by every machine; the machine keeps only a pointer
// to it.
const LowMaterialState& Cleared()
{
    static const LowMatCleared state;
    return state;
}

const LowMaterialState& CanOccur()
{
    static const LowMatCanOccur state;
    return state;
}

const LowMaterialState& WaitToSet()
{
    static const LowMatWaitToSet state;
    return state;
}

const LowMaterialState& Active()
{
    static const LowMatActive state;
    return state;
}

const LowMaterialState& WaitToClear()
{
    static const LowMatWaitToClear state;
    return state;
}

} // namespace

// Go only repoints the state and runs no entry or exit action, so each transition does its own
// writes.
void LowMaterialState::Go(LowMaterialStateMachine& machine, const LowMaterialState& next)
{
    machine.m_State = &next;
}

void LowMaterialState::WriteWarning(LowMaterialStateMachine& machine, bool on)
{
    machine.m_Warning->Write(on);
}

void LowMaterialState::SetTimerRunning(LowMaterialStateMachine& machine, bool on)
{
    machine.m_SetTimer->SetEnabled(on);
}

void LowMaterialState::ClearTimerRunning(LowMaterialStateMachine& machine, bool on)
{
    machine.m_ClearTimer->SetEnabled(on);
}

// Starts in Cleared without touching the warning or the timers; the handlers installed here
// replace any the items already had.
LowMaterialStateMachine::LowMaterialStateMachine(BoolItem sensor, BoolItem warning, TimerPtr setTimer,
                                                 TimerPtr clearTimer)
    : m_State(&Cleared()),
      m_Sensor(std::move(sensor)),
      m_Warning(std::move(warning)),
      m_Action(CoreData::Factory::latest()->Get<int>("LowMaterialAction")),
      m_SetTimer(std::move(setTimer)),
      m_ClearTimer(std::move(clearTimer))
{
    m_SetTimer->handler = [this](CoreData::ITimer&) { OnSetTimer(); };
    m_ClearTimer->handler = [this](CoreData::ITimer&) { OnClearTimer(); };
    m_Sensor->changed = [this](CoreData::Datum<bool>&, const bool& low) { OnSensor(low); };
}

LowMaterialStateMachine::~LowMaterialStateMachine()
{
    m_SetTimer->handler = nullptr;
    m_ClearTimer->handler = nullptr;
    m_Sensor->changed = nullptr;
}

// Only Cleared handles Enable, so Start on a running watch does nothing; with the action Off the
// watch stays as it is.
void LowMaterialStateMachine::Start()
{
    if (m_Action->Read() != LowMaterial_Off)
        m_State->Enable(*this, m_Sensor->Read());
}

void LowMaterialStateMachine::Stop()
{
    m_State->Disable(*this);
}

bool LowMaterialStateMachine::SuppressesTotals()
{
    // Both items are read at each call, so switching the action to 2 while the warning is on
    // suppresses the totals at once.
    return m_Warning->Read() && m_Action->Read() == LowMaterial_WarnWithoutTotals;
}

const char* LowMaterialStateMachine::StateName() const
{
    return m_State->Name();
}

void LowMaterialStateMachine::OnSetTimer()
{
    m_State->SetTimerExpired(*this);
}

void LowMaterialStateMachine::OnClearTimer()
{
    m_State->ClearTimerExpired(*this);
}

void LowMaterialStateMachine::OnSensor(bool low)
{
    // Only changes reach the states this way; the level at enable time comes from Start reading
    // the sensor.
    m_State->SensorChanged(*this, low);
}
