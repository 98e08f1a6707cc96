#include "J1939Engine.h"

#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Reader.h"
#include "Control/ControlApp.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/DemoTruck.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/NamedCase.h"
#include "support/PlantModel.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <syslog.h>
#include <utility>
#include <vector>

// The whole control application on the demo truck spreading at 36 km/h, its main loop
// held up now and then: a stopped process, a data store that does not answer. The
// truck goes on meanwhile: the engine's wheel speed queues on the vehicle bus, the
// hub's pulse counter and the valve module's counters on can0, each frame with the
// time it reached the bus. When the loop runs again it reads what waited, can0 before
// the vehicle bus as the control program's buses are watched, before any of its
// timers that fell due meanwhile fires: the speedometer's silence check and the J1939
// reader's 500 ms check among them. Frames that came late are a late read, neither a
// silence nor a restart: the records book the distance, the kilograms and the litres
// in full, the speed is never lost, and no duty moves by more than the loop's ordinary
// correction.
namespace late_frames {
namespace {

using coredata::test::J1939Engine;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using coredata::test::NamedCase;
using coredata::test::PlantModel;
using coredata::test::VirtualClock;
using kit::Interfaces::CAN::DummyICANBus;
using Sample = CoreData::Timestamped<int>;
using Record = CoreData::DataLoggingSystemState;

constexpr int PeriodMs = 100;
constexpr unsigned Kph = 36;
constexpr double PulsesPerKm = 3600.0;

double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// The frames of can0 on their way to the program: delivered as they are sent, or, while
// the program is held up, kept in the order sent until it reads them.
class Can0 {
public:
    void Send(std::function<void()> deliver)
    {
        if (held)
            waiting_.push_back(std::move(deliver));
        else
            deliver();
    }
    void Release()
    {
        held = false;
        std::vector<std::function<void()>> waiting;
        waiting.swap(waiting_);
        for (const auto& deliver : waiting)
            deliver();
    }

    bool held = false;

private:
    std::vector<std::function<void()>> waiting_;
};

// What the program has read of the truck so far.
struct Read {
    double km = 0.0;
    double augerCounts = 0.0;
    double prewetCounts = 0.0;
};

// The demo truck on a bench that can hold the program up: the speed from the engine on
// the vehicle bus (J1939) or from the hub's pulse counter, the auger and the prewet
// pump on plant models whose counters the valve module reports every 100 ms.
class HeldUpTruck {
public:
    explicit HeldUpTruck(int speedType)
    {
        coredata::test::SetUpSpreadingTruck(factory);
        coredata::test::SetDemoTruckCalibrations(factory);
        factory.Get<int>("Config_SpdType")->Write(speedType);
        factory.Get<bool>("GranularOn")->Write(true);
        coredata::test::StartSpreading(factory);
        reader = J1939Reader::Start(bus, {});
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        records = factory.Get<Record>("DataLogging_SystemState");
        records->changed = [this](CoreData::Datum<Record>&, const Record& record) {
            booked = booked + record;
            EngineRead();
            atLastRecord = read;
        };
        moving->changed = [this](CoreData::Datum<bool>&, const bool& now) {
            if (!now)
                stood.push_back(clock.NowMilliseconds());
        };
        clock.Advance(50);
        motors.push_back(MakeMotor("Auger", &Read::augerCounts));
        motors.push_back(MakeMotor("Prewet", &Read::prewetCounts));
        world->handler = [this, speedType](CoreData::ITimer&) {
            for (const auto& motor : motors) {
                motor->port->Write(outputsOff ? 0.0 : motor->duty->Read());
                motor->plant->Sample();
            }
            if (speedType != SpeedometerType_J1939)
                HubSample();
        };
        clock.KeepRunning(*world);
        if (speedType == SpeedometerType_J1939)
            engine = std::make_unique<J1939Engine>(clock, bus, Kph);
    }

    ~HeldUpTruck()
    {
        records->changed = nullptr;
        moving->changed = nullptr;
        engine.reset();
        world->handler = nullptr;
        app.reset();
    }

    // The program does not run for `ms`; with `outputsOffAfterMs`, the watchdog sets
    // every port to 0 that long into the stall, until the program runs again. Then it
    // reads can0 and the vehicle bus, and its timers that fell due fire.
    void Stall(std::int64_t ms, std::int64_t outputsOffAfterMs = 0)
    {
        can0.held = true;
        if (engine)
            engine->held = true;
        if (outputsOffAfterMs > 0 && outputsOffAfterMs < ms) {
            clock.Stall(outputsOffAfterMs);
            outputsOff = true;
            clock.Stall(ms - outputsOffAfterMs);
        } else {
            clock.Stall(ms);
        }
        outputsOff = false;
        can0.Release();
        if (engine)
            engine->Release();
        clock.Advance(0);
    }

    // A motor on a port of the valve module: the port carries the program's duty
    // unless the watchdog set it to 0; the module sends the counter on can0.
    struct Motor {
        std::shared_ptr<CoreData::LocalDatum<double>> duty; // the program's
        std::shared_ptr<CoreData::DiscreteDatum<double>> port = std::make_shared<CoreData::DiscreteDatum<double>>();
        std::unique_ptr<PlantModel> plant;
        double first = -1.0; // the total of the first frame read
        double Read::*counts;
    };

    std::unique_ptr<Motor> MakeMotor(const std::string& function, double Read::*counts)
    {
        auto motor = std::make_unique<Motor>();
        motor->duty = CoreData::LocalFactory::GetDatum<double>(function + "CurrentPercentage", false);
        motor->counts = counts;
        auto sent = std::make_shared<CoreData::DiscreteDatum<Sample>>();
        auto counter = CoreData::LocalFactory::GetDatum<Sample>(function + "FeedbackCounts", false);
        motor->plant = std::make_unique<PlantModel>(clock, motor->port, sent, 500.0 * 50.0, 0.8, 300.0);
        Motor* m = motor.get();
        sent->changed = [this, counter, m](CoreData::Datum<Sample>&, const Sample& frame) {
            const double total = std::floor(m->plant->Total());
            can0.Send([this, counter, m, frame, total] {
                if (m->first < 0.0)
                    m->first = total;
                read.*(m->counts) = total - m->first;
                counter->Write(frame);
            });
        };
        return motor;
    }

    // The hub's counter, 3.6 pulses every 100 ms.
    void HubSample()
    {
        hubPulses += Kph * PulsesPerKm * PeriodMs / 3600000.0;
        const double whole = std::floor(hubPulses);
        const Sample frame{static_cast<int>(static_cast<std::uint16_t>(static_cast<std::int64_t>(whole))), clock.Now()};
        can0.Send([this, frame, whole] {
            if (hubFirst < 0.0)
                hubFirst = whole;
            read.km = (whole - hubFirst) / PulsesPerKm;
            hub->Write(frame);
        });
    }

    // What the program has read of the engine: a wheel speed counts when the next
    // one comes, from the first frame to the one before the last read.
    void EngineRead()
    {
        if (!engine)
            return;
        const std::size_t n = engine->sent.size() - bus->m_FramesToReceive.size();
        if (n >= 2)
            read.km = Kph * (Seconds(engine->sent[n - 2]) - Seconds(engine->sent.front())) / 3600.0;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<DummyICANBus> bus = std::make_shared<DummyICANBus>();
    J1939Reader reader;
    std::unique_ptr<ControlApp> app;
    Can0 can0;
    bool outputsOff = false;
    std::vector<std::unique_ptr<Motor>> motors;
    std::shared_ptr<CoreData::ITimer> world = CoreData::TimerFactory::Make(PeriodMs, true);
    std::unique_ptr<J1939Engine> engine;
    std::shared_ptr<CoreData::LocalDatum<Sample>> hub = CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);
    double hubPulses = 0.0;
    double hubFirst = -1.0;
    std::shared_ptr<CoreData::Datum<Record>> records;
    std::shared_ptr<CoreData::LocalDatum<bool>> moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::vector<std::int64_t> stood;
    Record booked;
    Read read;
    Read atLastRecord;
};

struct Hold {
    int speedType;
    std::int64_t ms;
    std::int64_t outputsOffAfterMs; // the watchdog's zero frames that long into the stall; 0: none
    std::int64_t startsAtMs = 350;  // where in the second each stall starts
};

const NamedCase<Hold> Holds[] = {
    {"J1939_200ms", {SpeedometerType_J1939, 200, 0}},
    {"J1939_500ms", {SpeedometerType_J1939, 500, 0}},
    {"J1939_1s", {SpeedometerType_J1939, 1000, 0}},
    {"J1939_1500ms", {SpeedometerType_J1939, 1500, 0}},
    {"J1939_3s", {SpeedometerType_J1939, 3000, 0}},
    {"J1939_2sOutputsOff", {SpeedometerType_J1939, 2000, 1000}},
    // The reader's check falls due in the stall and the next one 40 ms after it ends.
    {"J1939_510msEndingJustBeforeACheck", {SpeedometerType_J1939, 510, 0, 450}},
    {"Pulses_200ms", {SpeedometerType_Electronic, 200, 0}},
    {"Pulses_500ms", {SpeedometerType_Electronic, 500, 0}},
    {"Pulses_1s", {SpeedometerType_Electronic, 1000, 0}},
    {"Pulses_1500ms", {SpeedometerType_Electronic, 1500, 0}},
    {"Pulses_3s", {SpeedometerType_Electronic, 3000, 0}},
    {"Pulses_2sOutputsOff", {SpeedometerType_Electronic, 2000, 1000}},
};

class Stalls : public ::testing::TestWithParam<NamedCase<Hold>> {};

// Settled after 10 s, the program is held up three times, 5 s apart, each time from
// 350 ms past a whole second (or as the row has it): the reader's check at the half
// second falls due in the hold. The records, from the first frame to the last record, book what the program
// read of the truck, within 1 %; nothing logs a lost speed or stands the truck; no
// duty moves in 100 ms by more than twice the most the loop moved it in 100 ms of the
// settled 5 s before, or 3 points.
TEST_P(Stalls, LateFramesAreBookedInFullAndTheSpeedIsNotLost)
{
    const Hold& hold = GetParam().value;
    LogCapture log;
    HeldUpTruck truck(hold.speedType);
    std::vector<std::pair<std::int64_t, std::vector<double>>> duties;
    auto trace = CoreData::TimerFactory::Make(PeriodMs, true);
    trace->handler = [&](CoreData::ITimer&) {
        std::vector<double> now;
        for (const auto& motor : truck.motors)
            now.push_back(motor->duty->Read());
        duties.emplace_back(truck.clock.NowMilliseconds(), now);
    };
    truck.clock.Advance(5000);
    const std::size_t settled = duties.size();
    truck.clock.Advance(10000 + hold.startsAtMs - truck.clock.NowMilliseconds());
    ASSERT_TRUE(truck.moving->Read());
    ASSERT_GT(truck.motors[0]->duty->Read(), 40.0) << "the auger spreads";
    const std::size_t disturbed = duties.size();
    const std::size_t stoodBefore = truck.stood.size();
    for (int i = 0; i < 3; ++i) {
        truck.Stall(hold.ms, hold.outputsOffAfterMs);
        truck.clock.Advance(5000 - hold.ms);
    }
    truck.clock.Advance(2000);
    trace.reset();

    const Read& read = truck.atLastRecord;
    ASSERT_GT(read.km, 0.15);
    EXPECT_NEAR(truck.booked.delta_system_distance_km, read.km, 0.01 * read.km) << "km";
    EXPECT_NEAR(truck.booked.delta_granular_modes.speed_quantity, read.augerCounts * coredata::test::DemoKgPerAugerCount,
                0.01 * read.augerCounts * coredata::test::DemoKgPerAugerCount)
        << "kg";
    EXPECT_NEAR(truck.booked.delta_prewet_modes.speed_quantity, read.prewetCounts * coredata::test::DemoLitresPerPrewetCount,
                0.01 * read.prewetCounts * coredata::test::DemoLitresPerPrewetCount)
        << "L";

    EXPECT_EQ(truck.stood.size(), stoodBefore) << "the truck stood for the controllers";
    for (const std::string& text : log.Texts(LOG_WARNING))
        EXPECT_EQ(text.find("no speed signal"), std::string::npos) << text;

    for (std::size_t m = 0; m < truck.motors.size(); ++m) {
        const auto largestStep = [&](std::size_t from, std::size_t to) {
            double largest = 0.0;
            for (std::size_t i = from + 1; i < to; ++i)
                largest = std::max(largest, std::abs(duties[i].second[m] - duties[i - 1].second[m]));
            return largest;
        };
        const double ordinary = std::max(3.0, 2.0 * largestStep(settled, disturbed));
        EXPECT_LE(largestStep(disturbed, duties.size()), ordinary) << (m == 0 ? "auger" : "prewet");
    }
}

INSTANTIATE_TEST_SUITE_P(Holds, Stalls, ::testing::ValuesIn(Holds), coredata::test::CaseName());

// A minute at 36 km/h with the engine's frames stamped to the nanosecond as they
// reached the bus, 0.55 ms earlier each time within the millisecond before the
// clock's: intervals of 99.45 ms and now and then 100.45 ms. The records book the
// distance the wheel speeds give to 0.05 %, every fraction of a millisecond counted.
TEST(SteadySpan, AMinuteBooksTheDistanceDrivenToTheFraction)
{
    HeldUpTruck truck(SpeedometerType_J1939);
    truck.engine->reachedEarlyNs = [](std::size_t n) { return static_cast<long>(n * 550000u % 1000000u); };
    truck.clock.Advance(60000);
    const Read& read = truck.atLastRecord;
    ASSERT_GT(read.km, 0.55);
    EXPECT_NEAR(truck.booked.delta_system_distance_km, read.km, 0.0005 * read.km);
}

} // namespace
} // namespace late_frames
