#pragma once

#include "Control/liquid/LiquidFlow.h"
#include "Control/model/DiagnosticLog.h"
#include "Control/model/IDataLogger.h"
#include "Control/model/PrimaryFunctionController.h"
#include "CoreData/TimeFunctions.h"

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

// The shell the liquid controllers (prewet, direct, dust control, herbicide) share
// around their LiquidFlow: the items every one of them has, made from the names of
// the instance (FlowNames), the handlers that run a step, the step itself, the
// reactions to the mode, the system's activity, the set rate and the debug item,
// the publishing of a second, and the diagnostic log. Each controller keeps its law
// (target and measured rate), its own items and valves, its diagnostic rows and what
// it does its own way.
class LiquidController : public PrimaryFunctionController, public IDataLogger, private LiquidFlow::Steps {
public:
    struct FlowNames;

    ~LiquidController() override;

    // A step: the feedback and speed since the previous step, the flow's step, then
    // the controller's measurements (AfterStep).
    void Update() override;
    // Follows the maximum RPM.
    void UpdateMaxCounts() override;
    void OnModeChanged(ExtendedLoopMode mode) override;
    // As the base, then the flow resumes (LiquidFlow::Resume).
    void OnSystemActiveChanged(bool active) override;

    // The shared flow: its litres of a count, its timers' periods.
    LiquidFlow& Flow() { return m_Flow; }
    int AppliedDuty() const { return m_Flow.AppliedDuty(); }
    double Turns() const { return m_Flow.Turns(); }

protected:
    using SampleItem = LiquidFlow::SampleItem;
    using ControlStateItem = LiquidFlow::ControlStateItem;

    // `function` names the controller in the flow's notices; the diagnostic log is
    // opened at `diagnosticsPath` with `diagnosticsHeader` while the debug item is on.
    LiquidController(int index, TimerPtr errorTimer1, TimerPtr errorTimer2, const LiquidFlow::Options& options,
                     const char* function, std::shared_ptr<ITimeProvider> clock, TimerPtr outputTimer,
                     TimerPtr secondTimer, const char* diagnosticsPath, std::string diagnosticsHeader);

    // The header of a diagnostic log: the prefix, then the columns two spaces apart.
    static std::string DiagnosticsHeader(const char* prefix, std::initializer_list<const char*> columns);

    // Makes the items of the names (the displacement made by the controller, an item
    // of the store or an in-process one), hands the flow its items and the controller
    // model its own. The controller makes its own items first: the model evaluates
    // the mode with them.
    void MakeFlowItems(const FlowNames& names, DoubleItem displacement);
    // The start of the direct liquid and the boom liquids: the percentage 0, the
    // interval, control state, mode, rate and debug item as they are, the counters
    // from now, and the outputs and measurements published.
    void Start();
    // The handlers of the shared items: a step on the control state, the counters and
    // the percentages, the set rate, the debug item, the loop mode, the maximum RPM,
    // the chained duty, the second timer.
    void ConnectFlow();

    // The measurements and diagnostics after the flow's step.
    virtual void AfterStep(const Sample& speed, const Sample& feedback) = 0;
    // The newest counter samples, taken at the start of a step and again before the
    // next is prepared; nothing for a controller that takes them from the counters'
    // handlers.
    virtual void TakeNewest() {}
    virtual void OnSetRateChanged(double rate);
    // The measurements and the duty published, a second apart.
    virtual void OnSecondTimer();
    void SetMaxCountsFromMaxRpm();

    // The spreading step of the direct liquid and the boom liquids in `mode`: closed
    // loop at the set rate, open loop at its percentage, manual at the set percentage;
    // in any other mode (on/off included) 0, with `unknownModeMessage` logged as the
    // flow's options say. Every mode but closed loop closes the interval.
    void SpreadByMode(int mode, const Sample& speed, const Sample& feedback, const char* unknownModeMessage);

    // The calibration and free-percentage steps: the displacement and generic
    // percentage driven.
    void StepCalibration(unsigned short feedbackDelta) override;
    void StepGenericPercent() override;

    double Displacement();
    double PulsesPerKm();

    // The head of a diagnostic row: the prefix, the time, the set rate, the feedback,
    // the RPMs (the instantaneous and the average) and the speed. The rest of the row
    // follows on the stream returned; EndRow ends it.
    std::ostream& WriteRowHead(const char* prefix, const timespec& now, double instantaneousRpm);

    LiquidFlow m_Flow;
    DiagnosticLog m_Diagnostics;
    bool m_Debug = false;
    double m_SetRate = 0.0;
    double m_ActualRate = 0.0;

    ControlStateItem m_ControlStateItem;
    SampleItem m_FeedbackCounts;
    SampleItem m_SpeedCounts;
    IntItem m_SetPercent;
    IntItem m_UnloadPercent;
    IntItem m_DisplacementPercent;
    IntItem m_GenericPercent;
    IntItem m_MaxRpm;
    IntItem m_OutputDC;
    IntItem m_DisplayDC;
    BoolItem m_DebugFlag;
    BoolItem m_OutputActive;
    DoubleItem m_SetRateItem;
    DoubleItem m_DisplacementItem;
    DoubleItem m_SpeedHz;
    DoubleItem m_SpeedRpm;
    DoubleItem m_ActualRateItem;

private:
    void OnDebugFlagChanged(bool on);

    const std::string m_DiagnosticsHeader;
};

// The names of the items every liquid controller has; null for an unnamed holder.
struct LiquidController::FlowNames {
    const char* controlState;
    const char* feedbackCounts;
    const char* speedCounts;
    const char* setPercent;
    const char* setRate;
    const char* unloadPercent;
    const char* displacementPercent;
    const char* genericPercent;
    const char* maxRpm;
    const char* debugFlag;
    // The pump's output and what the flow drives with it.
    const char* outputDC;
    const char* chainIn;
    const char* enabled;
    const char* feedbackChainOut;
    const char* displayDC;
    const char* outputActive;
    const char* unloadState;
    const char* displacement;
    const char* displacementTurns;
    const char* autoVerifyDisplacement;
    // The measurements published.
    const char* speedHz;
    const char* speedRpm;
    const char* actualRate;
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
};
