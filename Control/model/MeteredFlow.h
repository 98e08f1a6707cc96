#pragma once

#include "Control/model/Controller.h"
#include "Control/model/CounterCheck.h"
#include "Control/model/HeldUpWindow.h"
#include "CoreData/CounterRunDown.h"
#include "CoreData/TimeFunctions.h"

#include <cstdint>
#include <memory>
#include <string>

// What every metered flow (the auger, the prewet, the direct liquid, dust control and
// herbicide) does alike around its module's feedback counter and its books, written
// once and held by each controller as a member:
//
// - the feedback: the samples of the counter that came from the bus (CounterCheck::Take),
//   each step's counts and interval since the step before, judged; the loop is told
//   judged; the loop's step is given the verdict (SampleVerdict): which
//   counts it does not know (a step the check dropped), which samples came while the
//   program was held up (HeldUpWindow), which it does not step on, and whether the
//   module started up, which restarts the loop from the target, as on entering
//   spreading, so that it never goes on from a duty wound up while the module was away;
// - the control state, the one before it and the loop mode, with the run-down: switched
//   off from closed-loop spreading, what the motor still turns out is booked (as it is
//   while the system is not active);
// - the enable-item rule: a function whose implement is not in use (its enable item
//   false) spreads nothing, books no time, and starts from the target when it is given
//   its output again; what its motor still turns out after the output was taken from
//   closed-loop spreading is booked until the counter stands (CoreData::CounterRunDown),
//   as the module is read on until then, unless the output is lent to another function
//   (a chained duty), whose counts they are;
// - the booking of the running interval, on leaving spreading or an unload, when the
//   mode changes and when "SystemActive" falls; nothing while the system is not active;
// - the standing step: the loop standing, the outputs at 0 (or chained), a new interval.
//
// How a function books its material and time, and how it drives its outputs while it
// stands, is its own (Function).
class MeteredFlow {
public:
    using Sample = Controller::Sample;
    using BoolItem = Controller::BoolItem;
    using SampleItem = std::shared_ptr<CoreData::Datum<Sample>>;

    class Function {
    public:
        // Books the material of `counts` feedback counts of closed-loop spreading.
        virtual void BookCounts(int counts) = 0;
        // Books the time since the interval start to the timespan of the mode in force
        // (none for a mode without one) and starts the next interval.
        virtual void BookInterval() = 0;
        virtual void StartInterval() = 0;
        // Books the time since the interval start as unload time.
        virtual void BookUnloadTime() = 0;
        // The outputs as a standing function has them: 0, or the chained duty.
        virtual void DriveStanding() = 0;
        // The output carries another function's chained duty: its counts are that
        // function's, no run-down of this one.
        virtual bool OutputLent() const = 0;
        // The loop restarts from the target of the speed of now at its next step.
        virtual void RestartLoop() = 0;

    protected:
        ~Function() = default;
    };

    MeteredFlow(Controller& controller, Function& function, std::shared_ptr<ITimeProvider> clock);
    MeteredFlow(const MeteredFlow&) = delete;
    MeteredFlow& operator=(const MeteredFlow&) = delete;
    ~MeteredFlow();

    // The feedback counter item's name, whose steps are judged, the item that gives the
    // function its output, and the item the counts go on to while it has not. A start-up
    // of the counter's module (its start-up item counted up) steps the controller at once:
    // the loop restarts from the target of the speed of now, and does so at every step
    // until the module's first frame, so that the first port words the module takes
    // after its start are the restarted ones, never those of before it.
    void Follow(const std::string& counterName, BoolItem enabled, SampleItem chainOut);
    bool Enabled() const { return m_Enabled->Read(); }

    // --- Feedback ---
    // A sample of the feedback counter item: true when it is a new one from the bus.
    // While the function is not given its output its counts go on to the chain-out
    // item, stamped as they came.
    bool TakeFeedback(const Sample& sample);
    // The newest feedback sample from the bus.
    const Sample& Feedback() const { return m_Check.Newest(); }
    // The counts and the interval since the previous step, judged, at the loop's step
    // `now`: none for a step the check does not take. The verdict of the step says which
    // counts the loop does not know, whether they came while the program was held up,
    // and whether the module started up.
    Sample FeedbackDelta();
    // Whether the speed sample of this step, or its step from the sample before
    // (`speedDelta`: its counts and interval), came while the program was held up
    // (HeldUpWindow; after FeedbackDelta, which moves the window on and starts the
    // step's verdict).
    void JudgeSpeed(const Sample& speed, const Sample& speedDelta);
    // What FeedbackDelta and JudgeSpeed judged of this step's samples, for the loop's step.
    const SampleVerdict& Verdict() const { return m_Verdict; }
    // The newest sample is the previous one of the next step.
    void Advance() { m_Check.Advance(); }
    // The instantaneous RPM of the feedback delta (-1 where none is known); the average
    // follows whenever there is one.
    double MeasureRpm(const Sample& feedbackDelta);
    double AverageRpm() const { return m_AverageRpm; }
    void ForgetRpm();

    // --- State and mode ---
    // The control state and the mode at the start; "SystemActive" as it is.
    void Begin(int state, int mode);
    int State() const { return m_State; }
    int PreviousState() const { return m_PreviousState; }
    bool JustEntered() const { return m_State != m_PreviousState; }
    int Mode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    // A new control state: switched off from closed-loop spreading it runs down; the
    // interval of spreading or an unload left for off is booked (while the system is
    // active); a new interval starts unless `keepInterval`. True when the state changed.
    bool EnterState(int state, bool keepInterval = false);
    // After the step of a state change: the state the step left is the previous one.
    void Settle() { m_PreviousState = m_State; }

    // --- Steps ---
    // The step while the system is not active: what the motor still turns out after
    // closed-loop spreading is booked, and the function stands.
    void StepInactive(const Sample& feedbackDelta);
    // Spreading without its output (the enable item false): the function stands and
    // books no time; the counts of `feedbackDelta` while its motor runs down after the
    // output was taken from closed-loop spreading are booked. True when it stood.
    bool StandWithoutOutput(const Sample& feedbackDelta);
    // The off step's run-down: the counts are booked while switched off from
    // closed-loop spreading.
    void BookRunDown(int counts);
    // The step that spreads nothing: the loop standing, the outputs standing, a new
    // interval started.
    void Stand();

    // --- Books ---
    // Books the interval to the mode's timespan, or starts a new one while the system
    // is not active or the function not given its output.
    void CloseInterval();
    // The system turned active (true) or not. Turned inactive, the time spread or
    // unloaded until then is booked; turned active, a new interval starts and the loop
    // restarts from the target while spreading (in every state with `everyState`).
    void Resume(bool active, bool everyState = false);
    // The enable item changed while spreading: given its output again, spreading starts
    // as on entering it; losing it, the time spread until now is booked.
    void EnabledChanged(bool enabled);

private:
    // The interval of spreading (while given the output) or an unload, until now.
    void BookRunningInterval();

    Controller& m_Controller;
    Function& m_Function;
    std::shared_ptr<ITimeProvider> m_Clock;
    CounterCheck m_Check{"feedback", nullptr};
    // The start-up item of the counter's module, whose change steps the controller.
    std::shared_ptr<CoreData::Datum<int>> m_StartUps;
    // The samples that came while the program was held up, which the loop does not
    // step on.
    HeldUpWindow m_HeldUp;
    SampleVerdict m_Verdict;
    BoolItem m_Enabled;
    SampleItem m_ChainOut;
    std::uint16_t m_ChainOutCount = 0;
    double m_AverageRpm = 0.0;
    int m_State = 0;
    int m_PreviousState = 0;
    int m_Mode = 0;
    // "SystemActive" as the last Resume had it.
    bool m_Active = false;
    // Off since spreading in closed loop: the counts that still come are booked.
    bool m_RunningDown = false;
    // The output taken while spreading in closed loop: the counts that come are booked
    // until the counter stands, and go on to no chained function meanwhile.
    bool m_OutputRunningDown = false;
    CoreData::CounterRunDown m_OutputRunDown;
    std::int64_t m_OutputTakenNs = 0;
};
