#pragma once

#include <cstdint>

namespace canopensim {

// A hydraulic motor behind a proportional valve, as the simulated valve modules play
// it: the valve's duty turns the motor, whose pulse pick-up counts into a 16-bit
// feedback counter.
//
//   steady pulses per second = gain x duty / 100 x max RPM x pulses per revolution / 60
//
// The motor follows its steady speed with a first-order lag. Duties outside 0..100 %
// are clamped. The counter wraps at 65536 and keeps the fraction of a pulse between
// steps, so no pulse is lost however short the step.
class ValvePlant {
public:
    struct Parameters {
        double gain = 0.8;
        double maxRpm = 500.0;
        double pulsesPerRevolution = 50.0;
        // Time constant of the lag, in seconds; 0 or less: no lag.
        double lagSeconds = 0.3;
    };

    ValvePlant() = default;
    explicit ValvePlant(const Parameters& parameters) : m_Parameters(parameters) {}

    // Runs the motor for the time at the duty (percent) and returns the counter.
    std::uint16_t Step(double seconds, double dutyPercent);

    // The pulse rate the motor settles at for the duty.
    double SteadyPulsesPerSecond(double dutyPercent) const;
    double PulsesPerSecond() const { return m_Rate; }
    std::uint16_t Counter() const { return m_Counter; }

    const Parameters& Settings() const { return m_Parameters; }
    void SetGain(double gain) { m_Parameters.gain = gain; }

private:
    Parameters m_Parameters;
    double m_Rate = 0.0;
    double m_Fraction = 0.0;
    std::uint16_t m_Counter = 0;
};

} // namespace canopensim
