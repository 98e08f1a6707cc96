#pragma once

#include "Control/liquid/BoomLiquidController.h"

#include <memory>

// Meters the dust-control liquid at "DustControlSet_L_m2" litres per square metre
// of sprayed road over the three-section boom (see BoomLiquidController). One
// instance, index 0; its rows in "/root/DirDiag" begin with "Dust Control: ".
class DustControlController : public BoomLiquidController {
public:
    DustControlController(int index, TimerPtr outputTimer, TimerPtr secondTimer, TimerPtr errorTimer1,
                          TimerPtr errorTimer2, std::shared_ptr<ITimeProvider> clock);
};
