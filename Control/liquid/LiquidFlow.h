#pragma once

#include "Control/model/Controller.h"
#include "Control/model/LastingError.h"
#include "Control/model/MeteredFlow.h"
#include "Control/liquid/LiquidAccounts.h"
#include "CoreData/TimeFunctions.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

// What the liquid controllers (prewet, direct, dust control, herbicide) do alike
// around their own law, held by each as a member:
//
// - the metered flow (MeteredFlow), which it books through LiquidAccounts: the
//   feedback counter's steps, the control state and the loop mode, the run-down, the
//   enable-item rule, the interval booking and the standing step;
// - the speed intake: the 16-bit counts and the interval since the previous step;
// - the pump output: the duty of the current percentage, or the chained duty
//   while not enabled, 0 while the outputs are not allowed; the output timer that
//   drives it again in the off and spreading states; the displayed duty;
// - the step by control state: the fixed duties, the states that are not known, the
//   step while the system is not active; the controller's steps (Steps) for the rest;
// - the calibration turns and the displacement they verify.
//
// The controller keeps its items, its law (target and measured rate), its valves
// and its diagnostics. Options names what a controller does its own way.
class LiquidFlow : private MeteredFlow::Function {
public:
    using Sample = Controller::Sample;
    using SampleItem = std::shared_ptr<CoreData::Datum<Sample>>;
    using BoolItem = Controller::BoolItem;
    using IntItem = Controller::IntItem;
    using DoubleItem = Controller::DoubleItem;
    using TimerPtr = Controller::TimerPtr;
    using ControlStateItem = std::shared_ptr<Enumeration<ControlState>>;

    // The steps a controller runs in its own way, and its valves.
    class Steps {
    public:
        virtual void StepSpreading(const Sample& speed, const Sample& feedback) = 0;
        virtual void StepUnload() = 0;
        virtual void StepCalibration(unsigned short feedbackDelta) = 0;
        virtual void StepGenericPercent() = 0;
        // The valves with the pump driven at `duty`: 1 or 100 % in the fixed
        // states, 0 where the pump stops.
        virtual void DriveValves(int duty) = 0;

    protected:
        ~Steps() = default;
    };

    // The timers' periods: the output driven again, the measurements published, the
    // calibration turns published.
    static constexpr int OutputIntervalMs = 500;
    static constexpr int SecondIntervalMs = 1000;
    static constexpr int CalibrationIntervalMs = 500;

    // Whether a liquid runs in the control state; in any other its pump stops with an
    // error.
    static bool KnowsState(int state);

    // How one controller differs in the shared parts, each choice a type of its own
    // so that two of them cannot be swapped unnoticed.
    // On/off runs: booked as manual time, or not at all.
    enum class OnOffTime { NotBooked, Manual };
    // The output-active flag: written by the controller, or by the output (duty
    // above 0 while enabled).
    enum class OutputActive { Controller, Output };
    // Entering spreading: the loop goes on (from the level it kept, scaled from the speed
    // it left spreading at to the speed of now), or restarts from the target.
    enum class EnterSpreading { Continues, RestartsLoop };
    // The system active again restarts the loop in every state, or only while
    // spreading.
    enum class ResumeLoop { Always, OnlySpreading };
    // A new mode: the running spreading interval goes on, or is closed first.
    enum class NewMode { KeepsInterval, ClosesInterval };
    // The off step after a calibration: books nothing, or the calibration's time as
    // manual time.
    enum class CalibrationTime { NotBooked, Manual };

    struct Options {
        OnOffTime onOffTime;
        OutputActive outputActive;
        EnterSpreading enterSpreading;
        ResumeLoop resumeLoop;
        NewMode newMode;
        CalibrationTime calibrationTime;
        const char* invalidStateMessage;
        const char* unknownStateMessage;
    };

    // The items the flow drives; the controller makes them. A null active flag is
    // one the controller writes itself.
    struct Items {
        IntItem duty;
        IntItem chainIn;
        BoolItem enabled;
        SampleItem feedbackChainOut;
        IntItem displayDC;
        BoolItem outputActive;
        BoolItem unloadState;
        DoubleItem displacement;
        DoubleItem displacementTurns;
        DoubleItem autoVerifyDisplacement;
    };

    LiquidFlow(Controller& controller, Steps& steps, const Options& options, const char* function,
               std::shared_ptr<ITimeProvider> clock, TimerPtr outputTimer, TimerPtr secondTimer);
    LiquidFlow(const LiquidFlow&) = delete;
    LiquidFlow& operator=(const LiquidFlow&) = delete;
    // Releases the timer and chain handlers it installed.
    ~LiquidFlow();

    LiquidAccounts accounts;

    // Takes the items; the output timer drives the output from then on.
    void SetItems(const Items& items);
    // The chained duty drives the output again with the duty it held at this call.
    void BindChain();
    // The handler of the second timer; while calibrating the timer publishes the
    // turns instead.
    void OnSecondTick(std::function<void()> handler);
    // The handlers of the control state, the two counters and the turns item; each
    // runs `update` for a step.
    void Connect(const ControlStateItem& state, const SampleItem& feedback, const SampleItem& speed,
                 std::function<void()> update);

    // One step: the controller's for its state while the system is active, else the
    // pump and valves off, nothing booked but the run-down of closed-loop spreading,
    // and the loop standing. Spreading while the function is not enabled stands too,
    // booking nothing, its output carrying the chained duty.
    void Step(const Sample& speed, const Sample& feedback);
    // The off step: pump and valves off, the turns of a calibration just ended
    // published; after closed-loop spreading, the litres the pump still turns out as
    // it runs down booked.
    void StepOff(unsigned short feedbackDelta);

    // --- Intake ---
    // The speed counter at the start; the first speed interval runs from now. The
    // feedback counter starts at its first sample from the bus.
    void StartCounting(const Sample& speed);
    void TakeSpeed(const Sample& sample) { m_Speed = sample; }
    // A sample of the feedback counter item: true when it is a new one from the bus.
    bool TakeFeedback(const Sample& sample) { return m_Metered.TakeFeedback(sample); }
    // The newest samples as they are now.
    void Take(const Sample& feedback, const Sample& speed);
    const Sample& Feedback() const { return m_Metered.Feedback(); }
    const Sample& Speed() const { return m_Speed; }
    // The feedback counter item's name, whose steps are judged (CounterCheck).
    void CheckFeedback(const std::string& counterName);
    // The counts and the interval since the previous step; none for a step the
    // check does not take.
    Sample FeedbackDelta() { return m_Metered.FeedbackDelta(); }
    // Tells the loop whether this step's speed sample came while the program was held up.
    void JudgeSpeed(const Sample& speedDelta) { m_Metered.JudgeSpeed(m_Speed, speedDelta); }
    Sample SpeedDelta() const;
    // The samples taken are the previous ones of the next step.
    void Advance();

    // The instantaneous RPM of the feedback delta (-1 where none is known); the
    // average follows whenever there is one.
    double MeasureRpm(const Sample& feedbackDelta) { return m_Metered.MeasureRpm(feedbackDelta); }
    double AverageRpm() const { return m_Metered.AverageRpm(); }
    // The pump's frequency at the average RPM.
    double Frequency() const;

    // --- State and mode ---
    // The control state and the mode at the start.
    void Begin(int state, int mode) { m_Metered.Begin(state, mode); }
    int State() const { return m_Metered.State(); }
    int PreviousState() const { return m_Metered.PreviousState(); }
    // The step that the control-state handler runs for a new state.
    bool JustEntered() const { return m_Metered.JustEntered(); }
    // A new control state: the unload flag follows, the interval of spreading or an
    // unload left for off is booked (while the system is active), and a new
    // interval starts. The second timer ticks faster while calibrating. True when
    // the state changed.
    bool EnterState(int state);
    // After the step of a state change: the state the step left (an unload or a
    // calibration may end in off) is the previous one.
    void Settle() { m_Metered.Settle(); }
    int Mode() const { return m_Metered.Mode(); }
    // Books the time since the interval start to the timespan of the mode in force
    // and starts the next interval; a mode without a timespan, the system not active
    // or the function not enabled books nothing.
    void CloseInterval() { m_Metered.CloseInterval(); }

    // The system turned active (true) or not. Turned inactive, the time spread or
    // unloaded until then is booked; turned active, spreading resumes from the next
    // step as after a change of the control state, the loop from the target.
    void Resume(bool active);
    // A new effective mode, for the steps from the next on.
    void ModeChanged(int mode);

    // The closed-loop step of spreading at `rate`: the output driven (`always`, or
    // when the loop wrote the percentage), the interval and the litres the pump
    // turned booked, the errors checked.
    void SpreadClosed(const Sample& speed, const Sample& feedback, double rate, bool always);
    // Drives `percent` when it is new or the state is (from a fixed duty the output
    // does not show the percentage yet), with the valves.
    void HoldPercent(int percent);
    // The calibration step at `percent`: the turns counted; at the speed limit the
    // state goes to off.
    void StepCalibration(unsigned short feedbackDelta, int percent);

    // --- Calibration ---
    void AddTurns(unsigned short counts);
    double Turns() const { return m_Turns; }
    // The turns counted and the displacement they verify.
    void PublishTurns();
    // Litres of `counts` feedback counts at the displacement.
    double LitresFromCounts(unsigned counts);

    // --- Output ---
    // Drives `duty`, the chained duty while not enabled, or 0 while the outputs are
    // not allowed.
    void SetOutput(int duty);
    // Drives the current percentage.
    void ApplyOutput();
    int AppliedDuty() const { return m_AppliedDuty; }
    // The displayed duty: the one on the output while enabled, else 0.
    void PublishDuty();
    // The error of this step (an invalid control state, an unknown mode), logged when it
    // starts and again at most every minute while it lasts (LastingError). A step without
    // one ends the condition.
    void ReportError(const char* message);

    // Duty 0, the displayed duty and the `published` values 0.
    void OutputsOff(std::initializer_list<DoubleItem> published);

private:
    // Drives `percent` when it is new or the state is; true when it did.
    bool DrivePercent(int percent);
    // The step of the control state, or the one while the system is not active.
    void StepByState(const Sample& speed, const Sample& feedback);
    // The mode whose timespan the interval is booked to.
    int BookedMode() const;

    // The metered flow's books and standing outputs.
    void BookCounts(int counts) override;
    void BookInterval() override;
    void StartInterval() override { accounts.StartInterval(); }
    void BookUnloadTime() override { accounts.BookUnloadTime(); }
    void DriveStanding() override;
    bool OutputLent() const override { return m_Items.chainIn && m_Items.chainIn->Read() != 0; }
    void RestartLoop() override { m_Controller.RestartLoop(); }

    Controller& m_Controller;
    Options m_Options;
    Steps& m_Steps;
    MeteredFlow m_Metered;
    std::function<void()> m_Update;
    ControlStateItem m_StateItem;
    SampleItem m_FeedbackItem;
    SampleItem m_SpeedItem;
    double m_Turns = 0.0;
    TimerPtr m_OutputTimer;
    TimerPtr m_SecondTimer;
    std::shared_ptr<ITimeProvider> m_Clock;
    Items m_Items;

    Sample m_Speed{};
    std::uint16_t m_PreviousSpeedCount = 0;
    timespec m_PreviousSpeedTime{0, 0};
    std::string m_CounterName;

    int m_AppliedDuty = 0;

    // The error condition that lasts, and whether this step reported it.
    LastingError m_Error;
    bool m_StepError = false;
};
