#pragma once

#include "Control/model/CountRing.h"
#include "Control/model/HeldRange.h"
#include "Control/model/LoopSpan.h"
#include "Control/model/OutputList.h"
#include "Control/model/RpmWindow.h"
#include "Control/model/SampleVerdict.h"
#include "Control/model/SpeedWindow.h"
#include "CoreData/Datum.h"
#include "CoreData/Enumeration.h"
#include "CoreData/ITimer.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/Timestamped.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

// The root of every material-flow controller. It owns what all spreading functions
// share: the choice of the effective loop mode, the common data items, the
// detection of a saturated output through two error timers, the published output
// percentage and the closed-loop and open-loop arithmetic.
//
// A derived controller makes its items in its constructor, hands them over with
// SetDatums (which binds the handlers and evaluates the mode, so its Update must be
// ready by then), forms a delta sample of each 16-bit counter it follows, tells the loop
// of each new sample (SampleArrived) and calls Update. Its Update runs ClosedLoopStep in closed loop
// and then both error checks, or writes OpenLoopPercent in open loop.
//
// The three items "SystemActive", "FunctionSpeedLimit" and "SpreaderLocked" must exist
// in the data store; a missing one fails the constructor with Factory::InvalidName.
class Controller {
public:
    using Sample = CoreData::Timestamped<int>;
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;
    using IntItem = std::shared_ptr<CoreData::Datum<int>>;
    using DoubleItem = std::shared_ptr<CoreData::Datum<double>>;
    using ModeItem = std::shared_ptr<Enumeration<ExtendedLoopMode>>;
    using TimerPtr = std::shared_ptr<CoreData::ITimer>;

    static constexpr int FeedbackErrorDelayMs = 5000;
    static constexpr int SecondStageDelayMs = 10000;
    static constexpr int RangeErrorDelayMs = 5000;
    // The period of the speed samples, the hub's frames and the engine's wheel speed
    // alike.
    static constexpr int SpeedSamplePeriodMs = SpeedWindow::SamplePeriodMs;

    Controller(int index, TimerPtr feedbackErrorTimer, TimerPtr rangeErrorTimer);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    // Releases the handlers it installed; the timers stay with their creator.
    virtual ~Controller();

    // Expected feedback counts for the speed counts of one interval at the set rate.
    virtual double ComputeTargetFeedback(unsigned short speedCounts, double setRate) = 0;
    // One control step.
    virtual void Update() = 0;
    // Recomputes the maximum counts.
    virtual void UpdateMaxCounts() = 0;
    virtual void OnVehicleMovingChanged(bool moving);
    virtual void OnModeChanged(ExtendedLoopMode mode);
    // Works the effective mode out of the loop mode and the manual items and
    // writes it when it differs from the mode item.
    virtual void EvaluateMode();
    virtual void OnSystemActiveChanged(bool active);

    // After samples of a hold-up the loop holds its level while the motor comes back up
    // to what it turned at that level before the hold-up or to what the rate asks, at
    // most this long (SampleVerdict).
    static constexpr int RecoveryLimitMs = 2000;
    // No feedback sample for this long, and three of the module's frame periods, while the
    // loop knows its rate: the feedback is overdue (frames a bus holds back, a module gone
    // quiet). The loop holds its level over the gap, as over the program's own hold-ups,
    // and the samples that end it, late, are counted afresh from (FeedbackOverdue).
    static constexpr std::int64_t FeedbackOverdueNs = 1000000000;
    // The loop's rate goes over feedback samples of at least this long (FeedbackRate): the
    // span its ring of samples is made for.
    static constexpr std::int64_t RateWindowNs = RpmWindow::WindowNs;

    // Closed-loop step: see the source for the order of its rules. Each sample holds
    // the delta counts of one interval and the interval; the two times are the
    // stamps of the newest speed and feedback items; the verdict says what the
    // controller's flow judged of them (SampleVerdict). True when the current percentage
    // was written.
    //
    // Until the first feedback sample after the start or a restart (one stamped before
    // the restart's speed sample, read after it, is none: its counts are not taken), the
    // loop does not integrate: it holds the level its restart set (or had), so a valve
    // module still starting up cannot wind it up. Should no feedback sample come for
    // FeedbackErrorDelayMs of speed samples, it integrates again, saturates and the
    // error machine reports the missing feedback.
    //
    // Every restart takes effect in the first step after it is asked for, whatever that
    // step carries, and starts from the speed of now: the speedometer's window
    // (SpeedWindow), the target of its counts over its span; with no speed in it the loop
    // drives 0 and the restart waits for one. While that window is short (the speed known
    // only since a moment ago) the loop goes on stepping from there, and its level is
    // raised to what the window gives as it grows, never lowered by it, until the window
    // has settled. Without a speedometer the step's own speed sample stands for the
    // window, over no less than a speed sample's period; a step without one leaves the
    // restart for the next.
    bool ClosedLoopStep(const Sample& speed, double setRate, const timespec& speedTime, const Sample& feedback,
                        const timespec& feedbackTime, const SampleVerdict& verdict = SampleVerdict{});
    // Open-loop percentage of the speed sample at the set rate, 0 to 100.
    double OpenLoopPercent(const Sample& speed, double setRate);
    // Revolutions per minute, or -1 for a duration of 0 or of more than 3 s.
    static double ComputeRpm(unsigned counts, const timespec& duration, int pulsesPerRevolution);
    double RpmFromCounts(unsigned short counts, const timespec& duration);
    // RPM over the newest feedback samples of the last second (RpmWindow: by time, not
    // by count); 0 once the motor has stopped, and where ComputeRpm gives -1.
    double AverageRpm(int counts, const timespec& duration, bool reset);
    // The same, for a sample bunched behind the one before (CounterCheck::Bunched): it
    // joins that one's, its counts made in their time together.
    double JoinNewestRpm(int counts, const timespec& duration);
    // The average RPM once a feedback sample of `counts` over `duration` is taken in, as the
    // controllers measure their motors: one bunched behind the sample before joins it
    // (JoinNewestRpm), one of no time is none (`average` stands), and one longer than an
    // instantaneous RPM is taken over (the gap before frames a bus held back) spans its
    // time in the average all the same.
    double AverageRpmWith(int counts, const timespec& duration, bool bunched, double average);
    double RevolutionsFromCounts(unsigned counts);
    static unsigned ScalePercent(unsigned percent, unsigned low, unsigned high);

    void ResetErrors();
    void CheckFeedbackError();
    void CheckRangeError();
    void PublishErrorFlags();

    int PulsesPerRevolution();
    int ClosedLoopGain();
    bool VehicleMoving();
    bool FunctionSpeedLimit();
    bool SpreaderLocked();
    bool SystemActive();
    // The outputs may be driven: the spreading system is active and the spreader
    // not locked. Otherwise every output write of a controller is a write of 0.
    bool OutputsAllowed();
    int Index() const { return m_Index; }
    // The outputs this controller drives.
    const OutputList& Outputs() const { return m_Outputs; }
    std::uint32_t MaxCounts() const { return m_MaxCounts; }
    // The percentage the loop or the state asks for, 0..100.
    double CurrentPercentage();
    // Writes the percentage held to 0..100 (HeldRange::Duty: a value out of range is
    // logged once), 0 in place of a value that is not finite.
    void WriteCurrentPercentage(double percent);
    // A step while the spreading system is not active: the errors reset, the
    // percentage 0 and the loop standing, its samples forgotten so that nothing of
    // that time enters a later step (it keeps only its level, the speed that level was
    // for and a restart asked for). The caller drives its outputs (to 0).
    void StandBy();
    // The loop restarts from the target at its next step, whatever that step carries,
    // as on entering spreading: from the speed of now (the speedometer's window). With
    // no speed known it drives 0 and the restart waits until one is.
    void RestartLoop() { m_Loop.asked = Asked::Restart; }
    // The loop stops stepping for a while, its level kept for ContinueLoop (the function
    // leaves spreading): the speed of now is the one that level is for.
    void LoopStands();
    // The loop steps again from its kept level (a function that enters spreading and
    // goes on from where it stood): at its next step the level is scaled by the speed of
    // now over the speed it was for (LoopStands), where both are known, and the loop
    // counts afresh from there, holding the level while the motor comes back up to what
    // it turned at it, scaled alike (as after a hold-up). A restart asked for goes before
    // it.
    void ContinueLoop();
    // A new feedback (true) or speed sample came for the next closed-loop step.
    void SampleArrived(bool feedback) { (feedback ? m_Loop.newFeedbackSample : m_Loop.newSpeedSample) = true; }
    double OutputLevel() const { return m_Loop.level; }

protected:
    // Stores the derived controller's items in place of the placeholders (the error
    // flags and the current percentage write-cached), then binds the handlers.
    // `percentageName` names the current percentage in the line that reports a
    // percentage out of range.
    void SetDatums(IntItem pulsesPerRevolution, IntItem closedLoopGain, BoolItem feedbackError,
                   BoolItem secondStageError, BoolItem rangeError, BoolItem manualEnabled, BoolItem manualActive,
                   ModeItem mode, ModeItem loopMode, DoubleItem currentPercentage,
                   const char* percentageName = nullptr);
    void BindHandlers();
    // The mode the loop mode and the manual items ask for: on/off, manual, manual
    // by the operator, open, else closed.
    ExtendedLoopMode SelectMode();
    // The timer, or std::invalid_argument with the message when there is none.
    static TimerPtr Required(TimerPtr timer, const char* message);

    void OnFeedbackErrorTimer();
    void OnRangeErrorTimer();

    std::uint32_t m_MaxCounts = 0;
    bool m_FeedbackInitialised = false;

    BoolItem m_FeedbackError;
    BoolItem m_SecondStageError;
    BoolItem m_RangeError;
    BoolItem m_ManualEnabled;
    BoolItem m_ManualActive;
    ModeItem m_Mode;
    ModeItem m_LoopMode;
    TimerPtr m_FeedbackErrorTimer;
    TimerPtr m_RangeErrorTimer;
    // Every output item the controller drives, registered as it is made.
    OutputList m_Outputs;

private:
    // What the loop's next step re-bases it on before anything else: nothing, its kept
    // level at the speed of now (ContinueLoop), or the target of the speed of now
    // (RestartLoop).
    enum class Asked { Nothing, Continue, Restart };

    // The wait for the first feedback sample since the start or a restart. It counts from
    // the speed time of the restart, or of the first step after the start or after a
    // restart in a step without a speed sample (unknown until then: a sample read before
    // that step ends no wait, `untilSpeedStep`).
    struct FirstFeedback {
        bool awaited = true;
        std::optional<timespec> since;
        bool untilSpeedStep = false;
    };

    // After samples of a hold-up (or going on after the loop stood) the level holds until
    // the motor is back to the rate, in counts a millisecond, it turned at that level
    // before (scaled to the speed of now), at most RecoveryLimitMs from the loop's first
    // step after it (`since`). After a hold-up the loop's rate stands meanwhile at what
    // the motor turned before it (`afterHoldUp`).
    struct Recovery {
        bool on = false;
        bool afterHoldUp = false;
        double rate = 0.0;
        std::optional<timespec> since;
    };

    // The feedback the loop has taken: the counts since its last step, the extrapolation
    // that step took, the time of the newest sample, and the newest samples its rate goes
    // by (FeedbackRate), by time: a second of them and two of the module's frame periods,
    // short ones joined (a fixed ring, so a step never allocates).
    struct Taken {
        double sinceLastStep = 0.0;
        double extrapolated = 0.0;
        timespec newest{0, 0};
        CountRing<RpmWindow::Entries> samples;
        double rate = 0.0;
    };

    // Everything the closed loop keeps from one step to the next, the new-sample flags
    // and the re-base asked for included. A restart replaces it whole (StartAfresh), so
    // that nothing of before the restart is left in it, whatever came together at the
    // step: a start-up, a hold-up, a rise of the rate, samples that came while the loop
    // did not step.
    struct Loop {
        // The output level, in counts a minute.
        double level = 0.0;
        // The speed the level is for, in speed counts a second, and what the motor turned
        // at it, in counts a millisecond; 0 where not known (LoopStands).
        double levelSpeed = 0.0;
        double levelRate = 0.0;
        Asked asked = Asked::Nothing;
        // A new feedback or speed sample came since the loop's last step took one.
        bool newFeedbackSample = false;
        bool newSpeedSample = false;
        Taken taken;
        // Feedback counts before the newest feedback sample are not known to the loop (a
        // hold-up): its next step with a speed sample starts counting afresh from there.
        bool rebase = false;
        // The loop holds its level over overdue feedback and the samples that come late
        // after it, until one comes on time (FeedbackOverdue).
        bool heldOver = false;
        Recovery recovery;
        FirstFeedback first;
        // The restart took a short speed window (the speed known only since a moment
        // ago): the level rises to what the window gives as it grows, until it settles.
        bool provisional = false;
        // Since the start, a restart or counts it does not know, the loop counts by spans
        // until the motor turns steadily at its level.
        LoopSpan span;
    };

    // The output level x 100 a step drives, and the correction it made (the actual counts
    // x the gain; 0 for none).
    struct Drive {
        double raw = 0.0;
        double correction = 0.0;
    };

    // The new feedback sample, as the verdict has it.
    void TakeFeedback(const Sample& feedback, const timespec& feedbackTime, const SampleVerdict& verdict);
    // A step with a new speed sample: the loop holds (for its first feedback, or counting
    // by spans at a step without feedback) or corrects.
    Drive Step(const Sample& speed, double setRate, const timespec& speedTime);
    // The regular step: the counts that arrived, taken to the speed time, against the
    // target (over the span, while the loop counts by spans).
    Drive Correct(const Sample& speed, double setRate, const timespec& speedTime, double target);
    // The level as it stands, no correction.
    Drive Hold() const { return Drive{m_Loop.level * 100.0, 0.0}; }
    // The percentage of the maximum counts the step drives, with the saturation and the
    // error flags; always written.
    bool Output(const Drive& drive);
    // A step with nothing to step on: while the truck moves, nothing is written; standing,
    // the percentage is 0.
    bool Standing();
    // The one place the loop is re-based: it starts afresh at `level`, awaiting its
    // first feedback sample since `since` (unknown: from its next step).
    void StartAfresh(double level, const std::optional<timespec>& since);
    // The re-base asked for, at the step's speed time (with no speed known a restart
    // starts at 0 and stays asked for).
    void Rebase(const Sample& speed, double setRate, const timespec& speedTime);
    // The speedometer's window of now, or the step's speed sample standing for it where no
    // speedometer gives one (over no less than a speed sample's period; a sample without
    // an interval is no speed). Its counts are 0 where no speed is known.
    SpeedWindow WindowOfNow(const Sample& speed);
    // Speed counts a second over the window; 0 without counts or span.
    static double CountsPerSecond(const SpeedWindow& window);
    // The level a restart starts from: the target of the window of now over its span, in
    // counts a minute; `settled` false while the window is short.
    double RestartLevel(const SpeedWindow& window, double setRate, bool& settled);
    // While the restart's window is short, the level rises to what the window gives at
    // each step with speed counts (never falls by it), until the window has settled.
    void RaiseToWindow(const Sample& speed, double setRate);
    // Counts per millisecond over the newest feedback samples, a second of them and two of
    // the module's frame periods. 0 while they span less than the module's frame period: a
    // rate from a shorter span is no measurement (frames that reached the bus late and then
    // bunched hold a whole period's counts, or several, in a few milliseconds), and one
    // over a second is not thrown by the time frames reach the bus at. It stands over
    // samples that came late, until one comes on time.
    double FeedbackRate() const { return m_Loop.taken.rate; }
    // The newest feedback sample joins those the rate goes by (`late`: it came late).
    void PushSample(const Sample& feedback, bool late);
    // Takes in a feedback sample of known counts while the loop counts by spans (else the
    // step takes it in itself). The first after a restart, where it spans more than two of
    // the loop's steps (m_StepMs), only starts the count: the loop counts afresh from it.
    void TakeCounts(const Sample& feedback, const timespec& feedbackTime, bool late);
    // The time the counts of a sample that came late (SampleVerdict::feedbackLate) reach to:
    // its counts at the loop's rate after the newest sample before it, no later than it
    // came; when it came where no rate is known.
    timespec MadeBy(const Sample& feedback, const timespec& feedbackTime) const;
    // The loop counts afresh from `from`: nothing before it is counted nor asked for.
    void CountFrom(const timespec& from);
    // True where the newest feedback sample the loop took is overdue at `speedTime`
    // (FeedbackOverdueNs): were the loop to correct against its extrapolation over the
    // gap, step after step, and then take back at once what the late samples tell of it,
    // it would swing, and a bus that holds the frames again before the loop has settled
    // would swing it further each time, to 0 and full scale.
    bool FeedbackOverdue(const timespec& speedTime) const;
    // True while the loop holds its level for the first feedback sample.
    bool HoldingForFeedback(const timespec& speedTime);
    // A sample of a hold-up came: the loop counts afresh from its next step with a speed
    // sample, and holds its level after the hold-up until the motor is back.
    void HeldUp();
    // True while the loop holds its level after a hold-up: `actual` counts over
    // `milliseconds` are short of the target and of what the motor turned at this level
    // before the hold-up.
    bool Recovering(double actual, double target, std::int64_t milliseconds, const timespec& speedTime);
    // What the rate asks over `milliseconds` at the speed of now, in feedback counts.
    double AskedOver(const Sample& speed, double setRate, std::int64_t milliseconds);
    // RPM over the samples of the window; 0 where ComputeRpm gives -1.
    double WindowRpm();

    bool m_RangeTimerExpired = false;
    bool m_FeedbackTimerExpired = false;
    int m_FeedbackErrorStage = 0;
    int m_RangeErrorLatched = 0;
    DoubleItem m_CurrentPercentage;
    int m_Index;
    double m_OpenLoopPercent = 0.0;
    Loop m_Loop;
    // The interval of the newest speed sample the loop stepped on: the time of its step.
    std::int64_t m_StepMs = SpeedSamplePeriodMs;
    // The module's frame period, as the newest verdict has it.
    std::int64_t m_FramePeriodNs = CounterCheck::DefaultFrameNs;
    bool m_SaturatedWithoutFeedback = false;
    bool m_PreviousSaturatedWithoutFeedback = false;
    bool m_SaturatedWithFeedback = false;
    bool m_PreviousSaturatedWithFeedback = false;
    RpmWindow m_Rpm;
    std::shared_ptr<CoreData::LocalDatum<SpeedWindow>> m_SpeedWindow;
    BoolItem m_SystemActive;
    BoolItem m_VehicleMoving;
    BoolItem m_FunctionSpeedLimit;
    IntItem m_PulsesPerRevolution;
    IntItem m_ClosedLoopGain;
    BoolItem m_SpreaderLocked;
    HeldRange m_PercentRange = HeldRange::Duty("current percentage");
};
