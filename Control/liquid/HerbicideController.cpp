/*
 * Supplies the herbicide names, texts and record fields to BoomLiquidController, which does all
 * the metering; only this definition differs from dust control.
 */
#include "Control/liquid/HerbicideController.h"

#include <utility>

namespace {

// Same layout as the dust-control definition, with 10000 square metres per area unit for a set
// rate in litres per hectare. It has static storage because the base keeps a reference to it.
const BoomLiquidController::Definition Herbicide{
    {"HerbicideControlState", "HerbicideFeedbackCounts", "CookedSpeedoCnts", "HerbicideSet_percent",
     "HerbicideSet_L_ha", "Operation_HerbicideUnloadPercent", "HerbicideDisplacementPercent",
     "HerbicideGenericPercent", "Config_HerbicideMaxRPM", "HerbDebugFlag", "HerbicideOutputDC", "HerbicideChainIn",
     "XMLConfig_HerbicideEnabled", "HerbicideFeedbackChainOut", "HerbicideDisplayDC", "HerbicideOutputActive",
     "HerbicideUnloadState", "Config_HerbicideDisplacement_0_ml_rev", "HerbicideDisplacementTurns",
     "HerbicideAutoVerifyDisplacement", "HerbicideSpeed_Hz", "HerbicideSpeed_rpm", "HerbicideActual_L_ha",
     "Config_HerbicidePulsesPerRevolution", "Config_HerbicideClosedLoopGain", "HerbicideFBErr",
     "HerbicideExtendedFBErr", "HerbicideRangeErr", "Config_HerbicideManualEnabled", "HerbicideManualActive",
     "HerbicideMode", "Config_HerbicideLoopMode", "HerbicideCurrentPercentage"},
    {"XMLConfig_HerbicideMultiLaneEnabled", "HerbicideLeftLaneActive",
     "HerbicideCenterLaneActive", "HerbicideRightLaneActive"},
    "HerbicideLeftLow", "HerbicideCenterLow", "HerbicideRightLow", "Config_HerbicideLeftBoomWidth_cm",
    "Config_HerbicideCenterBoomWidth_cm", "Config_HerbicideRightBoomWidth_cm",
    // A hectare is 10000 square metres.
    10000.0, "Herbicide: ", "Unknown mode in Herbicide Controller", "Invalid control state in HerbicideController",
    "Unknown control state in HerbicideController",
    &CoreData::DataLoggingSystemState::delta_herbicide_feedback,
    &CoreData::DataLoggingSystemState::delta_herbicide_modes,
    &CoreData::DataLoggingSystemState::delta_herbicide_unload_time_ts};

} // namespace

// Passes the timers and clock through with the herbicide definition; the index is handed on as
// given.
HerbicideController::HerbicideController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                                         TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> clock)
    : BoomLiquidController(Herbicide, index, std::move(outputTimer), std::move(secondTimer), std::move(errorTimer1),
                           std::move(errorTimer2), std::move(clock))
{
}
