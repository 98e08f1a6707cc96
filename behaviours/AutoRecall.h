#pragma once

#include "behaviours/SystemBehavior.h"
#include "behaviours/TimedBehavior.h"
#include "CoreData/Datum.h"
#include "CoreData/DatumSignal.h"
#include "CoreData/ITimer.h"
#include "CoreData/WriteCachedDatum.h"

#include <functional>
#include <memory>
#include <string>

class AutoRecallState;
class AutoRecallStateDisabled;
class AutoRecallStateEStopped;
class AutoRecallStateHome;
class AutoRecallStateRecalling;
class AutoRecallStateReset;
class AutoRecallStateStopped;
class AutoRecallStateStuck;

// Returns a hydraulic function to its position without the operator holding the lever.
// When the activation input turns on while the owning direction is at rest, the
// auto-recall starts recalling and its owner drives the direction's output as if the
// lever were held: for the recall time, or while the activation is held when the time
// is 0. Movement of the function, "IOEnable" off or joystick normalisation stop it and
// every other running recall of the truck (the in-process broadcast
// "CancelAllAutoRecalls"). The E-stop, the stuck companion of the activation input and
// the enable input hold it off. The logic is a state machine over seven stateless
// states (AutoRecallState); the owner hook hears every start and end of a recall.
class AutoRecall : public TimedBehavior, public SystemBehavior {
public:
    // The configured name and the recall timer, which should be made with interval 0
    // and no repeat and is disabled here. Needs "EStopSystemsHalted", "IOEnable" and
    // "JoystickNormalizationModeActive" in the data store
    // (CoreData::Factory::InvalidName otherwise). An empty timer throws
    // std::invalid_argument.
    AutoRecall(const std::string& name, std::shared_ptr<CoreData::ITimer> timer);
    ~AutoRecall() override;

    // The family name under which the timed-behaviour updater reports.
    static const char* TypeName() { return "AutoRecall"; }

    const std::string& GetName() const { return m_Name; }

    // The owner's movement in percent in the recall's own direction and in the opposite
    // one; then evaluates.
    void SetMovement(int ownValue, int oppositeValue);

    bool IsRecalling() const;

    // Binds the activation input (item-binding convention of the behaviours), declares
    // its stuck companion "XML_<name>Stuck" and the recall's own stuck flag
    // "XML_<label>AutoRecallStuck" and lists "<label>-<recall name>" in
    // "AutoRecallInputs"; the label is the recall's name with every character other
    // than a letter, digit or "_" made "_". An activation that reads on now makes the
    // recall Stuck. Nothing is evaluated.
    void AddActivation(const std::string& name, bool local);
    // Binds the enable input; nothing is evaluated.
    void AddEnable(const std::string& name, bool local);

    // Follow a switch's enable. Enable listens to the E-stop, normalisation and timer
    // again and arms the recall (Stuck while the activation reads on). Disable stops a
    // running recall and holds the recall off until Enable. A recall that either of them
    // ends calls the owner hook.
    void Enable();
    void Disable();

    // The recall time in seconds; 0 means no timer. A running timer keeps its interval.
    void SetTime(int seconds) override;
    int GetTime() const override { return m_Time; }

    // Auto-recalls are not visited.
    void Accept(BehaviorVisitor&) override {}

    // Set by the owner; called when recalling starts or ends.
    std::function<void()> ownerHook;

    // The seven states, constants of the class: a state holds no data, so every
    // auto-recall shares them.
    static const AutoRecallStateReset Reset;
    static const AutoRecallStateRecalling Recalling;
    static const AutoRecallStateHome Home;
    static const AutoRecallStateStopped Stopped;
    static const AutoRecallStateDisabled Disabled;
    static const AutoRecallStateStuck Stuck;
    static const AutoRecallStateEStopped EStopped;

    // What the states read and do.
    const AutoRecallState& GetState() const { return *m_State; }
    // Stores the state; the stuck flag is on exactly in the Stuck state.
    void ChangeState(const AutoRecallState& state);
    void StartTimer();
    void StopTimer();
    bool TimerRunning() const;
    bool TimeIsZero() const { return m_TimeIsZero; }
    bool IsDisabled() const;
    bool IsEStopped() const;
    bool IsAvailable() const;
    bool IsActivated() const;
    bool IsStuck() const;
    int OwnMovement() const { return m_OwnMovement; }
    int OppositeMovement() const { return m_OppositeMovement; }
    // Stops every running auto-recall of the program, this one included.
    void CancelAllAutoRecalls();

    // The stuck flag's label of a recall name.
    static std::string Label(const std::string& name);

private:
    void Evaluate();
    void OnTimer();
    void OnCancelAll();
    void ListenToHalts();
    // Calls the owner hook when a recall noted before has ended.
    void ReportEnded(bool wasRecalling);

    bool m_TimeIsZero = true;
    int m_OwnMovement = 0;
    int m_Time = 0;
    int m_OppositeMovement = 0;
    const std::string m_Name;
    const AutoRecallState* m_State;
    std::shared_ptr<CoreData::DatumSignal<bool>> m_CancelAll;
    std::shared_ptr<CoreData::Datum<bool>> m_EStop;
    std::shared_ptr<CoreData::Datum<bool>> m_IOEnable;
    std::shared_ptr<CoreData::Datum<bool>> m_Normalization;
    std::shared_ptr<CoreData::Datum<bool>> m_Activation;
    std::shared_ptr<CoreData::Datum<bool>> m_Enable;
    std::shared_ptr<CoreData::Datum<bool>> m_Stuck;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_StuckOutput;
    std::shared_ptr<CoreData::ITimer> m_Timer;
};
