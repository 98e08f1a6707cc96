#pragma once

#include <string>

namespace CoreData {

// One configured linear analog sensor: a raw input between InputMin and InputMax
// scales linearly onto OutputMin..OutputMax.
struct LinearAnalogSensorInfo {
    std::string Name;
    std::string Units;
    double InputMin = 0;
    double InputMax = 0;
    double OutputMin = 0;
    double OutputMax = 0;
    int Parameter = 0;

    bool operator==(const LinearAnalogSensorInfo& other) const
    {
        return Name == other.Name && Units == other.Units && InputMin == other.InputMin &&
               InputMax == other.InputMax && OutputMin == other.OutputMin && OutputMax == other.OutputMax &&
               Parameter == other.Parameter;
    }
    bool operator!=(const LinearAnalogSensorInfo& other) const { return !(*this == other); }
};

} // namespace CoreData
