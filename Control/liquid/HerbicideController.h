#pragma once

#include "Control/liquid/BoomLiquidController.h"

#include <memory>

// Meters the herbicide at "HerbicideSet_L_ha" litres per hectare of sprayed road
// over the three-section boom (see BoomLiquidController). One instance, index 0;
// its rows in "/root/DirDiag" begin with "Herbicide: ".
class HerbicideController : public BoomLiquidController {
public:
    HerbicideController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                        TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> clock);
};
