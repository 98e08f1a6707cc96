#pragma once

#include "Control/model/ChainedOutputs.h"
#include "Control/model/Controller.h"
#include "Control/model/CounterCheck.h"
#include "Control/model/LastingError.h"
#include "Control/spinners/Spinner.h"

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Enumeration.h"

#include <cstdint>
#include <memory>
#include <vector>

// Drives the spinners, the discs that throw the metered material off the truck.
// Index 0 is the main spreader with up to four spinners, any other index the tow
// plough with one ("TP_" items, or unnamed holders where the tow plough has none).
//
// In normal operation (control state 1) a spinner runs at the operator's set
// percentage ("Config_CustomSpinner") or at the spread width x 10, in Manual mode
// only. The spinners stop when the vehicle has stopped, at once or after a 5 s
// run-on ("Config_Spn5SecRunOn"), unless the auger is in Manual or the direct
// output is active, and while skip sanding skips. A Directional (Closed) spinner
// runs its own loop on the measured RPM instead (UpdateDirectionalSpinner). States
// 2 to 9 are fixed test duties, 10 unload and 11 calibration.
//
// It also measures the spinner RPM ("SpinnerSpeed_rpm", every second), publishes
// "SpinnerActive", passes the outputs that are not spinners through from their
// chain and sends the feedback counts down the chain when spinners 1 and 2 are not
// configured. Everything runs in item, condition and timer handlers.
//
// While "SystemActive" reads false no spinner turns, whatever the state.
//
// Every item it gets must exist; a missing one fails the constructor with
// CoreData::Factory::InvalidName.
class SpinnerController : public Controller {
public:
    static constexpr int SpinnerCount = 4;
    static constexpr int DisplayIntervalMs = 1000;
    static constexpr int RunOnMs = 5000;
    // Saturation time of the directional loop before an error is set.
    static constexpr int SaturationErrorMs = 5000;
    // Written to the directional indices in place of a value outside 0 to 99.
    static constexpr int FallbackIndices = 11;

    // The display timer repeats every second, the run-on timer is a 5 s one-shot and
    // the two error timers are one-shots; this object is meant to hold the only
    // references to them.
    SpinnerController(int index, TimerPtr displayTimer, TimerPtr runOnTimer, TimerPtr errorTimer1,
                      TimerPtr errorTimer2);
    ~SpinnerController() override;

    // Whether the spinners run in the control state; in any other they stop with an
    // error at every step.
    static bool KnowsState(int state);

    // value x pulses per revolution; this class does not use it.
    double ComputeTargetFeedback(unsigned short speedCounts, double value) override;
    // One step by the control state, then the RPM measurement.
    void Update() override;
    void UpdateMaxCounts() override;
    void OnVehicleMovingChanged(bool moving) override;
    void OnSystemActiveChanged(bool active) override;

    // Shutdown: every output and display duty 0 and the speed 0; the control state
    // and the current percentage stay.
    void OutputsOff();

    const std::vector<std::shared_ptr<Spinner>>& Spinners() const { return m_Spinners.Outputs(); }

private:
    using TimestampedItem = std::shared_ptr<CoreData::Datum<Sample>>;
    using Duties = ChainedOutputs<Spinner>::Duties;

    void CreateMainItems();
    void CreateTowPloughItems();
    void ConnectHandlers();

    void SetSpinnerOutputs(const Duties& duties);
    void RunSelectedSpinners(bool calibration);
    void UpdateOperation();
    // Control states 10 and 11.
    void RunAt(int percent);
    void MeasureRpm();
    // The counts and interval since the previous feedback sample.
    Sample FeedbackDelta();
    void UpdateDirectionalSpinner();
    // The directional loop proper, once a new sample has arrived; the result in RPM.
    double DirectionalOutput(int left, int right, int height);

    void OnFeedbackCounts(const Sample& sample);
    void UpdateSpinnerActive();
    void OnDisplayTimer();
    void OnRunOnTimer();
    void OnSpinnerTypeChanged();
    void OnDirectionalError(bool error);
    void OnErrorTimer();

    // A control state the controller does not know, said when it comes, not at every step.
    LastingError m_UnknownState;
    ChainedOutputs<Spinner> m_Spinners;
    TimerPtr m_DisplayTimer;
    TimerPtr m_RunOnTimer;
    BoolItem m_SpinnerActive;
    IntItem m_SetPercent;
    IntItem m_DirectionalIndices;
    BoolItem m_PositionError;
    BoolItem m_OvershootError;
    BoolItem m_ManualPosition;
    BoolItem m_AugerOn;
    BoolItem m_DirectOutputActive;
    TimestampedItem m_SpeedCounts;
    std::shared_ptr<Enumeration<ControlState>> m_ControlState;
    IntItem m_SpreadWidth;
    DoubleItem m_SpinnerSpeed;
    ModeItem m_AugerMode;
    ModeItem m_DirectMode;
    IntItem m_UnloadPercent;
    IntItem m_DisplacementPercent;
    IntItem m_GenericPercent;
    std::shared_ptr<Enumeration<SpinnerType>> m_SpinnerType;
    TimestampedItem m_FeedbackCounts;
    TimestampedItem m_FeedbackChainOut;
    BoolItem m_CustomSpinner;
    IntItem m_SpinnerHeight;
    IntItem m_MaxRpm1;
    IntItem m_MaxRpm2;
    BoolItem m_RunOnEnabled;
    // "Config_SkipModeEnabled" AND "Config_SpinnerSkipEnabled" AND "SkipModeActive"
    // AND "Skipping"; built once, it follows its items.
    CoreData::ConditionPtr m_Skip;
    // "RequestedActuatorPosition_V"; a plain local handle, so every step writes it.
    DoubleItem m_RequestedPosition;
    double m_AverageRpm = 0.0;
    double m_LastMeasuredRpm = 0.0;
    double m_Integral = 0.0;
    Sample m_PreviousFeedback{};
    std::uint16_t m_ChainOutCount = 0;
    bool m_Stopped = true;
    Sample m_CurrentFeedback{};
    // Judges each step of the feedback counter (a restarted module, late frames).
    CounterCheck m_FeedbackCheck{"tow-plough spinner feedback", nullptr};
    // The spinner height last reported as outside the table, while it stays so.
    bool m_BadHeightReported = false;
    int m_BadHeight = 0;
};
