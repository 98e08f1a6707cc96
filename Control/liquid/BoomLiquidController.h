#pragma once

#include "Control/model/DiagnosticLog.h"
#include "Control/model/IDataLogger.h"
#include "Control/liquid/LiquidFlow.h"
#include "Control/model/PrimaryFunctionController.h"
#include "Control/model/RollingAverage.h"
#include "CoreData/TimeFunctions.h"

#include <cstdint>
#include <memory>

// A liquid pumped over a boom of up to three sections (left, centre, right), each
// with its own width and lane valve, at a set rate per area of sprayed road: dust
// control in litres per square metre, herbicide in litres per hectare. The active
// width is the sum of the selected sections (the centre alone without multi-lane).
//
// It runs the pump in closed loop on its feedback counts, in open loop or manual,
// plus the display's service states: 2 and 3 fixed duties of 1 and 100 %, 10
// unload, 11 displacement verification, 12 a free percentage. While the
// configuration does not enable the function, the output passes on the chained
// duty and the feedback counts go out on the chain-out item. It books one totals
// block and the unload time for the data-logging record, and appends to
// "/root/DirDiag" (under COREDATA_ROOT) while its debug item is on.
//
// An active width of 0 cm, or a displacement or "SpeedoPulsePerDist" of 0 or
// less, gives a target of 0, a measured rate of 0 and no booking. The closed loop
// restarts only when "SystemActive" turns true again; otherwise it goes on from its
// last level. While "SystemActive" reads false nothing is driven or booked, and a
// feedback counter that starts again books nothing for that step.
class BoomLiquidController : public PrimaryFunctionController, public IDataLogger, private LiquidFlow::Steps {
public:
    struct Definition;

    static constexpr int RateAverageCapacity = 5;
    static constexpr const char* DiagnosticsPath = "/root/DirDiag";

    ~BoomLiquidController() override;

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override;
    void Update() override;
    void UpdateMaxCounts() override;
    void OnModeChanged(ExtendedLoopMode mode) override;
    // As the base; back to true, spreading restarts as after a control-state change
    // and the loop from the target.
    void OnSystemActiveChanged(bool active) override;
    void FillRecord(CoreData::DataLoggingSystemState& record) override;

    // Duty 0, lanes closed, and the displayed duty, pump frequency, pump speed and
    // measured rate 0. Control state, totals and timers stay.
    void OutputsOff();

    // The active width in centimetres.
    double ActiveWidth();
    // The measured rate of the pump at `rpm` while driving at `speed` km/h, in
    // the set rate's unit, averaged over the last samples.
    double ActualRate(double rpm, double speed);

    // The shared flow: its litres of a count, its timers' periods.
    LiquidFlow& Flow() { return m_Flow; }
    int AppliedDuty() const { return m_Flow.AppliedDuty(); }
    double Turns() const { return m_Flow.Turns(); }

protected:
    BoomLiquidController(const Definition& definition, int index, TimerPtr outputTimer, TimerPtr secondTimer,
                         TimerPtr errorTimer1, TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> clock);

private:
    using SampleItem = std::shared_ptr<CoreData::Datum<Sample>>;
    using ControlStateItem = std::shared_ptr<Enumeration<ControlState>>;

    void TakeItems();
    void ConnectHandlers();

    void OnSetRateChanged(double rate);
    void OnSecondTimer();
    void OnDebugFlagChanged(bool on);

    void SetLaneOutputs(int on);

    // The steps of the flow.
    void StepSpreading(const Sample& speed, const Sample& feedback) override;
    void StepUnload() override;
    // Displacement verification.
    void StepCalibration(unsigned short feedbackDelta) override;
    void StepGenericPercent() override;
    void DriveValves(int duty) override;
    void WriteDiagnostics(double instantaneousRpm);

    double Displacement();
    double PulsesPerKm();

    const Definition& m_Definition;
    LiquidFlow m_Flow;
    double m_SetRate = 0.0;
    double m_ActualRate = 0.0;

    BoolItem m_CenterLow;
    BoolItem m_CenterLane;
    BoolItem m_DebugFlag;
    BoolItem m_LeftLow;
    BoolItem m_LeftLane;
    BoolItem m_MultiLane;
    BoolItem m_RightLow;
    BoolItem m_RightLane;
    IntItem m_DisplacementPercent;
    IntItem m_DisplayDC;
    IntItem m_GenericPercent;
    IntItem m_SetPercent;
    IntItem m_MaxRpm;
    IntItem m_OutputDC;
    IntItem m_UnloadPercent;
    DoubleItem m_SetRateItem;
    DoubleItem m_CenterWidth;
    DoubleItem m_DisplacementItem;
    DoubleItem m_ActualRateItem;
    DoubleItem m_SpeedHz;
    DoubleItem m_LeftWidth;
    DoubleItem m_RightWidth;
    DoubleItem m_SpeedRpm;
    ControlStateItem m_ControlStateItem;
    SampleItem m_FeedbackCounts;
    SampleItem m_SpeedCounts;

    DiagnosticLog m_Diagnostics;
    RollingAverage m_RateAverage;
    bool m_Debug = false;
};

// The names and texts of one boom liquid; null for nothing.
struct BoomLiquidController::Definition {
    // The items in the order the constructor takes them.
    const char* centerLow;
    const char* centerLaneActive;
    const char* debugFlag;
    const char* enabled;
    const char* leftLow;
    const char* leftLaneActive;
    const char* multiLaneEnabled;
    const char* outputActive;
    const char* rightLow;
    const char* rightLaneActive;
    const char* unloadState;
    const char* chainIn;
    const char* displacementPercent;
    const char* displayDC;
    const char* genericPercent;
    const char* setPercent;
    const char* maxRpm;
    const char* outputDC;
    const char* unloadPercent;
    const char* setRate;
    const char* autoVerifyDisplacement;
    const char* centerWidth;
    const char* displacement;
    const char* actualRate;
    const char* speedHz;
    const char* leftWidth;
    const char* rightWidth;
    const char* speedRpm;
    const char* displacementTurns;
    const char* controlState;
    const char* feedbackChainOut;
    const char* feedbackCounts;
    const char* speedCounts;
    // The items of the controller model, in the order it takes them.
    const char* pulsesPerRevolution;
    const char* closedLoopGain;
    const char* feedbackError;
    const char* secondStageError;
    const char* rangeError;
    const char* manualEnabled;
    const char* manualActive;
    const char* mode;
    const char* loopMode;
    const char* currentPercentage;

    // Square metres in the area of the rate's unit: 1 for litres per m², 10000
    // for litres per hectare.
    double squareMetresPerArea;
    // The first text of each diagnostic row and of the header.
    const char* diagnosticsPrefix;
    const char* unknownModeMessage;
    const char* invalidStateMessage;
    const char* unknownStateMessage;
    // Where the totals go in the data-logging record.
    CoreData::DataLoggingFeedbackTotals CoreData::DataLoggingSystemState::*distanceBlock;
    CoreData::DataLoggingModeTotals CoreData::DataLoggingSystemState::*usageBlock;
    timespec CoreData::DataLoggingSystemState::*unloadTime;
};
