#pragma once

#include "Control/liquid/LiquidController.h"
#include "Control/liquid/LiquidLanes.h"
#include "Control/model/RollingAverage.h"
#include "CoreData/TimeFunctions.h"

#include <cstdint>
#include <memory>

// Meters the direct liquid sprayed straight onto the road through up to three
// lanes, at litres per lane-kilometre ("DirectSet_L_km") times the lanes that are
// active. It switches each lane's low and high boom valves, choosing the booms from
// the flow with a hysteresis of 7.6 litres per minute, books three totals blocks
// for the data-logging record, counts down its own tank or the one shared with the
// prewet, and appends to "/root/DirDiag" (under COREDATA_ROOT) while "DirDebugFlag"
// is on.
//
// Index 0 is the truck's own direct system, index 1 the tow plough's ("TP_" items;
// what the tow plough lacks is an unnamed holder). Every item listed as got must
// exist. The closed loop restarts only when "SystemActive" turns true again;
// otherwise it goes on from its last level. While "SystemActive" reads false nothing
// is driven or booked, and a feedback counter that starts again books nothing for
// that step.
//
// A displacement or "SpeedoPulsePerDist" of 0 or less gives a target of 0,
// measured rates of 0 and no booking; with no lane active the duty is 0 and nothing
// is booked.
class DirectController : public LiquidController {
public:
    struct ItemNames;

    static constexpr int RateSmootherCapacity = 5;
    static constexpr double BoomHysteresisLpm = 7.6;
    static constexpr const char* DiagnosticsPath = "/root/DirDiag";

    enum BoomStage { LowBoom = 0, HighBoom = 1, BothBooms = 2 };

    DirectController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                     TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> timeProvider);
    ~DirectController() override;

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override;
    void FillRecord(CoreData::DataLoggingSystemState& record) override;
    void PeekRecord(CoreData::DataLoggingSystemState& record) const override;

    // Duty 0, every valve closed and the published values 0.
    void OutputsOff();

    unsigned ActiveLaneCount();
    double ActualRate(bool reset, double rpm, double speed);
    int SelectBoomStage(double setRate, const timespec& speedInterval);

    int BoomStageValue() const { return m_BoomStage; }
    double PendingLitres() const { return m_Flow.accounts.PendingLitres(); }

private:
    void ConnectHandlers();

    void AfterStep(const Sample& speed, const Sample& feedback) override;
    void OnSecondTimer() override;

    void SetLaneOutputs(int on, int stage);
    void SelectTotalsBlock();

    // The steps of the flow.
    void StepSpreading(const Sample& speed, const Sample& feedback) override;
    void StepUnload() override;
    void DriveValves(int duty) override;
    void WriteDiagnostics(double instantaneousRpm);

    std::shared_ptr<ITimeProvider> m_TimeProvider;

    // Shared by both instances.
    SampleItem m_CookedCounts;
    BoolItem m_SprayBarActive;
    BoolItem m_SprayBarEnabled;
    BoolItem m_OpenLoopDataLogging;

    // The instance's own.
    LiquidLanes m_Lanes;
    BoolItem m_DualBoom;
    DoubleItem m_HiLoBoomRate;
    DoubleItem m_HiBoomRate;
    BoolItem m_GranularOn;
    BoolItem m_PrewetSwitchOn;
    BoolItem m_LeftLow;
    BoolItem m_CenterLow;
    BoolItem m_RightLow;
    BoolItem m_LeftHigh;
    BoolItem m_CenterHigh;
    BoolItem m_RightHigh;

    std::uint16_t m_PreviousCookedCount = 0;
    double m_Speed = 0.0;
    Sample m_CookedSample{};
    RollingAverage m_RateSmoother;
    int m_BoomStage = LowBoom;
};
