#pragma once

#include "tools/canopen-node-sim/ModuleProfiles.h"
#include "tools/canopen-node-sim/ValvePlant.h"

#include <string>

namespace canopensim {

// What the simulated truck is doing: the speed its vehicle bus reports and the gain of
// every valve module's motors. Both can change while the simulator runs.
struct TruckSettings {
    double speedKph = 0.0;
    double plantGain = ValvePlant::Parameters{}.gain;
    // The port word that stands for 100 % valve duty.
    double valveFullScale = DefaultValveFullScale;

    // The fastest speed the vehicle bus can report, in km/h.
    static constexpr double MaxSpeedKph = 250.99;

    // Reads the value of the setting "speed" (km/h, 0 to MaxSpeedKph) or "gain"
    // (0 or more). False, with the reason, for another name or a bad value.
    static bool Parse(const std::string& name, const std::string& text, double& value, std::string& error);
    // Checks the value as Parse does, then takes it.
    bool Set(const std::string& name, double value, std::string& error);
};

} // namespace canopensim
