#include "J1939Engine.h"

#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Ids.h"
#include "CAN/J1939Reader.h"
#include "Control/ControlApp.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/DemoTruck.h"
#include "support/LocalTestFactory.h"
#include "support/NamedCase.h"
#include "support/PlantModel.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The control program starting on the demo truck while it stands or drives at
// 36 km/h, whenever the machine booted: the whole ControlApp on the virtual clock,
// the engine's wheel speed read from the vehicle bus by the J1939 reader, the auger
// and the prewet pump on plant models. What the first records of the program hold,
// its distance, kilograms and litres, and what it counts down from the prewet tank,
// is what the truck drove and the motors turned out from the first wheel speed on;
// nothing of the time before the program ran, however long the machine was up.
namespace start_records {
namespace {

using coredata::test::CaseName;
using coredata::test::J1939Engine;
using coredata::test::LocalTestFactory;
using coredata::test::NamedCase;
using coredata::test::PlantModel;
using coredata::test::VirtualClock;
using kit::Interfaces::CAN::DummyICANBus;
using Sample = CoreData::Timestamped<int>;
using Record = CoreData::DataLoggingSystemState;

constexpr int PeriodMs = 100;
constexpr std::int64_t FirstSecondsMs = 5000;
constexpr double PulsesPerKm = 3600.0;
constexpr double Tank = 1000.0;
// The demo truck's calibrations: 0.5 kg per auger revolution, 20 ml per prewet pump
// revolution, 50 pulses per revolution of each; 200 kg/km with 30 L/t of prewet.
constexpr double KgPerAugerCount = coredata::test::DemoKgPerAugerCount;
constexpr double LitresPerPrewetCount = coredata::test::DemoLitresPerPrewetCount;
constexpr double KgPerKm = 200.0;
constexpr double LitresPerKg = 30.0 / 1000.0;

struct Start {
    std::int64_t atMs; // the clock, the time since boot, when the program starts
    unsigned kph;
    ExtendedLoopMode loop;
};

// At 36 km/h the wheel speed integrated from the boot reaches 65,536 counts of 3600
// per km after 1820.44 s.
const NamedCase<Start> Starts[] = {
    {"AtBootStanding_Closed", {0, 0, ExtendedLoopMode_Closed}},
    {"AtBootStanding_Open", {0, 0, ExtendedLoopMode_Open}},
    {"AtBootDriving_Closed", {0, 36, ExtendedLoopMode_Closed}},
    {"AtBootDriving_Open", {0, 36, ExtendedLoopMode_Open}},
    {"After600sStanding_Closed", {600000, 0, ExtendedLoopMode_Closed}},
    {"After600sStanding_Open", {600000, 0, ExtendedLoopMode_Open}},
    {"After600sDriving_Closed", {600000, 36, ExtendedLoopMode_Closed}},
    {"After600sDriving_Open", {600000, 36, ExtendedLoopMode_Open}},
    {"JustBeforeTheWrapStanding_Closed", {1820200, 0, ExtendedLoopMode_Closed}},
    {"JustBeforeTheWrapStanding_Open", {1820200, 0, ExtendedLoopMode_Open}},
    {"JustBeforeTheWrapDriving_Closed", {1820200, 36, ExtendedLoopMode_Closed}},
    {"JustBeforeTheWrapDriving_Open", {1820200, 36, ExtendedLoopMode_Open}},
    {"JustAfterTheWrapStanding_Closed", {1821000, 0, ExtendedLoopMode_Closed}},
    {"JustAfterTheWrapStanding_Open", {1821000, 0, ExtendedLoopMode_Open}},
    {"JustAfterTheWrapDriving_Closed", {1821000, 36, ExtendedLoopMode_Closed}},
    {"JustAfterTheWrapDriving_Open", {1821000, 36, ExtendedLoopMode_Open}},
};


// What the truck had delivered when a record was written.
struct Delivered {
    double km = 0.0;
    double augerCounts = 0.0;
    double prewetCounts = 0.0;
};

class StartRecords : public ::testing::TestWithParam<NamedCase<Start>> {
protected:
    StartRecords()
    {
        const Start& start = GetParam().value;
        // The machine has been up for a while; nothing of the program ran yet.
        clock.Advance(start.atMs);
        coredata::test::SetUpSpreadingTruck(factory);
        coredata::test::SetDemoTruckCalibrations(factory);
        Set("GranularOn", true);
        Set("Config_PrewetCountdownEnabled", true);
        Set("PrewetLiquidRemaining_L", Tank);
        const int loop = static_cast<int>(start.loop);
        Set("Config_AugerLoopMode", loop);
        Set("Config_PrewetLoopMode", loop);
        Set("Config_GranularOpenLoopDataLogging", true);
        Set("Config_PrewetOpenLoopDataLogging", true);
        coredata::test::StartSpreading(factory);

        reader = J1939Reader::Start(bus, {});
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        records = factory.Get<Record>("DataLogging_SystemState");
        records->changed = [this](CoreData::Datum<Record>&, const Record& record) {
            reported = reported + record;
            atLastRecord = Now();
        };
        tank = factory.Get<double>("PrewetLiquidRemaining_L");
        tank->changed = [this](CoreData::Datum<double>&, const double&) { atLastCountdown = Now(); };
        auger = Motor("Auger");
        prewet = Motor("Prewet");
        motorTimer->handler = [this](CoreData::ITimer&) {
            auger->Sample();
            prewet->Sample();
        };
        // The motors report before the wheel speed of the same instant is read.
        engine = std::make_unique<J1939Engine>(clock, bus, start.kph);
    }

    ~StartRecords() override
    {
        records->changed = nullptr;
        tank->changed = nullptr;
        engine.reset();
        motorTimer->handler = nullptr;
        app.reset();
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    std::unique_ptr<PlantModel> Motor(const std::string& function)
    {
        return std::make_unique<PlantModel>(
            clock, CoreData::LocalFactory::GetDatum<double>(function + "CurrentPercentage", false),
            CoreData::LocalFactory::GetDatum<Sample>(function + "FeedbackCounts", false), 500.0 * 50.0, 0.8, 300.0);
    }

    // What the truck has delivered so far. A wheel speed stands for the 100 ms up
    // to its frame and is counted when the next frame comes: the vehicle's distance
    // runs from the first frame to the one before the last, at its speed. The
    // motors' counts are counted up to the last speed sample.
    Delivered Now() const
    {
        Delivered now;
        const auto& sent = engine ? engine->sentMs : std::vector<std::int64_t>{};
        if (sent.size() >= 2)
            now.km = GetParam().value.kph * static_cast<double>(sent[sent.size() - 2] - sent.front()) / 3600000.0;
        now.augerCounts = auger ? auger->Total() : 0.0;
        now.prewetCounts = prewet ? prewet->Total() : 0.0;
        return now;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<DummyICANBus> bus = std::make_shared<DummyICANBus>();
    J1939Reader reader;
    std::unique_ptr<ControlApp> app;
    std::shared_ptr<CoreData::Datum<Record>> records; // declared by the application
    std::shared_ptr<CoreData::Datum<double>> tank;
    std::unique_ptr<PlantModel> auger;
    std::unique_ptr<PlantModel> prewet;
    std::shared_ptr<CoreData::ITimer> motorTimer = CoreData::TimerFactory::Make(PeriodMs, true);
    std::unique_ptr<J1939Engine> engine;
    Record reported;
    Delivered atLastRecord;
    Delivered atLastCountdown;
};

// Within 2 % of what was delivered; nothing where nothing was.
void ExpectWithin2Percent(double booked, double delivered, const char* what)
{
    EXPECT_NEAR(booked, delivered, 0.02 * delivered + 1e-9) << what;
}

TEST_P(StartRecords, TheFirstFiveSecondsBookWhatTheTruckDelivered)
{
    const Start& start = GetParam().value;
    clock.Advance(FirstSecondsMs);
    ASSERT_EQ(engine->sentMs.size(), static_cast<std::size_t>(FirstSecondsMs / PeriodMs));
    const Delivered& delivered = atLastRecord;
    if (start.kph > 0) {
        // The truck is under way and spreading by now.
        ASSERT_GT(delivered.km, 0.04);
        ASSERT_GT(delivered.augerCounts, 100.0);
        ASSERT_GT(delivered.prewetCounts, 50.0);
    }

    ExpectWithin2Percent(reported.delta_system_distance_km, delivered.km, "system distance, km");
    ExpectWithin2Percent(reported.delta_granular_feedback.feedback_quantity, delivered.km, "auger distance, km");
    double kg = 0.0;
    double litres = 0.0;
    if (start.loop == ExtendedLoopMode_Closed) {
        // The motors' own counts.
        kg = delivered.augerCounts * KgPerAugerCount;
        litres = delivered.prewetCounts * LitresPerPrewetCount;
    } else {
        // The open loop books what the distance asked for.
        kg = delivered.km * KgPerKm;
        litres = kg * LitresPerKg;
    }
    ExpectWithin2Percent(reported.delta_granular_modes.speed_quantity, kg, "granular, kg");
    ExpectWithin2Percent(reported.delta_prewet_modes.speed_quantity, litres, "prewet, L");

    // The tank is counted down once a second by what was booked.
    const double countedDown = Tank - tank->Read();
    const double pumped = start.loop == ExtendedLoopMode_Closed ? atLastCountdown.prewetCounts * LitresPerPrewetCount
                                                                 : atLastCountdown.km * KgPerKm * LitresPerKg;
    ExpectWithin2Percent(countedDown, pumped, "prewet tank countdown, L");
}

INSTANTIATE_TEST_SUITE_P(Starts, StartRecords, ::testing::ValuesIn(Starts), CaseName());

} // namespace
} // namespace start_records
