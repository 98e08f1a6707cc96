/*
 * Turns a duty into the motor's settling pulse rate, then advances the lagged rate and the
 * wrapping 16-bit counter over each step, carrying the part-pulse between calls.
 */
#include "tools/canopen-node-sim/ValvePlant.h"

#include <algorithm>
#include <cmath>

namespace canopensim {

double ValvePlant::SteadyPulsesPerSecond(double dutyPercent) const
{
    // A NaN or infinite duty counts as 0; a negative gain gives no pulses.
    if (!std::isfinite(dutyPercent))
        dutyPercent = 0.0;
    const double duty = std::clamp(dutyPercent, 0.0, 100.0);
    // With the default parameters, 50 % gives 0.8 × 0.5 × 500 × 50 / 60 ≈ 166.7 pulses/s.
    return std::max(0.0, m_Parameters.gain) * duty / 100.0 * m_Parameters.maxRpm * m_Parameters.pulsesPerRevolution /
           60.0;
}

std::uint16_t ValvePlant::Step(double seconds, double dutyPercent)
{
    // A zero, negative or NaN step leaves rate, fraction and counter unchanged.
    if (!(seconds > 0.0))
        return m_Counter;
    const double target = SteadyPulsesPerSecond(dutyPercent);
    const double start = m_Rate;
    double pulses = 0.0;
    if (m_Parameters.lagSeconds > 0.0) {
        // Exact over the step: the rate moves from start towards target with time
        // constant tau; the pulses are the integral of the rate.
        const double tau = m_Parameters.lagSeconds;
        const double decay = std::exp(-seconds / tau);
        m_Rate = target + (start - target) * decay;
        pulses = target * seconds + (start - target) * tau * (1.0 - decay);
    } else {
        m_Rate = target;
        pulses = target * seconds;
    }
    const double total = m_Fraction + pulses;
    const double whole = std::floor(total);
    m_Fraction = total - whole;
    // Reducing the whole pulses modulo 65536 before the cast keeps the sum wrapping like the
    // counter.
    m_Counter = static_cast<std::uint16_t>(m_Counter + static_cast<std::uint32_t>(std::fmod(whole, 65536.0)));
    return m_Counter;
}

} // namespace canopensim
