/*
 * Supplies the dust-control names, texts and record fields to BoomLiquidController, which does all
 * the metering; the constructor only passes this definition, the index, the timers and the clock
 * through.
 */
#include "Control/liquid/DustControlController.h"

#include <utility>

namespace {

// Flow names in the base's order, then the lane names, the three low valves and the three section
// widths in centimetres, 1.0 square metre per area unit for a set rate in litres per square metre,
// the texts, and the record members for the distance, the mode totals and the unload time. It has
// static storage because the base keeps a reference to it.
const BoomLiquidController::Definition DustControl{
    {"DustControlControlState", "DustControlFeedbackCounts", "CookedSpeedoCnts", "DustControlSet_percent",
     "DustControlSet_L_m2", "Operation_DustControlUnloadPercent", "DustControlDisplacementPercent",
     "DustControlGenericPercent", "Config_DustControlMaxRPM", "DustDebugFlag", "DustControlOutputDC",
     "DustControlChainIn", "XMLConfig_DustControlEnabled", "DustFeedbackChainOut", "DustControlDisplayDC",
     "DustControlOutputActive", "DustUnloadState", "Config_DustControlDisplacement_0_ml_rev",
     "DustControlDisplacementTurns", "DustControlAutoVerifyDisplacement", "DustControlSpeed_Hz",
     "DustControlSpeed_rpm", "DustControlActual_L_m2", "Config_DustControlPulsesPerRevolution",
     "Config_DustControlClosedLoopGain", "DustControlFBErr", "DustControlExtendedFBErr", "DustControlRangeErr",
     "Config_DustControlManualEnabled", "DustControlManualActive", "DustControlMode", "Config_DustControlLoopMode",
     "DustControlCurrentPercentage"},
    {"XMLConfig_DustControlMultiLaneEnabled", "DustControlLeftLaneActive",
     "DustControlCenterLaneActive", "DustControlRightLaneActive"},
    "DustControlLeftLow", "DustControlCenterLow", "DustControlRightLow", "Config_DustControlLeftBoomWidth_cm",
    "Config_DustControlCenterBoomWidth_cm", "Config_DustControlRightBoomWidth_cm",
    1.0, "Dust Control: ", "Unknown mode in Dust Control Controller",
    "Invalid control state in DustControlController", "Unknown control state in DustControlController",
    &CoreData::DataLoggingSystemState::delta_dust_control_feedback,
    &CoreData::DataLoggingSystemState::delta_dust_control_modes,
    &CoreData::DataLoggingSystemState::delta_dust_control_unload_time_ts};

} // namespace

// The index is handed on as given; the definition is the same whatever it is.
DustControlController::DustControlController(int index, TimerPtr outputTimer, TimerPtr secondTimer,
                                             TimerPtr errorTimer1, TimerPtr errorTimer2,
                                             std::shared_ptr<ITimeProvider> clock)
    : BoomLiquidController(DustControl, index, std::move(outputTimer), std::move(secondTimer), std::move(errorTimer1),
                           std::move(errorTimer2), std::move(clock))
{
}
