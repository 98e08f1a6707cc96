#include "speed/HeldUpTruck.h"

#include "app/FullSystemActiveGenerator.h"
#include "Control/model/SpeedWindow.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The demo truck spreading granular, prewet and direct liquid, the whole control program
// on the virtual clock, its speed from the engine's wheel speed or from a hub of 1000
// pulses per km. Its functions stop (each kind of stop a restart ends), the truck's speed
// changes meanwhile, and they start again: each starts from the speed of now, not from
// the level it ran at before the stop.
namespace speed_of_now {
namespace {

using coredata::test::HeldUpTruck;

// The port word of a duty, as the valve module gets it: 10 bits, 1023 at full duty.
long Word(double duty) { return std::lround(duty * 1023.0 / 100.0); }

const char* const Functions[] = {"auger", "prewet", "direct"};

// The rates, below the demo's so that no motor runs at full duty at 60 km/h: the auger
// 150 kg/km (at 60 km/h 60 % of its motor), the prewet 30 L/t of it, the direct liquid
// 50 L/km (50 % of its pump).
constexpr double GranularRate = 150.0;
constexpr double DirectRate = 50.0;

struct Source {
    const char* name;
    int speedType;
    double pulsesPerKm;
};

std::ostream& operator<<(std::ostream& out, const Source& source) { return out << source.name; }

const Source Sources[] = {
    {"J1939", SpeedometerType_J1939, 3600.0},
    {"Pulses1000", SpeedometerType_Electronic, 1000.0},
};

// The speed before the stop and after it.
struct Change {
    const char* name;
    unsigned from;
    unsigned to;
};

std::ostream& operator<<(std::ostream& out, const Change& change) { return out << change.name; }

const Change Changes[] = {
    {"Same60", 60, 60},
    {"Down60To10", 60, 10},
    {"Down60To5", 60, 5},
    {"Up10To60", 10, 60},
};

// How the functions stop and start again.
enum class Kind { ControlState, SystemActive, RateRise, SetOff, ImplementReturn, ModuleStartUp };

struct Stop {
    const char* name;
    Kind kind;
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) { return out << stop.name; }

const Stop Stops[] = {
    {"ControlState", Kind::ControlState},       {"SystemActive", Kind::SystemActive},
    {"RateRise", Kind::RateRise},               {"SetOff", Kind::SetOff},
    {"ImplementReturn", Kind::ImplementReturn}, {"ModuleStartUp", Kind::ModuleStartUp},
};

void Drive(HeldUpTruck& truck, std::int64_t ms) { truck.clock.Advance(ms); }

HeldUpTruck::Layout Layout(const Source& source, unsigned kph)
{
    HeldUpTruck::Layout layout;
    layout.speedType = source.speedType;
    layout.pulsesPerKm = source.pulsesPerKm;
    layout.direct = true;
    layout.kph = kph;
    layout.program = false;
    return layout;
}

// The truck at `kph`, its rates set, the program started; the system active by its
// inputs.
struct Truck {
    Truck(const Source& source, unsigned kph) : truck(Layout(source, kph))
    {
        truck.factory.Get<double>("GranularSet_kg_km")->Write(GranularRate);
        truck.factory.Get<double>("DirectSet_L_km")->Write(DirectRate);
        for (const char* input : {"DashKeyPower", "SpreaderPower"})
            truck.factory.Get<bool>(input)->Write(true);
        systemActive = std::make_unique<FullSystemActiveGenerator>();
        truck.StartProgram();
    }

    HeldUpTruck truck;
    std::unique_ptr<FullSystemActiveGenerator> systemActive;
};

// The port words every 100 ms, -1 while a module does not drive its ports.
struct Trace {
    explicit Trace(HeldUpTruck& truck) : timer(CoreData::TimerFactory::Make(HeldUpTruck::PeriodMs, true))
    {
        timer->handler = [this, &truck](CoreData::ITimer&) {
            std::vector<long> now;
            for (const auto& motor : truck.motors)
                now.push_back(*motor->state == coredata::test::Module::Running ? Word(motor->port->Read()) : -1);
            moments.emplace_back(truck.Elapsed(), now);
        };
        truck.clock.KeepRunning(*timer);
    }
    ~Trace() { timer->handler = nullptr; }

    std::shared_ptr<CoreData::ITimer> timer;
    std::vector<std::pair<std::int64_t, std::vector<long>>> moments;
};

// The ordinary start at a speed: the highest port word of each function over the 20 s
// from the program's start, and the loop's ordinary correction over the 10 s after, when
// it has settled: twice the most it moved the word in 100 ms, and at least a word (of a
// count's correction).
struct Band {
    std::vector<long> highest;
    std::vector<long> correction;
};

Band OrdinaryStart(const Source& source, unsigned kph)
{
    static std::map<std::pair<int, unsigned>, Band> known;
    const auto key = std::make_pair(source.speedType, kph);
    if (known.count(key) == 0) {
        Truck t(source, kph);
        Trace trace(t.truck);
        Drive(t.truck, 20000);
        Band band;
        for (double duty : t.truck.HighestPorts())
            band.highest.push_back(Word(duty));
        const std::size_t settled = trace.moments.size();
        Drive(t.truck, 10000);
        for (std::size_t m = 0; m < t.truck.motors.size(); ++m) {
            long correction = 1;
            for (std::size_t i = settled + 1; i < trace.moments.size(); ++i)
                correction = std::max(correction, 2 * std::abs(trace.moments[i].second[m] - trace.moments[i - 1].second[m]));
            band.correction.push_back(correction);
        }
        known[key] = band;
    }
    return known[key];
}

using Row = std::tuple<Stop, Change, Source>;

class Restart : public ::testing::TestWithParam<Row> {};

// 30 s at the speed before (the loop's ordinary start and settled), the stop, the speed
// changed 1 s into it, and 20 s later the restart (a set-off stands 5 s and sets off at
// the new speed at once). The words of each function lie in the band of the speed of
// now: from the restart on none above the highest of the ordinary start at that speed
// (give or take the loop's ordinary correction there), and over the first second (of a
// set-off: once the speedometer's window has settled again, the speed known) none from
// 0.5 s on below 0.8 of the word its rate asks at that speed, where a restart from the
// target starts.
TEST_P(Restart, EachFunctionStartsAgainAtTheSpeedOfNow)
{
    const Kind kind = std::get<0>(GetParam()).kind;
    const Change& change = std::get<1>(GetParam());
    const Source& source = std::get<2>(GetParam());
    const Band band = OrdinaryStart(source, change.to);
    const Band before = OrdinaryStart(source, change.from);

    Truck t(source, change.from);
    HeldUpTruck& truck = t.truck;
    Drive(truck, 30000);
    const auto write = [&truck](const char* name, auto value) { truck.factory.Get<decltype(value)>(name)->Write(value); };
    const char* const states[] = {"AugerControlState", "PrewetControlState", "DirectControlState"};

    // The stop.
    switch (kind) {
    case Kind::ControlState:
        for (const char* state : states)
            write(state, static_cast<int>(ControlState_Off));
        break;
    case Kind::SystemActive:
        write("SpreaderDisabled", true);
        break;
    case Kind::RateRise:
        write("GranularSet_kg_km", 0.0);
        break;
    case Kind::SetOff:
        for (int step = 5; step >= 0; --step) {
            truck.SetSpeed(change.from * static_cast<unsigned>(step) / 6);
            Drive(truck, 200);
        }
        break;
    case Kind::ImplementReturn:
        truck.SelectSpreader(false);
        break;
    case Kind::ModuleStartUp:
        for (auto& module : truck.modules)
            module.state = coredata::test::Module::Down;
        break;
    }
    Drive(truck, 1000);
    const std::int64_t stopMs = kind == Kind::SetOff ? 5000 : 20000;
    if (kind != Kind::SetOff)
        truck.SetSpeed(change.to);
    Drive(truck, stopMs - 1000);

    // The restart.
    Trace trace(truck);
    auto window = CoreData::LocalFactory::GetDatum<SpeedWindow>(SpeedWindow::ItemName, false);
    std::int64_t settledAt = window->Read().state == SpeedWindow::Settled ? truck.Elapsed() : -1;
    window->changed = [&](CoreData::Datum<SpeedWindow>&, const SpeedWindow& now) {
        if (settledAt < 0 && now.state == SpeedWindow::Settled)
            settledAt = truck.Elapsed();
    };
    const std::int64_t restartAt = truck.Elapsed();
    switch (kind) {
    case Kind::ControlState:
        for (const char* state : states)
            write(state, static_cast<int>(ControlState_Spreading));
        break;
    case Kind::SystemActive:
        write("SpreaderDisabled", false);
        break;
    case Kind::RateRise:
        write("GranularSet_kg_km", GranularRate);
        break;
    case Kind::SetOff:
        truck.SetSpeed(change.to);
        break;
    case Kind::ImplementReturn:
        truck.SelectSpreader(true);
        break;
    case Kind::ModuleStartUp:
        for (std::size_t module = 0; module < truck.modules.size(); ++module)
            truck.BootModule(module);
        break;
    }
    Drive(truck, kind == Kind::SetOff ? 6000 : 1500);
    window->changed = nullptr;
    ASSERT_GE(settledAt, 0) << "the speedometer's window settles";
    const std::int64_t from = kind == Kind::SetOff ? settledAt : restartAt;

    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        SCOPED_TRACE(Functions[m]);
        const double asked = truck.AskedDuty(m, change.to) * 1023.0 / 100.0 *
                             (m == 2 ? DirectRate / 100.0 : GranularRate / 200.0);
        long highest = -1, lowest = 1024;
        std::int64_t highestAt = 0, lowestAt = 0;
        std::string words;
        for (const auto& [at, now] : trace.moments) {
            if (at > from + 1000)
                break;
            const long word = now[m];
            if (at >= from)
                words += std::to_string(word) + " ";
            if (word < 0)
                continue;
            if (word > highest) {
                highest = word;
                highestAt = at - restartAt;
            }
            if (at >= from + 500 && word < lowest) {
                lowest = word;
                lowestAt = at - restartAt;
            }
        }
        // The loop's ordinary correction at the speed of now; a level kept from before (the
        // direct liquid's, which goes on through leaving and entering spreading) holds the
        // correction of then, scaled to the speed of now.
        const bool kept = kind == Kind::ControlState && m == 2;
        const long correction =
            std::max(band.correction[m], kept ? before.correction[m] * change.to / change.from : 0L);
        RecordProperty(Functions[m], "words " + words + "; ordinary start's highest " + std::to_string(band.highest[m]) +
                                         " (correction " + std::to_string(correction) + "), asked " +
                                         std::to_string(asked));
        ASSERT_LE(lowest, 1023) << "drives again; words " << words;
        EXPECT_LE(highest, band.highest[m] + correction)
            << "highest word, " << highestAt << " ms after the restart; words " << words;
        EXPECT_GE(static_cast<double>(lowest), 0.8 * asked)
            << "lowest word, " << lowestAt << " ms after the restart; words " << words;
    }
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
           std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryRestart, Restart,
                         ::testing::Combine(::testing::ValuesIn(Stops), ::testing::ValuesIn(Changes),
                                            ::testing::ValuesIn(Sources)),
                         RowName);

} // namespace
} // namespace speed_of_now
