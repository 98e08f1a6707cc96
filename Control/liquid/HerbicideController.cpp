#include "Control/liquid/HerbicideController.h"

#include <utility>

namespace {

const BoomLiquidController::Definition Herbicide{
    "HerbicideCenterLow", "HerbicideCenterLaneActive", "HerbDebugFlag", "XMLConfig_HerbicideEnabled",
    "HerbicideLeftLow", "HerbicideLeftLaneActive", "XMLConfig_HerbicideMultiLaneEnabled", "HerbicideOutputActive",
    "HerbicideRightLow", "HerbicideRightLaneActive", "HerbicideUnloadState", "HerbicideChainIn",
    "HerbicideDisplacementPercent", "HerbicideDisplayDC", "HerbicideGenericPercent", "HerbicideSet_percent",
    "Config_HerbicideMaxRPM", "HerbicideOutputDC", "Operation_HerbicideUnloadPercent", "HerbicideSet_L_ha",
    "HerbicideAutoVerifyDisplacement", "Config_HerbicideCenterBoomWidth_cm", "Config_HerbicideDisplacement_0_ml_rev",
    "HerbicideActual_L_ha", "HerbicideSpeed_Hz", "Config_HerbicideLeftBoomWidth_cm",
    "Config_HerbicideRightBoomWidth_cm", "HerbicideSpeed_rpm", "HerbicideDisplacementTurns", "HerbicideControlState",
    "HerbicideFeedbackChainOut", "HerbicideFeedbackCounts", "CookedSpeedoCnts",
    "Config_HerbicidePulsesPerRevolution", "Config_HerbicideClosedLoopGain", "HerbicideFBErr",
    "HerbicideExtendedFBErr", "HerbicideRangeErr", "Config_HerbicideManualEnabled", "HerbicideManualActive",
    "HerbicideMode", "Config_HerbicideLoopMode", "HerbicideCurrentPercentage",
    // A hectare is 10000 square metres.
    10000.0, "Herbicide: ", "Unknown mode in Herbicide Controller", "Invalid control state in HerbicideController",
    "Unknown control state in HerbicideController", &CoreData::DataLoggingSystemState::delta_herbicide_feedback,
    &CoreData::DataLoggingSystemState::delta_herbicide_modes,
    &CoreData::DataLoggingSystemState::delta_herbicide_unload_time_ts};

} // namespace

HerbicideController::HerbicideController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                                         TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> clock)
    : BoomLiquidController(Herbicide, index, std::move(outputTimer), std::move(secondTimer), std::move(errorTimer1),
                           std::move(errorTimer2), std::move(clock))
{
}
