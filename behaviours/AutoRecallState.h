#pragma once

class AutoRecall;

// A state of an auto-recall. The states hold no data: each concrete state is one
// constant of AutoRecall, and everything lives in the AutoRecall it is handed.
class AutoRecallState {
public:
    AutoRecallState() = default;
    AutoRecallState(const AutoRecallState&) = delete;
    AutoRecallState& operator=(const AutoRecallState&) = delete;
    virtual ~AutoRecallState() = default;

    // Tests the state's rules in order and makes at most one transition.
    virtual void Handle(AutoRecall& recall) const = 0;
    // Ends a running recall; nothing in the other states.
    virtual void Cancel(AutoRecall&) const {}
    virtual bool IsRecalling() const = 0;
    // For messages.
    virtual const char* Name() const = 0;

protected:
    // The rules that come first in most states: E-stop, then the activation stuck, then
    // the enable off. True when one of them applied.
    static bool HeldOff(AutoRecall& recall);
    // Reset once the system is available and the activation released.
    static void ResetWhenReleased(AutoRecall& recall);
    // The way out of a halt: Disabled while the enable is off, else Reset when the
    // system is available, else Stopped.
    static void LeaveHalt(AutoRecall& recall);
};
