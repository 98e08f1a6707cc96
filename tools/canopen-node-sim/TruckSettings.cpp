/*
 * Checks and applies the speed and gain settings. Parse turns text into a number and then tries it
 * on a throwaway TruckSettings, so parsing and setting keep the same rules.
 */
#include "tools/canopen-node-sim/TruckSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace canopensim {

bool TruckSettings::Parse(const std::string& name, const std::string& text, double& value, std::string& error)
{
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    // strtod on empty text stops at the terminator, so the empty check is needed; text such as
    // "72km" leaves end on 'k' and is refused.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(number)) {
        error = "\"" + text + "\" is not a number";
        return false;
    }
    TruckSettings probe;
    if (!probe.Set(name, number, error))
        return false;
    value = number;
    return true;
}

bool TruckSettings::Set(const std::string& name, double value, std::string& error)
{
    if (name == "speed") {
        // Written as a negated range test, so NaN, which fails every comparison, is refused.
        if (!(value >= 0.0 && value <= MaxSpeedKph)) {
            error = "the speed must be 0 to 250.99 km/h";
            return false;
        }
        speedKph = value;
        return true;
    }
    if (name == "gain") {
        if (!(value >= 0.0) || !std::isfinite(value)) {
            error = "the plant gain must be 0 or more";
            return false;
        }
        plantGain = value;
        return true;
    }
    error = "no setting \"" + name + "\" (speed or gain)";
    return false;
}

} // namespace canopensim
