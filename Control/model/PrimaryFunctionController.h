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
    // The loop mode changed: open loop clears the second-stage error, then the
    // effective mode is worked out again.
    void OnLoopModeChanged(ExtendedLoopMode loopMode);
    // The maximum counts a minute of `maxRpm` at the pulses a revolution, 0 for
    // less, held to 32 bits (two large settings do not overflow).
    void SetMaxCounts(int maxRpm);

    DoubleItem m_SpeedPulsesPerDistance;
    RollingAverage m_SpeedSmoother;
};
