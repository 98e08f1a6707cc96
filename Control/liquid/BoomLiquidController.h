#pragma once

#include "Control/liquid/LiquidController.h"
#include "Control/liquid/LiquidLanes.h"
#include "Control/model/RollingAverage.h"
#include "CoreData/TimeFunctions.h"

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
class BoomLiquidController : public LiquidController {
public:
    struct Definition;

    static constexpr int RateAverageCapacity = 5;
    static constexpr const char* DiagnosticsPath = "/root/DirDiag";

    double ComputeTargetFeedback(unsigned short speedCounts, double setRate) override;
    void FillRecord(CoreData::DataLoggingSystemState& record) override;
    void PeekRecord(CoreData::DataLoggingSystemState& record) const override;

    // Duty 0, lanes closed, and the displayed duty, pump frequency, pump speed and
    // measured rate 0. Control state, totals and timers stay.
    void OutputsOff();

    // The active width in centimetres.
    double ActiveWidth();
    // The measured rate of the pump at `rpm` while driving at `speed` km/h, in
    // the set rate's unit, averaged over the last samples.
    double ActualRate(double rpm, double speed);

protected:
    BoomLiquidController(const Definition& definition, int index, TimerPtr outputTimer, TimerPtr secondTimer,
                         TimerPtr errorTimer1, TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> clock);

private:
    void AfterStep(const Sample& speed, const Sample& feedback) override;

    void SetLaneOutputs(int on);

    // The steps of the flow.
    void StepSpreading(const Sample& speed, const Sample& feedback) override;
    void StepUnload() override;
    void DriveValves(int duty) override;
    void WriteDiagnostics(double instantaneousRpm);

    const Definition& m_Definition;
    LiquidLanes m_Lanes;

    BoolItem m_CenterLow;
    BoolItem m_LeftLow;
    BoolItem m_RightLow;
    DoubleItem m_CenterWidth;
    DoubleItem m_LeftWidth;
    DoubleItem m_RightWidth;

    RollingAverage m_RateAverage;
};

// The names and texts of one boom liquid; null for nothing.
struct BoomLiquidController::Definition {
    FlowNames flow;
    // The boom's sections: their selection, each one's valve and width.
    LiquidLanes::Names lanes;
    const char* leftLow;
    const char* centerLow;
    const char* rightLow;
    const char* leftWidth;
    const char* centerWidth;
    const char* rightWidth;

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
