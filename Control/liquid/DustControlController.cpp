#include "Control/liquid/DustControlController.h"

#include <utility>

namespace {

const BoomLiquidController::Definition DustControl{
    "DustControlCenterLow", "DustControlCenterLaneActive", "DustDebugFlag", "XMLConfig_DustControlEnabled",
    "DustControlLeftLow", "DustControlLeftLaneActive", "XMLConfig_DustControlMultiLaneEnabled",
    "DustControlOutputActive", "DustControlRightLow", "DustControlRightLaneActive", "DustUnloadState",
    "DustControlChainIn", "DustControlDisplacementPercent", "DustControlDisplayDC", "DustControlGenericPercent",
    "DustControlSet_percent", "Config_DustControlMaxRPM", "DustControlOutputDC", "Operation_DustControlUnloadPercent",
    "DustControlSet_L_m2", "DustControlAutoVerifyDisplacement", "Config_DustControlCenterBoomWidth_cm",
    "Config_DustControlDisplacement_0_ml_rev", "DustControlActual_L_m2", "DustControlSpeed_Hz",
    "Config_DustControlLeftBoomWidth_cm", "Config_DustControlRightBoomWidth_cm", "DustControlSpeed_rpm",
    "DustControlDisplacementTurns", "DustControlControlState", "DustFeedbackChainOut", "DustControlFeedbackCounts",
    "CookedSpeedoCnts",
    "Config_DustControlPulsesPerRevolution", "Config_DustControlClosedLoopGain", "DustControlFBErr",
    "DustControlExtendedFBErr", "DustControlRangeErr", "Config_DustControlManualEnabled", "DustControlManualActive",
    "DustControlMode", "Config_DustControlLoopMode", "DustControlCurrentPercentage",
    1.0, "Dust Control: ", "Unknown mode in Dust Control Controller",
    "Invalid control state in DustControlController", "Unknown control state in DustControlController",
    &CoreData::DataLoggingSystemState::delta_dust_control_feedback,
    &CoreData::DataLoggingSystemState::delta_dust_control_modes,
    &CoreData::DataLoggingSystemState::delta_dust_control_unload_time_ts};

} // namespace

DustControlController::DustControlController(int index, TimerPtr outputTimer, TimerPtr secondTimer,
                                             TimerPtr errorTimer1, TimerPtr errorTimer2,
                                             std::shared_ptr<ITimeProvider> clock)
    : BoomLiquidController(DustControl, index, std::move(outputTimer), std::move(secondTimer), std::move(errorTimer1),
                           std::move(errorTimer2), std::move(clock))
{
}
