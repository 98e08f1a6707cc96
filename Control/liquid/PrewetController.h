#pragma once

#include "Control/liquid/LiquidController.h"
#include "Control/model/RollingAverage.h"
#include "CoreData/TimeFunctions.h"

#include <memory>

// Meters the prewet liquid that a pump sprays onto the granular material: litres
// per tonne of the granular set rate ("GranularSet_kg_km"), so it follows the flow
// the auger is asked for. While "SprayBarActive" reads true the same pump feeds the
// spray bar instead, at litres per kilometre ("SprayBarSet_L_km"). The effective
// mode follows the auger's into manual and open loop unless the spray bar is on.
//
// It also writes the divert state, passes the output and feedback chains through
// when the configuration has no prewet function, books three totals blocks for
// the data-logging record (the spray bar reports as direct liquid), counts down
// its own tank or the one shared with the direct liquid, and writes
// "//root/PreDiag" (under COREDATA_ROOT) while "PreDebugFlag" is on.
//
// Index 0 is the truck's own prewet, index 1 the tow plough's ("TP_" items; what
// the tow plough lacks is an unnamed holder). Every item listed as got must exist.
//
// A displacement or "SpeedoPulsePerDist" of 0 or less (the material supervisor
// has not loaded yet) gives a target of 0, measured rates of 0 and no booking.
// While "SystemActive" reads false nothing is driven or booked, and a feedback
// counter that starts again books nothing for that step.
class PrewetController : public LiquidController {
public:
    struct ItemNames;

    static constexpr const char* DiagnosticsPath = "//root/PreDiag";

    PrewetController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                     TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> timeProvider);
    ~PrewetController() override;

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override;
    // The maximum counts follow only "Config_PrewetMaxRPM".
    void UpdateMaxCounts() override {}
    void EvaluateMode() override;
    void FillRecord(CoreData::DataLoggingSystemState& record) override;
    void PeekRecord(CoreData::DataLoggingSystemState& record) const override;

    // Duty 0 and the published values 0; the control state stays.
    void OutputsOff();

    // The litres per tonne the pump's RPM gives at the truck's averaged speed (km/h)
    // and the granular rate, into the rate's average; 0 and the average afresh while
    // the pump or the truck stands, or on `restart`.
    double ActualRate(double rpm, double granularRate, double speed, bool restart);
    double SprayBarActualRate(double rpm, double speed, double sprayBarRate, int speedCounts, bool restart);

    int WindowSize() const { return m_WindowSize; }
    const RollingAverage& PrewetRateAverage() const { return m_PrewetRateAverage; }
    const RollingAverage& SprayBarRateAverage() const { return m_SprayBarRateAverage; }
    const RollingAverage& FrequencyAverage() const { return m_FrequencyAverage; }
    double PendingLitres() const { return m_Flow.accounts.PendingLitres(); }

private:
    void ConnectHandlers();
    void SizeAverages();

    // The prewet's step takes the counters as they are, not from their handlers.
    void TakeNewest() override;
    void AfterStep(const Sample& speed, const Sample& feedback) override;
    // The prewet rate ("PrewetSet_L_Tonne").
    void OnSetRateChanged(double rate) override;
    void OnGranularRateChanged(double rate);
    void OnSprayBarRateChanged(double rate);
    void OnSecondTimer() override;

    void UpdateDivertState();
    void SelectTotalsBlock();

    // The steps of the flow.
    void StepSpreading(const Sample& speed, const Sample& feedback) override;
    void StepUnload() override;
    void StepCalibration(unsigned short feedbackDelta) override;
    void StepGenericPercent() override;
    void DriveValves(int duty) override;
    void StepPercent(int percent);
    double Measure(const Sample& speed, const Sample& feedback);
    void WriteDiagnostics(double instantaneousRpm);

    // Shared by both instances.
    IntItem m_SprayBarSetPercent;
    DoubleItem m_GranularSetRate;
    DoubleItem m_SprayBarSetRate;
    BoolItem m_SprayBarActive;
    BoolItem m_SprayBarEnabled;
    BoolItem m_OpenLoopDataLogging;

    // The instance's own.
    DoubleItem m_SprayBarActualItem;
    std::shared_ptr<Enumeration<PrewetDriveType>> m_DriveType;
    ModeItem m_AugerMode;
    BoolItem m_AugerOn;
    BoolItem m_DirectOn;
    BoolItem m_PrewetSwitchOn;
    BoolItem m_AugerReverse;
    BoolItem m_CrossAugerRight;
    BoolItem m_DivertState;

    double m_AverageSpeed = 0.0;
    RollingAverage m_PrewetRateAverage;
    RollingAverage m_SprayBarRateAverage;
    RollingAverage m_FrequencyAverage;
    bool m_RestartAverages = false;
    double m_GranularRate = 0.0;
    double m_SprayBarRate = 0.0;
    double m_MeasuredSprayBarRate = 0.0;
    int m_WindowSize = 0;
};
