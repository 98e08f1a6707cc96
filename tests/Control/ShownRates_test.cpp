#include "speed/HeldUpTruck.h"

#include "CoreData/Enumerations.h"
#include "support/NamedCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The rates and motor speeds the display shows, true whatever the valve modules' frame
// period (a few milliseconds to a second) and however slowly the motors turn: the
// average RPM they are taken over goes by the time of the feedback samples, not by
// their count.
namespace shown_rates {
namespace {

using coredata::test::HeldUpTruck;
using coredata::test::NamedCase;

struct Pace {
    int feedbackMs;
    unsigned kph;
};

const NamedCase<Pace> Paces[] = {
    {"Every5msAt40kph", {5, 40}},
    {"Every5msAt10kph", {5, 10}},
    {"Every100msAt40kph", {100, 40}},
    {"Every500msAt40kph", {500, 40}},
    {"Every500msAt10kph", {500, 10}},
    {"Every1sAt40kph", {1000, 40}},
    {"Every1sAt10kph", {1000, 10}},
};

struct ShownItem {
    const char* name;
    // What it shows when the function meters its setting at `kph`.
    double (*expected)(double kph);
};

// The demo truck: 200 kg/km at 0.5 kg an auger revolution; 30 L a tonne of it at 20 ml a
// pump revolution; the direct liquid 100 L/km at 100 ml a revolution.
const ShownItem Items[] = {
    {"GranularActual_kg_km", [](double) { return 200.0; }},
    {"AugerSpeed_rpm", [](double kph) { return 200.0 * kph / 60.0 / 0.5; }},
    {"PrewetActual_L_Tonne", [](double) { return 30.0; }},
    {"PrewetSpeed_rpm", [](double kph) { return 30.0 * 0.2 * kph / 60.0 / 0.020; }},
    {"DirectActual_L_km", [](double) { return 100.0; }},
    {"DirectSpeed_rpm", [](double kph) { return 100.0 * kph / 60.0 / 0.100; }},
};

class ShownRates : public ::testing::TestWithParam<NamedCase<Pace>> {};

// Settled for 40 s at the row's speed, the modules reporting at the row's period: each
// of the next 10 s, every rate and motor speed shown is within 5 % of what the settings
// and the speed give.
TEST_P(ShownRates, AreTrueAtEveryFramePeriodAndMotorSpeed)
{
    const Pace& pace = GetParam().value;
    HeldUpTruck::Layout layout;
    layout.direct = true;
    layout.feedbackMs = pace.feedbackMs;
    layout.kph = pace.kph;
    HeldUpTruck truck(layout);
    truck.clock.Advance(40000);
    for (int second = 0; second < 10; ++second) {
        truck.clock.Advance(1000);
        for (const ShownItem& item : Items) {
            const double expected = item.expected(pace.kph);
            EXPECT_NEAR(truck.factory.Get<double>(item.name)->Read(), expected, 0.05 * expected)
                << item.name << ", second " << second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, ShownRates, ::testing::ValuesIn(Paces), coredata::test::CaseName());

} // namespace
} // namespace shown_rates
