#pragma once

#include "CoreData/Enumerations.h"
#include "support/LocalTestFactory.h"

namespace coredata::test {

// The demo truck's calibrations, as persistence/demo-truck.sql sets them over the demo
// store, on an in-process store seeded with the catalogue: speed from the J1939 wheel
// speed at 3600 pulses per km; granular material 0 at 0.5 kg per auger revolution and
// 200 kg/km, the auger 50 pulses per revolution and 500 RPM, closed loop with gain
// 150, a blast at 300 kg/km running on for 5 s after its release; prewet material 0 at
// 20 ml per pump revolution and 30 L per tonne, the pump 50 pulses per revolution and
// 500 RPM, closed loop with gain 150 too. At 36 km/h the auger turns 200 pulses/s, which
// the simulated truck's motor gives at 60 % duty.
// What one count of the demo truck's motors delivers: kilograms of the auger, litres of
// the prewet pump.
constexpr double DemoKgPerAugerCount = 0.5 / 50.0;
constexpr double DemoLitresPerPrewetCount = 0.020 / 50.0;

inline void SetDemoTruckCalibrations(LocalTestFactory& factory)
{
    // The start-up declares the speed source; the truck's store holds J1939.
    factory.Declare<int>("Config_SpdType", SpeedometerType_J1939);
    const auto set = [&factory](const char* name, auto value) { factory.Get<decltype(value)>(name)->Write(value); };
    set("Config_AxlePulses_pulses_km", 3600.0);
    set("Config_GranularDisplacement_0_kg_rev", 0.5);
    set("Config_AugerPulsesPerRevolution", 50);
    set("Config_AugerForwardMaxRPM", 500);
    set("Config_AugerClosedLoopGain", 150);
    set("GranularSet_kg_km", 200.0);
    set("Config_GranularBlastRate_0_kg_km", 300.0);
    set("Config_AugerBlastTime_s", 5);
    set("Config_PrewetDisplacement_0_ml_rev", 20.0);
    set("Config_PrewetMaxRPM", 500);
    set("Config_PrewetPulsesPerRevolution", 50);
    set("PrewetSet_L_Tonne", 30.0);
    set("Config_PrewetClosedLoopGain", 150);
}

} // namespace coredata::test
