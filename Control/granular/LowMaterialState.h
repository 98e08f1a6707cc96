#pragma once

class LowMaterialStateMachine;

// A state of the low-material watch. The states hold no data: one instance of each
// serves every machine, and an event names the machine it is for. Every event a
// state does not list does nothing.
class LowMaterialState {
public:
    virtual ~LowMaterialState() = default;

    virtual void Enable(LowMaterialStateMachine& machine, bool sensorLow) const = 0;
    virtual void Disable(LowMaterialStateMachine& machine) const = 0;
    virtual void SetTimerExpired(LowMaterialStateMachine& machine) const = 0;
    virtual void ClearTimerExpired(LowMaterialStateMachine& machine) const = 0;
    virtual void SensorChanged(LowMaterialStateMachine& machine, bool sensorLow) const = 0;

    virtual const char* Name() const = 0;

protected:
    // What a transition may do to its machine, in the order a transition does it:
    // the new state first, then the warning, then a timer.
    static void Go(LowMaterialStateMachine& machine, const LowMaterialState& next);
    static void WriteWarning(LowMaterialStateMachine& machine, bool on);
    static void SetTimerRunning(LowMaterialStateMachine& machine, bool on);
    static void ClearTimerRunning(LowMaterialStateMachine& machine, bool on);
};
