#include "Control/ControlApp.h"
#include "Control/ControlAppImpl.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/PlantModel.h"
#include "support/SpeedSource.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;

// What the application makes for one object, in order: "<ms> repeating",
// "<ms> one-shot" for a timer, "clock" for a clock.
std::string Repeating(int ms) { return std::to_string(ms) + " repeating"; }
std::string OneShot(int ms) { return std::to_string(ms) + " one-shot"; }
const std::string Clock = "clock";

// `made`: what the application makes for the object, before it; `own`: what the
// object makes for itself while it is constructed.
struct Member {
    const char* name;
    std::vector<std::string> made;
    std::vector<std::string> own = {};
};

const std::vector<std::string> AugerMade = {Repeating(500), Repeating(1000), OneShot(0),      OneShot(0),
                                            OneShot(5000),  OneShot(60000),  Repeating(1000), Clock};
const std::vector<std::string> SpinnerMade = {Repeating(1000), OneShot(5000), OneShot(0), OneShot(0)};
const std::vector<std::string> LiquidMade = {Repeating(500), Repeating(1000), OneShot(0), OneShot(0), Clock};

// The objects of the application in construction order, with their timers and clocks.
const std::vector<Member> Members = {
    {"speedometer controller", {Repeating(1000), Repeating(100), Repeating(500), Clock}},
    {"material supervisor", {}},
    {"blast supervisor", {OneShot(0), Clock}},
    {"main auger", AugerMade},
    {"tow-plough auger", AugerMade},
    {"main spinner", SpinnerMade},
    {"tow-plough spinner", SpinnerMade},
    {"main prewet", LiquidMade},
    {"tow-plough prewet", LiquidMade},
    {"main direct", LiquidMade},
    {"tow-plough direct", LiquidMade},
    {"dust control", LiquidMade},
    {"herbicide", LiquidMade},
    {"shutdown supervisor", {}},
    {"data reporter", {Repeating(1000), Clock}},
    {"system-state logger", {Clock}},
    {"cross auger", {OneShot(0), OneShot(0), Repeating(1000), OneShot(1000)}},
    {"auxiliary power", {Repeating(1000)}},
    {"liquid manager", {}, std::vector<std::string>(9, OneShot(5000))}, // debounced low-liquid sensors
    {"gate watcher", {}},
    {"skip sanding supervisor", {}},
};

// Everything made for and by the first `count` members, in order, and who owns each.
std::vector<std::string> MadeBy(std::size_t count, std::vector<std::string>* owners = nullptr)
{
    std::vector<std::string> made;
    for (std::size_t m = 0; m < count; ++m)
        for (const auto* list : {&Members[m].made, &Members[m].own})
            for (const std::string& thing : *list) {
                made.push_back(thing);
                if (owners)
                    owners->push_back(Members[m].name);
            }
    return made;
}

// What the application itself makes.
std::size_t MadeByTheApplication(const std::string& what)
{
    std::size_t count = 0;
    for (const Member& member : Members)
        count += static_cast<std::size_t>(std::count(member.made.begin(), member.made.end(), what));
    return count;
}

std::size_t TimersMadeByTheApplication()
{
    std::size_t count = 0;
    for (const Member& member : Members)
        count += member.made.size();
    return count - MadeByTheApplication(Clock);
}

// The owners of the first `count` members that hold a timer or clock, last first.
std::vector<std::string> ReverseOwners(std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t m = count; m-- > 0;)
        if (!Members[m].made.empty() || !Members[m].own.empty())
            names.push_back(Members[m].name);
    return names;
}

// Records every timer and clock the application makes, and the order in which
// their owners let them go. Timers run on the virtual clock; every clock reads it.
class Recorder {
public:
    explicit Recorder(VirtualClock& clock) : m_Clock(clock)
    {
        m_Previous = CoreData::TimerFactory::SetMaker([this](int ms, bool repeat) { return MakeTimer(ms, repeat); });
    }
    ~Recorder() { CoreData::TimerFactory::SetMaker(m_Previous); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    ControlApp::ClockMaker Clocks()
    {
        return [this] {
            const std::size_t id = Made(Clock);
            return std::shared_ptr<ITimeProvider>(&m_Clock, [this, id](ITimeProvider*) { gone.push_back(id); });
        };
    }

    // The owners in the order they released what they had, each owner once per run.
    std::vector<std::string> ReleasedBy(const std::vector<std::string>& owners) const
    {
        std::vector<std::string> order;
        for (std::size_t id : gone)
            if (order.empty() || order.back() != owners.at(id))
                order.push_back(owners.at(id));
        return order;
    }

    std::vector<std::string> made;
    std::vector<std::size_t> gone;

private:
    std::size_t Made(const std::string& what)
    {
        made.push_back(what);
        return made.size() - 1;
    }

    std::shared_ptr<CoreData::ITimer> MakeTimer(int ms, bool repeat)
    {
        const std::size_t id = Made(repeat ? Repeating(ms) : OneShot(ms));
        std::shared_ptr<CoreData::ITimer> timer = m_Previous(ms, repeat);
        CoreData::ITimer* raw = timer.get();
        return std::shared_ptr<CoreData::ITimer>(raw, [this, id, timer](CoreData::ITimer*) mutable {
            gone.push_back(id);
            timer.reset();
        });
    }

    VirtualClock& m_Clock;
    CoreData::TimerFactory::Maker m_Previous;
};

class ControlAppTest : public ::testing::Test {
protected:
    void Seed() { factory.SeedExternalItems(); }

    VirtualClock clock;
    LocalTestFactory factory;
    Recorder recorder{clock};
};

TEST_F(ControlAppTest, BuildsEveryObjectInOrderWithTimersAndAClockOfItsOwn)
{
    Seed();
    auto app = std::make_unique<ControlApp>(recorder.Clocks());
    EXPECT_EQ(recorder.made, MadeBy(Members.size()));
    EXPECT_EQ(MadeByTheApplication(Clock), 12u);
    EXPECT_EQ(TimersMadeByTheApplication(), 56u);
    EXPECT_EQ(clock.LiveTimers(), 56 + 9) << "the application keeps no timer of its own";
    EXPECT_TRUE(recorder.gone.empty());
}

TEST_F(ControlAppTest, WithoutAClockMakerEveryObjectGetsAMonotonicClock)
{
    Seed();
    auto app = std::make_unique<ControlApp>();
    EXPECT_EQ(std::count(recorder.made.begin(), recorder.made.end(), Clock), 0);
    EXPECT_EQ(clock.LiveTimers(), 56 + 9);
    app.reset();
    EXPECT_EQ(clock.LiveTimers(), 0);
}

TEST_F(ControlAppTest, TearsDownInReverseOrderAndLeavesNothingOnTheClock)
{
    Seed();
    auto app = std::make_unique<ControlApp>(recorder.Clocks());
    std::vector<std::string> owners;
    MadeBy(Members.size(), &owners);
    app.reset();
    EXPECT_EQ(recorder.gone.size(), recorder.made.size()) << "every timer and clock is let go";
    EXPECT_EQ(recorder.ReleasedBy(owners), ReverseOwners(Members.size()));
    EXPECT_EQ(clock.LiveTimers(), 0);
}

// The main direct controller is the first to get "Config_DirectMaxRPM"; as a text
// it is missing for it.
TEST_F(ControlAppTest, AThrowAtTheMainDirectControllerDestroysTheNineBeforeItInReverse)
{
    factory.Declare<std::string>("Config_DirectMaxRPM", "");
    Seed();
    EXPECT_THROW(ControlApp{recorder.Clocks()}, CoreData::Factory::InvalidName);

    const std::size_t mainDirect = 10;
    ASSERT_STREQ(Members[mainDirect - 1].name, "main direct");
    std::vector<std::string> owners;
    EXPECT_EQ(recorder.made, MadeBy(mainDirect, &owners)) << "nothing after the main direct controller is made";
    EXPECT_EQ(recorder.gone.size(), recorder.made.size());
    EXPECT_EQ(recorder.ReleasedBy(owners), ReverseOwners(mainDirect));
    EXPECT_EQ(clock.LiveTimers(), 0);

    // Nothing of the destroyed objects answers any more.
    factory.Get<bool>("SystemActive")->Write(true);
    factory.Get<bool>("SystemActive")->Write(false);
    CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("SpeedoFeedbackCnts", false)->Write({100, clock.Now()});
    clock.Advance(120000);
}

TEST_F(ControlAppTest, RegistersTheLoggersInReportingOrderWithoutOwningThem)
{
    Seed();
    auto impl = std::make_unique<ControlApp::Impl>(recorder.Clocks());
    const auto addresses = [](const std::list<std::shared_ptr<IDataLogger>>& loggers) {
        std::vector<const IDataLogger*> result;
        for (const auto& logger : loggers)
            result.push_back(logger.get());
        return result;
    };
    const std::vector<const IDataLogger*> main = {&impl->auger,  &impl->blast,       &impl->prewet,
                                                  &impl->direct, &impl->dustControl, &impl->herbicide,
                                                  &impl->systemState};
    const std::vector<const IDataLogger*> towPlow = {&impl->towPlowAuger, &impl->towPlowPrewet, &impl->towPlowDirect};
    EXPECT_EQ(addresses(impl->reporter.Loggers()), main);
    EXPECT_EQ(addresses(impl->reporter.TowPlowLoggers()), towPlow);
    impl->reporter.Report(NO_CLEAR);
    impl.reset(); // the loggers die once, with the application (ASan would see a second delete)
}

TEST_F(ControlAppTest, ATruckDrivingAtSpeedSpreadsAndIsLoggedThroughTheWholeApplication)
{
    coredata::test::SetUpSpreadingTruck(factory);
    ControlApp app(recorder.Clocks());
    coredata::test::StartSpreading(factory);
    coredata::test::SpeedSource truck(clock, coredata::test::SpeedSource::Kind::Pulses, 36.0, 100, 3600.0);
    clock.Advance(5000);

    EXPECT_NEAR(factory.Get<double>("Speed_KPH")->Read(), 36.0, 1.0);
    for (const char* output : {"AugerForwardOutputDC", "PrewetOutputDC"})
        EXPECT_GT(CoreData::LocalFactory::GetDatum<int>(output, false)->Read(), 0) << output;
    // One second's report: 10 m of road.
    const auto record = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState")->Read();
    EXPECT_NEAR(record.delta_system_distance_km, 0.01, 0.001);
}

// The operator holds the blast request as the control program starts (it started with
// the button held, or the run before was killed during a held blast): the blast starts
// while the application is built, at the blast rate of the material loaded. No rate of
// 0 reaches the set point (nor its row), the saved values are the operator's, the auger
// spreads at the blast rate, and after the release the operator's rate is back.
TEST_F(ControlAppTest, ABlastRequestHeldAtTheStartBlastsAtTheBlastRate)
{
    coredata::test::SetUpSpreadingTruck(factory);
    coredata::test::StartSpreading(factory);
    factory.Get<double>("Config_GranularBlastRate_0_kg_km")->Write(300.0);
    factory.Get<int>("Config_AugerBlastTime_s")->Write(5);
    factory.Get<bool>("GranularOn")->Write(true);
    factory.Get<int>("Config_AugerLoopMode")->Write(ExtendedLoopMode_Open);
    factory.Get<bool>("BlastRequest")->Write(true);
    auto rate = factory.Get<double>("GranularSet_kg_km");
    std::vector<double> written;
    rate->changed = [&written](CoreData::Datum<double>&, const double& value) { written.push_back(value); };

    ControlApp app(recorder.Clocks());
    EXPECT_TRUE(factory.Get<bool>("BlastActiveState")->Read());
    EXPECT_EQ(rate->Read(), 300.0);
    EXPECT_EQ(factory.Get<int>("GranularSet_percent")->Read(), 100);
    EXPECT_EQ(written, std::vector<double>{300.0}) << "the set point's writes while the application was built";
    EXPECT_EQ(factory.Get<CoreData::MaterialMap>("BlastSavedSettings")->Read().at("GranularSet_kg_km"), 200.0);

    // At 36 km/h, in open loop, the auger's duty follows the rate: the blast's 300 kg/km
    // ask one and a half times the duty of the operator's 200 (each the mean of 3 s: a
    // speed sample carries 3 or 4 pulses).
    coredata::test::SpeedSource truck(clock, coredata::test::SpeedSource::Kind::Pulses, 36.0, 100, 3600.0);
    const auto duty = CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false);
    const auto meanDuty = [&] {
        double sum = 0.0;
        for (int i = 0; i < 30; ++i) {
            clock.Advance(100);
            sum += duty->Read();
        }
        return sum / 30;
    };
    clock.Advance(1000);
    const double blastDuty = meanDuty();
    factory.Get<bool>("BlastRequest")->Write(false);
    clock.Advance(6000);
    EXPECT_FALSE(factory.Get<bool>("BlastActiveState")->Read());
    EXPECT_EQ(rate->Read(), 200.0);
    EXPECT_EQ(factory.Get<int>("GranularSet_percent")->Read(), 0);
    const double operatorsDuty = meanDuty();
    EXPECT_GT(operatorsDuty, 10.0);
    EXPECT_NEAR(blastDuty / operatorsDuty, 1.5, 0.05) << blastDuty << " % in the blast, " << operatorsDuty << " % after it";
    EXPECT_NE(std::find(written.begin(), written.end(), 200.0), written.end());
    EXPECT_EQ(std::find(written.begin(), written.end(), 0.0), written.end()) << "never a rate of 0";
}

// The run ends in order 600 ms after a record while the auger and the prewet spread
// with their motors, whose modules report every 100 ms: one more record books what
// they delivered meanwhile, and the records hold all the modules counted.
TEST_F(ControlAppTest, AnOrderlyEndWritesALastRecordOfThePartialSecond)
{
    coredata::test::SetUpSpreadingTruck(factory);
    ControlApp app(recorder.Clocks());
    coredata::test::StartSpreading(factory);
    coredata::test::SpeedSource truck(clock, coredata::test::SpeedSource::Kind::Pulses, 36.0, 100, 3600.0);
    clock.Advance(50);
    struct Motor {
        const char* function;
        double perCount; // kg or L
        std::unique_ptr<coredata::test::PlantModel> plant;
    };
    Motor motors[] = {{"Auger", 0.5 / 50, nullptr}, {"Prewet", 0.1 / 20, nullptr}};
    for (Motor& motor : motors)
        motor.plant = std::make_unique<coredata::test::PlantModel>(
            clock, CoreData::LocalFactory::GetDatum<double>(std::string(motor.function) + "CurrentPercentage", false),
            CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(std::string(motor.function) + "FeedbackCounts",
                                                                         false),
            motor.function == std::string("Auger") ? 500.0 * 50 : 300.0 * 20, 0.8, 300.0);
    auto reporting = CoreData::TimerFactory::Make(100, true);
    reporting->handler = [&motors](CoreData::ITimer&) {
        for (Motor& motor : motors)
            motor.plant->Sample();
    };
    std::vector<CoreData::DataLoggingSystemState> records;
    auto item = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState");
    item->changed = [&records](CoreData::Datum<CoreData::DataLoggingSystemState>&,
                               const CoreData::DataLoggingSystemState& record) { records.push_back(record); };
    clock.Advance(9950);
    ASSERT_EQ(records.size(), 10u);
    clock.Advance(600);
    // The motors' first frames went to the controllers as their references.
    const double turned[] = {std::floor(motors[0].plant->Total()), std::floor(motors[1].plant->Total())};

    app.EndOfRun();
    ASSERT_EQ(records.size(), 11u);
    item->changed = nullptr;
    CoreData::DataLoggingSystemState sum;
    for (const auto& record : records)
        sum = sum + record;
    EXPECT_GT(records.back().delta_granular_modes.speed_quantity, 0.5) << "kg in the last 600 ms";
    EXPECT_NEAR(sum.delta_granular_modes.speed_quantity, turned[0] * motors[0].perCount, 0.011) << "kg";
    EXPECT_NEAR(sum.delta_prewet_modes.speed_quantity, turned[1] * motors[1].perCount, 0.0051) << "L";
}

} // namespace
