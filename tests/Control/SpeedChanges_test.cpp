#include "speed/HeldUpTruck.h"

#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The demo truck (auger, prewet pump and spinner), its speed from the engine's wheel
// speed or from a hub of 1000 pulses per km, with the direct liquid on a module of its
// own as the bench has it (gain 150 too), the whole control program on the virtual
// clock: the truck sets off from a stand, or slows down or speeds up, at 10 km/h a
// second, as a truck on the road does. Each function
// meters its rate again within seconds of the speed settling, the prewet as the auger
// (the prewet follows the granular set rate, not what the auger turned out, so nothing
// of the auger's lag is in its target).
namespace speed_changes {
namespace {

using coredata::test::HeldUpTruck;
using coredata::test::NamedCase;

struct Change {
    int speedType;
    double pulsesPerKm;
    unsigned from; // 0: the truck drove at `to`, came to a stand and stood, and sets off
    unsigned to;
};

const NamedCase<Change> Changes[] = {
    {"SetOffJ1939", {SpeedometerType_J1939, 3600.0, 0, 36}},
    {"SetOff1000PulsesPerKm", {SpeedometerType_Electronic, 1000.0, 0, 36}},
    // From beyond the auger's reach (it turns at most 333 of the 400 pulses a second
    // that 72 km/h ask): it runs at full duty until the truck has slowed.
    {"Down72To18J1939", {SpeedometerType_J1939, 3600.0, 72, 18}},
    {"Down72To18With1000PulsesPerKm", {SpeedometerType_Electronic, 1000.0, 72, 18}},
    {"Up18To54J1939", {SpeedometerType_J1939, 3600.0, 18, 54}},
    {"Up18To54With1000PulsesPerKm", {SpeedometerType_Electronic, 1000.0, 18, 54}},
};

// The speed changes by a km/h every 100 ms.
constexpr std::int64_t KphStepMs = 100;
// How long after the speed has settled each function meters within 10 % of its rate
// for good: its motor's counts over every second from then on within 10 % of what
// the rate asks at the truck's speed over that second.
constexpr std::int64_t WithinMs = 7000;
constexpr double Band = 0.10;
// What the run covers from the start of the change.
constexpr std::int64_t RunMs = 30000;
// The direct liquid in reach at 72 km/h (240 of the pump's 267 counts a second).
constexpr double DirectLitresPerKm = 60.0;
// The spinner runs at the spread width x 10 while the truck moves: from a second into a
// set-off at the latest (at 1000 pulses a km the first pulse comes 0.85 s into it).
constexpr int SpreadWidth = 5;
constexpr std::int64_t SpinnerFromMs = 1000;

const char* const Functions[] = {"auger", "prewet", "direct"};

class SpeedChange : public ::testing::TestWithParam<NamedCase<Change>> {};

// 20 s settled at the first speed (a set-off: then to a stand at 10 km/h a second,
// standing 10 s), then the change. For 30 s from its start, every 100 ms, the counts
// each motor turned out and the spinner's duty. Each motor's counts over every second
// that ends from 7 s after the speed settled are within 10 % of what its rate asks
// (200 kg, 6 L of prewet and 60 L of direct liquid a km) over that second; the spinner
// is at its duty from a second into the change on.
TEST_P(SpeedChange, EachFunctionMetersItsRateWithinSecondsOfTheSpeedSettling)
{
    const Change& change = GetParam().value;
    HeldUpTruck::Layout layout;
    layout.speedType = change.speedType;
    layout.pulsesPerKm = change.pulsesPerKm;
    layout.direct = true;
    layout.kph = change.from == 0 ? change.to : change.from;
    HeldUpTruck truck(layout);
    truck.factory.Get<double>("DirectSet_L_km")->Write(DirectLitresPerKm);
    truck.factory.Get<int>("SpreadWidth")->Write(SpreadWidth);
    truck.factory.Get<int>("XMLConfig_Spinner1Parent")->Write(ParentFunction_Auger);
    auto spinner = CoreData::LocalFactory::GetDatum<int>("Spinner1OutputDC", false);
    const double perKm[] = {200.0, 6.0, DirectLitresPerKm};

    struct Moment {
        std::int64_t atMs;
        unsigned kph; // over the 100 ms before
        std::vector<double> counts;
        int spinner;
    };
    std::vector<Moment> trace;
    unsigned driven = truck.speed;
    auto sample = CoreData::TimerFactory::Make(HeldUpTruck::PeriodMs, true);
    sample->handler = [&](CoreData::ITimer&) {
        Moment now{truck.Elapsed(), driven, {}, spinner->Read()};
        for (const auto& motor : truck.motors)
            now.counts.push_back(motor->plant->Total());
        trace.push_back(now);
        driven = truck.speed;
    };
    truck.clock.KeepRunning(*sample);
    const auto driveTo = [&truck](unsigned kph) {
        while (truck.speed != kph) {
            truck.SetSpeed(truck.speed < kph ? truck.speed + 1 : truck.speed - 1);
            truck.clock.Advance(KphStepMs);
        }
    };
    truck.clock.Advance(20000);
    if (change.from == 0) {
        driveTo(0);
        truck.clock.Advance(10000);
    }
    const std::size_t from = trace.size();
    const std::int64_t startMs = truck.Elapsed();
    driveTo(change.to);
    const std::int64_t settledMs = truck.Elapsed();
    truck.clock.Advance(RunMs - (settledMs - startMs));
    sample.reset();

    constexpr std::size_t PerSecond = 1000 / HeldUpTruck::PeriodMs;
    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        SCOPED_TRACE(Functions[m]);
        const auto asked = [&](std::size_t i) { return perKm[m] * trace[i].kph / 36000.0 / truck.PerCount(m); };
        double askedInRun = 0.0;
        for (std::size_t i = from + 1; i < trace.size(); ++i)
            askedInRun += asked(i);
        const double turnedInRun = trace.back().counts[m] - trace[from].counts[m];
        // The end of the last second outside the band, from the speed settling.
        std::int64_t lastOutsideMs = 0;
        double worst = 1.0;
        for (std::size_t i = from + PerSecond; i < trace.size(); ++i) {
            double wanted = 0.0;
            for (std::size_t j = i + 1 - PerSecond; j <= i; ++j)
                wanted += asked(j);
            const double share = (trace[i].counts[m] - trace[i - PerSecond].counts[m]) / wanted;
            if (std::abs(share - 1.0) > Band)
                lastOutsideMs = trace[i].atMs - settledMs;
            if (trace[i].atMs >= settledMs + WithinMs && std::abs(share - 1.0) > std::abs(worst - 1.0))
                worst = share;
        }
        std::ostringstream figures;
        figures << std::fixed << std::setprecision(1) << "within 10 % "
                << static_cast<double>(std::max<std::int64_t>(lastOutsideMs, 0)) / 1000.0
                << " s after the speed settled; " << std::setprecision(2) << turnedInRun / askedInRun
                << " of what the rate asked over " << RunMs / 1000 << " s";
        RecordProperty(Functions[m], figures.str());
        EXPECT_NEAR(worst, 1.0, Band) << "the rate's share over a second from " << WithinMs
                                      << " ms after the speed settled; " << figures.str();
    }

    // The spinner, from a second into the change.
    const int spread = SpreadWidth * 10;
    for (std::size_t i = from; i < trace.size(); ++i)
        if (trace[i].atMs >= startMs + SpinnerFromMs) {
            ASSERT_NEAR(trace[i].spinner, spread, Band * spread)
                << "spinner duty " << trace[i].atMs - startMs << " ms after the change began";
        }
}

INSTANTIATE_TEST_SUITE_P(Changes, SpeedChange, ::testing::ValuesIn(Changes), coredata::test::CaseName());

} // namespace
} // namespace speed_changes
