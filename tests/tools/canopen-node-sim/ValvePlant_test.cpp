#include "tools/canopen-node-sim/ValvePlant.h"

#include <gtest/gtest.h>

#include <cmath>

using canopensim::ValvePlant;

namespace {

// Runs the plant in 10 ms steps for the time; returns the pulses counted, across wraps.
long RunFor(ValvePlant& plant, double seconds, double duty)
{
    long pulses = 0;
    std::uint16_t previous = plant.Counter();
    for (int step = 0; step < static_cast<int>(seconds * 100 + 0.5); ++step) {
        const std::uint16_t counter = plant.Step(0.01, duty);
        pulses += static_cast<std::uint16_t>(counter - previous);
        previous = counter;
    }
    return pulses;
}

} // namespace

TEST(ValvePlant, SteadyRateFollowsGainDutyMaxRpmAndPulsesPerRevolution)
{
    struct Case {
        double gain, duty, expected;
    } cases[] = {
        {0.8, 60.0, 200.0},  {0.8, 100.0, 333.333}, {0.8, 0.0, 0.0},     {1.0, 60.0, 250.0},
        {0.8, 150.0, 333.333}, {0.8, -10.0, 0.0},  {0.8, 30.0, 100.0},
    };
    for (const Case& c : cases) {
        ValvePlant::Parameters parameters;
        parameters.gain = c.gain;
        ValvePlant plant(parameters);
        EXPECT_NEAR(plant.SteadyPulsesPerSecond(c.duty), c.expected, 1e-3) << c.gain << " " << c.duty;
    }
}

TEST(ValvePlant, LagsBehindAStepThenCountsTheSteadyRate)
{
    ValvePlant plant;
    // After one time constant the rate has gone 63 % of the way.
    RunFor(plant, 0.3, 60.0);
    EXPECT_NEAR(plant.PulsesPerSecond(), 200.0 * (1.0 - 0.36788), 0.5);
    RunFor(plant, 3.0, 60.0);
    EXPECT_NEAR(plant.PulsesPerSecond(), 200.0, 0.01);
    // Settled: ten seconds give 2000 pulses, to one pulse.
    EXPECT_NEAR(RunFor(plant, 10.0, 60.0), 2000, 1);
    // The lag loses exactly tau x rate pulses against an ideal motor after a start.
    ValvePlant fresh;
    EXPECT_NEAR(RunFor(fresh, 10.0, 60.0), 2000 - 0.3 * 200, 1);
}

TEST(ValvePlant, CounterWrapsAtSixteenBitsWithoutLosingPulses)
{
    ValvePlant::Parameters parameters;
    parameters.lagSeconds = 0.0;
    ValvePlant plant(parameters);
    // 333.33 pulses per second for 300 s: 100,000 pulses, past one wrap.
    const long pulses = RunFor(plant, 300.0, 100.0);
    EXPECT_NEAR(pulses, 100000, 1);
    EXPECT_EQ(plant.Counter(), static_cast<std::uint16_t>(pulses));
}

TEST(ValvePlant, ShortOrOddStepsChangeNothingButTheFraction)
{
    ValvePlant plant;
    EXPECT_EQ(plant.Step(0.0, 60.0), 0);
    EXPECT_EQ(plant.Step(-1.0, 60.0), 0);
    EXPECT_EQ(plant.Step(0.001, std::nan("")), 0);
    // Many tiny steps add up to the same count as a few large ones.
    ValvePlant tiny, large;
    for (int k = 0; k < 10000; ++k)
        tiny.Step(0.001, 60.0);
    for (int k = 0; k < 10; ++k)
        large.Step(1.0, 60.0);
    EXPECT_NEAR(tiny.Counter(), large.Counter(), 1);
}
