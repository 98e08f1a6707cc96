#pragma once

#include "Control/model/DiagnosticLog.h"
#include "Control/model/IDataLogger.h"
#include "Control/model/LastingError.h"
#include "Control/granular/LowMaterialStateMachine.h"
#include "Control/model/MeteredFlow.h"
#include "Control/model/PrimaryFunctionController.h"
#include "Control/model/RollingAverage.h"
#include "Control/model/UsageTotals.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/TimeFunctions.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

// Meters the granular material with the auger: from the set rate in kg/km
// ("GranularSet_kg_km") and the speedometer's counts it works out the feedback
// counts the auger must turn, and drives the auger's forward and reverse duty items
// in closed loop on the feedback counts, in open loop from speed alone or at the
// operator's percentage. It also runs the fixed test duties (states 2 to 5),
// unloading (10), displacement calibration (11) and a free percentage (12, the
// auxiliary-power mode), reverses the auger on request or to clear a jam, and
// starts and stops the low-material watch.
//
// While "SystemActive" reads false (also from the start) it drives nothing and books
// nothing, whatever the control state; when it turns true again spreading restarts
// as after a change of the control state. Its feedback counter, the run-down, the
// enable item, the booking of its intervals and the standing step are a metered flow's
// (MeteredFlow), as the liquids' are.
//
// It publishes the auger speed, the measured rate and the display duties once a
// second, books the totals of the data-logging record (FillRecord) and, while
// "AugDebugFlag" is on, writes a row per control step to "/8350/Logs/AugDiag".
//
// Index 0 is the main auger; index 1 the tow-plough auger, whose items carry "TP_"
// and which has no reverse, no diagnostic log and no auxiliary power. Every item
// the instance gets must exist in the data store; a missing one fails the
// constructor with Factory::InvalidName.
struct AugerItemNames;

class AugerController : public PrimaryFunctionController, public IDataLogger, private MeteredFlow::Function {
public:
    static constexpr int TowPlowIndex = 1;
    static constexpr const char* DiagnosticsPath = "/8350/Logs/AugDiag";
    static constexpr int DirectionPauseMs = 1000;

    // Timers as the controller application makes them: refresh 500 ms and second
    // 1000 ms repeating, the two error timers one-shot, the low-material set 5000 ms
    // and clear 60000 ms one-shot, direction 1000 ms repeating.
    AugerController(int index, TimerPtr refreshTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                    TimerPtr errorTimer2, TimerPtr lowMaterialSetTimer, TimerPtr lowMaterialClearTimer,
                    TimerPtr directionTimer, std::shared_ptr<ITimeProvider> clock);
    // Takes its handlers off the timers, which stay with their creator.
    ~AugerController() override;

    // Whether the auger runs in the control state; in any other it stops with an
    // error at every step.
    static bool KnowsState(int state);

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override;
    void Update() override;
    void UpdateMaxCounts() override;
    void OnModeChanged(ExtendedLoopMode mode) override;
    void EvaluateMode() override;
    // As the base; back to true, spreading restarts as after a control-state change.
    void OnSystemActiveChanged(bool active) override;

    // Books the totals since the previous call into the record, then zeroes them.
    void FillRecord(CoreData::DataLoggingSystemState& record) override;
    void PeekRecord(CoreData::DataLoggingSystemState& record) const override;

    // Both outputs and the published duties, speed and rate to 0 (at shutdown).
    void OutputsOff();

    // counts x "AugerDisplacement_kg_rev" / pulses per revolution; 0 without pulses.
    double KilogramsFromCounts(int counts);
    // The smoothed measured rate in kg/km for this RPM and speed (see the source).
    double ActualRate(bool reset, double rpm, double speed);

private:
    using SampleItem = std::shared_ptr<CoreData::Datum<Sample>>;
    using DirectionItem = std::shared_ptr<Enumeration<AugerDirection>>;
    using StateItem = std::shared_ptr<Enumeration<ControlState>>;

    static constexpr std::size_t TotalsBlocks = 4;

    void MakeCommonItems();
    // The instance's own items, main or tow plough, from its table of names.
    void MakeInstanceItems(const AugerItemNames& names);
    void ConnectHandlers();
    void ConnectTimers();

    void OnSpeedCounts(const Sample& sample);
    void OnCookedSpeedCounts(const Sample& sample);
    void OnFeedbackCounts(const Sample& sample);
    void OnSetRateChanged(double rate);
    void OnControlStateChanged(int state);
    void OnReverseChanged();
    void OnReverseValveChanged(int valve);
    void OnClearJamRequestChanged();
    void OnDirectionTimer();
    void OnRefreshTimer();
    void OnSecondTimer();
    void OnDisplacementTurnsChanged(double turns);
    void OnDebugFlagChanged(bool on);
    void OnGranularEnabledChanged(bool enabled);

    void StepByState(const Sample& speedDelta, const Sample& feedbackDelta, const Sample& cookedDelta);
    void Spread(const Sample& speedDelta, const Sample& feedbackDelta, const Sample& cookedDelta);
    // Output to 0 while skipping or pausing for a change of direction, to 100 to
    // clear a jam; false when neither holds and the mode's own output applies.
    bool HoldOrClearJam(bool pausing, bool clearJam);
    void Measure(const Sample& speedDelta, const Sample& feedbackDelta);
    void WriteOutputs(bool on);
    void WriteUnloadOutputs();
    void SetOutputs(int forward, int reverse);
    void WriteDiagnostics(double instantaneousRpm);
    void PublishCalibration();

    void SelectTotalsBlock();
    void BookDistance(const Sample& cookedDelta);
    void BookOpenLoopMaterial(const Sample& speedDelta);

    // The metered flow's books and standing outputs: the kilograms of closed-loop
    // counts, the running interval to the mode's timespan (nothing while the low
    // material suppresses the totals), the unload time, the outputs at 0.
    void BookCounts(int counts) override;
    void BookInterval() override;
    void StartInterval() override;
    void BookUnloadTime() override;
    void DriveStanding() override;
    bool OutputLent() const override;
    // The loop restarts from the target, the measured rate afresh.
    void RestartLoop() override;
    UsageTotals& Block() { return m_Totals.blocks[m_CurrentBlock]; }

    bool AuxiliaryPowerOn() { return m_AuxiliaryPower->Evaluate(); }
    timespec Now() { return m_Clock->Now(); }

    std::shared_ptr<LowMaterialStateMachine> m_LowMaterial;
    DiagnosticLog m_Diagnostics;
    TimerPtr m_RefreshTimer;
    TimerPtr m_SecondTimer;
    TimerPtr m_DirectionTimer;
    std::shared_ptr<ITimeProvider> m_Clock;
    // The feedback counter, the state and the books (after the clock it is given).
    MeteredFlow m_Flow;
    // A control state the auger does not know, said when it comes, not at every step.
    LastingError m_UnknownState;
    SampleItem m_SpeedCounts;
    SampleItem m_CookedCounts;
    SampleItem m_FeedbackCounts;
    IntItem m_ForwardOutput;
    IntItem m_ReverseOutput;
    IntItem m_ForwardChainIn;
    IntItem m_ReverseChainIn;
    BoolItem m_GranularEnabled;
    BoolItem m_ReverseEnabled;
    CoreData::ConditionPtr m_AuxiliaryPower;
    SampleItem m_FeedbackChainOut;
    DirectionItem m_UnloadDirection;
    IntItem m_ForwardMaxRpm;
    IntItem m_ReverseMaxRpm;
    BoolItem m_DebugFlag;
    BoolItem m_OnState;
    BoolItem m_PrewetOn;
    BoolItem m_DirectOn;
    BoolItem m_Reverse;
    IntItem m_ReverseValve;
    bool m_SelectorValve = false;
    BoolItem m_ClearJam;
    BoolItem m_Skipping;
    StateItem m_ControlState;
    IntItem m_DisplacementPercent;
    IntItem m_GenericPercent;
    IntItem m_SetPercent;
    IntItem m_UnloadPercent;
    BoolItem m_UnloadState;
    BoolItem m_SprayBarActive;
    DoubleItem m_SetRateItem;
    DoubleItem m_Displacement;
    DoubleItem m_AutoVerifyDisplacement;
    DoubleItem m_SpeedRpm;
    IntItem m_ForwardDisplayDuty;
    IntItem m_ReverseDisplayDuty;
    DoubleItem m_ActualRateItem;
    DoubleItem m_DisplacementTurns;
    BoolItem m_OpenLoopDataLogging;

    std::uint16_t m_PreviousSpeedCounter = 0;
    std::uint16_t m_PreviousCookedCounter = 0;
    timespec m_PreviousSpeedTime{0, 0};
    timespec m_PreviousCookedTime{0, 0};
    int m_ForwardDuty = 0;
    int m_ReverseDuty = 0;
    double m_SmoothedSpeed = 0.0;
    double m_ActualRate = 0.0;
    double m_Turns = 0.0;
    UsageTotalsGroup<TotalsBlocks> m_Totals;
    std::size_t m_CurrentBlock = 0;
    timespec m_IntervalStart{0, 0};
    Sample m_SpeedSample;
    Sample m_CookedSample;
    double m_SetRate = 0.0;
    RollingAverage m_ActualRateSmoother;
};
