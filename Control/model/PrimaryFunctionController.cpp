/*
 * Converts speedometer counts over a sampling interval into km/h and smooths the result over the
 * last ten samples. The speedometer calibration is looked up in the data store once, at
 * construction, and then read afresh on each conversion. The class also handles the loop-mode hook
 * and scales a maximum RPM into counts.
 */
#include "Control/model/PrimaryFunctionController.h"

#include "Control/model/Division.h"
#include "CoreData/Factory.h"
#include "CoreData/TimeFunctions.h"

#include <algorithm>
#include <cstdint>
#include <utility>

PrimaryFunctionController::PrimaryFunctionController(int index, TimerPtr feedbackErrorTimer,
                                                     TimerPtr rangeErrorTimer)
    : Controller(index, std::move(feedbackErrorTimer), std::move(rangeErrorTimer)),
      m_SpeedPulsesPerDistance(CoreData::Factory::latest()->Get<double>("SpeedoPulsePerDist"))
{
    // The ring gets its fixed storage here, so later calls to SmoothRate never allocate.
    m_SpeedSmoother.SetCapacity(SpeedSmootherCapacity);
}

double PrimaryFunctionController::SpeedFromCounts(int counts, const timespec& interval)
{
    // The counts are scaled to a per-second rate in nanoseconds. For example, 5 counts over 100 ms
    // give 5e9 / 1e8 = 50 counts a second.
    const std::int64_t nanoseconds = TimespecToNanoseconds(interval);
    const double countsPerSecond = DivideOrZero(static_cast<double>(counts) * 1e9, static_cast<double>(nanoseconds));
    // Counts per hour divided by pulses per kilometre gives km/h. Continuing the example, 50 ×
    // 3600 = 180000, and 180000 ÷ 5000 pulses a kilometre gives 36 km/h.
    return DivideOrZero(countsPerSecond * 3600.0, m_SpeedPulsesPerDistance->Read());
}

double PrimaryFunctionController::SmoothRate(double value)
{
    m_SpeedSmoother.Add(value);
    return m_SpeedSmoother.Average();
}

void PrimaryFunctionController::OnLoopModeChanged(ExtendedLoopMode loopMode)
{
    // The error is cleared before EvaluateMode runs, so that the mode is worked out without it.
    if (loopMode == ExtendedLoopMode_Open)
        m_SecondStageError->Write(false);
    EvaluateMode();
}

void PrimaryFunctionController::SetMaxCounts(int maxRpm)
{
    // The product is taken in 64 bits so that two large ints cannot overflow. For example, 3000
    // RPM × 360 pulses gives 1080000.
    const std::int64_t counts = static_cast<std::int64_t>(maxRpm) * PulsesPerRevolution();
    // A negative product becomes 0, and anything above the 32-bit range becomes UINT32_MAX.
    m_MaxCounts = static_cast<std::uint32_t>(std::clamp<std::int64_t>(counts, 0, UINT32_MAX));
}
