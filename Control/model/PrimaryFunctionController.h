#pragma once

#include "Control/model/Controller.h"
#include "Control/model/RollingAverage.h"

// The base of the five rate-controlled functions (auger, prewet, direct, dust
// control, herbicide): a controller that also measures the vehicle's speed from the
// speedometer counts. "SpeedoPulsePerDist" (pulses per kilometre) must exist in the
// data store.
class PrimaryFunctionController : public Controller {
public:
    static constexpr int SpeedSmootherCapacity = 10;

    PrimaryFunctionController(int index, TimerPtr feedbackErrorTimer, TimerPtr rangeErrorTimer);

    // km/h from the speedometer counts of one interval; 0 for an interval of 0 and
    // while "SpeedoPulsePerDist" is 0 or less.
    double SpeedFromCounts(int counts, const timespec& interval);
    // Adds the value to the speed smoother and returns the smoothed value.
    double SmoothRate(double value);

protected:
    DoubleItem m_SpeedPulsesPerDistance;
    RollingAverage m_SpeedSmoother;
};
