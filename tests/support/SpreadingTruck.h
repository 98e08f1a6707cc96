#pragma once

#include "support/LocalTestFactory.h"

namespace coredata::test {

// A truck for the whole spreading control: the item catalogue with the system
// active, 3600 speed pulses per km, 200 kg/km of granular material 0 (0.5 kg per
// auger revolution) with 30 L/t of prewet (100 ml per pump revolution), the
// spinner at 50 %. Nothing spreads until StartSpreading.
inline void SetUpSpreadingTruck(LocalTestFactory& factory)
{
    factory.SeedExternalItems();
    factory.Get<bool>("SystemActive")->Write(true);
    factory.Get<double>("Config_AxlePulses_pulses_km")->Write(3600.0);
    factory.Get<double>("Config_GranularDisplacement_0_kg_rev")->Write(0.5);
    factory.Get<double>("Config_PrewetDisplacement_0_ml_rev")->Write(100.0);
    factory.Get<double>("GranularSet_kg_km")->Write(200.0);
    factory.Get<double>("PrewetSet_L_Tonne")->Write(30.0);
    factory.Get<int>("SpinnerSet_percent")->Write(50);
    for (const char* enabled : {"XMLConfig_GranularEnabled", "XMLConfig_PrewetEnabled"})
        factory.Get<bool>(enabled)->Write(true);
}

// Auger, prewet and spinner to their spreading state.
inline void StartSpreading(LocalTestFactory& factory)
{
    for (const char* state : {"AugerControlState", "PrewetControlState", "SpinnerControlState"})
        factory.Get<int>(state)->Write(1);
}

} // namespace coredata::test
