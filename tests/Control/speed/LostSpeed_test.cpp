#include "../model/ControllerFixture.h"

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
#include "support/SpeedSource.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The whole control application on a truck that spreads at 36 km/h when its speed
// signal stops: the engine's wheel-speed frames on the vehicle bus, read by the
// control program's J1939 reader, or the hub's pulse counter. Whatever the phase of
// the silence against the reader's 500 ms check, within 1.5 s of the last frame or
// sample the speed is 0, the truck stands for the controllers and every output of
// a material-flow controller is 0; nothing drives again while the signal is away,
// and the spreading starts again when it comes back.
namespace {

using coredata::test::J1939Engine;
using coredata::test::LocalTestFactory;
using coredata::test::PlantModel;
using coredata::test::SpeedSource;
using coredata::test::VirtualClock;
using kit::Interfaces::CAN::DummyICANBus;
using Sample = CoreData::Timestamped<int>;

constexpr int PeriodMs = 100;
constexpr unsigned Kph = 36;
// The no-pulse time at 3600 pulses per km, 1.2 s, and the time to notice it.
constexpr std::int64_t LostWithinMs = 1500;

// Other traffic on the vehicle bus than the wheel-based speed.
constexpr std::uint32_t EngineTemperaturePgn = 65262;

// Every valve output of the material-flow controllers, and whether the truck below
// drives it while it spreads (the reverse auger and the outputs that the
// configuration gives no parent function stand).
struct Output {
    const char* name;
    bool spreads;
};

const std::vector<Output> Outputs = {
    {"AugerForwardOutputDC", true}, {"AugerReverseOutputDC", false}, {"TP_AugerForwardOutputDC", true},
    {"PrewetOutputDC", true},       {"TP_PrewetOutputDC", true},     {"Spinner1OutputDC", true},
    {"Spinner2OutputDC", false},    {"Spinner3OutputDC", false},     {"Spinner4OutputDC", false},
    {"TP_Spinner1OutputDC", true},  {"CrossAuger1OutputDC", true},   {"CrossAuger2OutputDC", false},
    {"CrossAuger3OutputDC", false}, {"CrossAuger4OutputDC", false},  {"AntiIceOutputDC", true},
    {"TP_DirectOutputDC", true},    {"DirectOutputDC", true},        {"DustControlOutputDC", true},
    {"HerbicideOutputDC", true},
};

std::vector<std::string> Spreading()
{
    std::vector<std::string> names;
    for (const Output& output : Outputs)
        if (output.spreads)
            names.push_back(output.name);
    return names;
}

struct Silence {
    const char* name;
    int speedType;         // "Config_SpdType"
    std::int64_t stopAtMs; // the source's last frame or sample at or before this
    bool otherTraffic;     // J1939 traffic besides the speed goes on throughout
};

void PrintTo(const Silence& s, std::ostream* os) { *os << s.name; }

// The reader checks at every whole 500 ms; the frames and samples come at 50 ms
// past every 100 ms.
const std::vector<Silence> Silences = {
    {"J1939JustAfterAReaderCheck", SpeedometerType_J1939, 10050, false},
    {"J1939JustBeforeAReaderCheck", SpeedometerType_J1939, 10450, false},
    {"J1939MidwayBetweenReaderChecks", SpeedometerType_J1939, 10250, false},
    {"J1939SpeedFramesOnly", SpeedometerType_J1939, 10050, true},
    {"PulseDropout", SpeedometerType_Electronic, 10050, false},
    {"PulseDropoutLater", SpeedometerType_Electronic, 10350, false},
};

// The truck, spreading with every function on a speed source of the given kind, on
// the bus from 50 ms on.
class SpreadingOnTheBus : public ::testing::Test {
protected:
    SpreadingOnTheBus(int speedType, bool otherTraffic) : speedType_(speedType)
    {
        coredata::test::SetUpSpreadingTruck(factory);
        factory.Declare<int>("Config_SpdType", speedType);
        coredata::test::SetDemoTruckCalibrations(factory);
        // Every function the truck can spread with: the tow plough's auger, prewet
        // and direct liquid, the main direct liquid, dust control and herbicide too.
        for (const char* enabled : {"XMLConfig_TP_GranularEnabled", "XMLConfig_TP_PrewetEnabled", "TP_DirectOn",
                                    "XMLConfig_TP_DirectEnabled", "XMLConfig_DirectEnabled",
                                    "XMLConfig_DustControlEnabled", "XMLConfig_HerbicideEnabled"})
            Set(enabled, true);
        Set("Config_TP_GranularDisplacement_0_kg_rev", 0.5);
        Set("Config_TP_PrewetDisplacement_0_ml_rev", 20.0);
        Set("Config_DirectDisplacement_0_ml_rev", 100.0);
        Set("Config_TP_DirectDisplacement_0_ml_rev", 100.0);
        Set("DirectSet_L_km", 100.0);
        Set("DustControlSet_L_m2", 0.1);
        Set("HerbicideSet_L_ha", 1000.0);
        for (const char* boom : {"DustControl", "Herbicide"}) {
            Set(std::string("Config_") + boom + "Displacement_0_ml_rev", 1000.0);
            for (const char* lane : {"Left", "Center", "Right"}) {
                Set(std::string("Config_") + boom + lane + "BoomWidth_cm", 100.0);
                Set(std::string(boom) + lane + "LaneActive", true);
            }
        }
        Set("SpreadWidth", 5); // spinners at 50 %
        Set("GranularOn", true);
        Set("XMLConfig_Spinner1Parent", 3); // the auger
        Set("Config_Spn5SecRunOn", false);   // the spinner stops with the truck
        Set("XMLConfig_CrossAuger1Parent", 3);

        reader = J1939Reader::Start(bus, {});
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        for (const char* function : {"Auger", "Prewet"})
            motors.push_back(std::make_unique<PlantModel>(
                clock, CoreData::LocalFactory::GetDatum<double>(std::string(function) + "CurrentPercentage", false),
                CoreData::LocalFactory::GetDatum<Sample>(std::string(function) + "FeedbackCounts", false),
                500.0 * 50.0, 0.8, 300.0));
        motorTimer->handler = [this](CoreData::ITimer&) {
            for (const auto& motor : motors)
                motor->Sample();
        };
        for (const Output& watched : Outputs) {
            const std::string name = watched.name;
            auto output = CoreData::LocalFactory::GetDatum<int>(name, false);
            output->changed = [this, name](CoreData::Datum<int>&, const int& value) {
                writes.push_back({clock.NowMilliseconds(), name, value});
            };
            outputs.push_back(output);
        }
        for (const char* state : {"AugerControlState", "TP_AugerControlState", "PrewetControlState",
                                  "TP_PrewetControlState", "SpinnerControlState", "TP_SpinnerControlState",
                                  "CrossAugerControlState", "DirectControlState", "TP_DirectControlState",
                                  "DustControlControlState", "HerbicideControlState"})
            Set(state, 1);
        records = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState");
        records->changed = [this](CoreData::Datum<CoreData::DataLoggingSystemState>&,
                                  const CoreData::DataLoggingSystemState& record) {
            booked.push_back({clock.NowMilliseconds(), record.delta_granular_modes.speed_quantity});
            distances.push_back({clock.NowMilliseconds(), record.delta_system_distance_km});
        };
        hubSamples->changed = [this](CoreData::Datum<Sample>&, const Sample&) {
            lastPulseSampleMs = clock.NowMilliseconds();
        };
        clock.Advance(50);
        if (otherTraffic)
            this->otherTraffic = std::make_unique<J1939Engine>(clock, bus, Kph, EngineTemperaturePgn);
        StartSource();
    }

    ~SpreadingOnTheBus() override
    {
        for (const auto& output : outputs)
            output->changed = nullptr;
        hubSamples->changed = nullptr;
        records->changed = nullptr;
        StopSource();
        otherTraffic.reset();
        motorTimer->handler = nullptr;
        app.reset();
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    bool Pulses() const { return speedType_ != SpeedometerType_J1939; }

    // `ranOn`: the pulses the hub's counter ran on by while its frames were lost.
    void StartSource(unsigned ranOn = 1234)
    {
        if (Pulses())
            hub = std::make_unique<SpeedSource>(clock, SpeedSource::Kind::Pulses, Kph, PeriodMs, 3600.0,
                                                static_cast<std::uint16_t>(hubCounter + ranOn));
        else
            engine = std::make_unique<J1939Engine>(clock, bus, Kph);
    }

    // The time of the last frame or sample.
    std::int64_t StopSource()
    {
        std::int64_t last = lastPulseSampleMs;
        if (hub) {
            hubCounter = hub->Counter();
            hub.reset();
        }
        if (engine) {
            last = engine->LastSentMs();
            engine.reset();
        }
        return last;
    }

    void RunTo(std::int64_t ms) { clock.Advance(ms - clock.NowMilliseconds()); }

    int Duty(const std::string& name) { return CoreData::LocalFactory::GetDatum<int>(name, false)->Read(); }
    bool Moving() { return CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false)->Read(); }
    double Speed() { return factory.Get<double>("Speed_KPH")->Read(); }

    std::vector<std::string> Running()
    {
        std::vector<std::string> running;
        for (const Output& output : Outputs)
            if (Duty(output.name) != 0)
                running.push_back(output.name);
        return running;
    }

    // Outputs written non-zero in (from, to].
    std::vector<std::string> DrivenBetween(std::int64_t from, std::int64_t to) const
    {
        std::vector<std::string> driven;
        for (const Write& w : writes)
            if (w.ms > from && w.ms <= to && w.value != 0)
                driven.push_back(w.name + "=" + std::to_string(w.value) + " at " + std::to_string(w.ms));
        return driven;
    }

    // The highest value written to the output in (from, to].
    int PeakBetween(const std::string& name, std::int64_t from, std::int64_t to) const
    {
        int peak = 0;
        for (const Write& w : writes)
            if (w.ms > from && w.ms <= to && w.name == name)
                peak = std::max(peak, w.value);
        return peak;
    }

    // Granular material the records booked in (from, to].
    double BookedBetween(std::int64_t from, std::int64_t to) const
    {
        double kg = 0.0;
        for (const auto& [ms, quantity] : booked)
            if (ms > from && ms <= to)
                kg += quantity;
        return kg;
    }

    struct Write {
        std::int64_t ms;
        std::string name;
        int value;
    };

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<DummyICANBus> bus = std::make_shared<DummyICANBus>();
    J1939Reader reader;
    std::unique_ptr<ControlApp> app;
    std::vector<std::unique_ptr<PlantModel>> motors;
    std::shared_ptr<CoreData::ITimer> motorTimer = CoreData::TimerFactory::Make(PeriodMs, true);
    std::vector<std::shared_ptr<CoreData::LocalDatum<int>>> outputs;
    std::vector<Write> writes;
    std::shared_ptr<CoreData::Datum<CoreData::DataLoggingSystemState>> records; // declared by the application
    std::vector<std::pair<std::int64_t, double>> booked;
    std::vector<std::pair<std::int64_t, double>> distances;
    std::unique_ptr<SpeedSource> hub;
    std::unique_ptr<J1939Engine> engine;
    std::unique_ptr<J1939Engine> otherTraffic;
    std::uint16_t hubCounter = 0;
    std::int64_t lastPulseSampleMs = -1;
    std::shared_ptr<CoreData::LocalDatum<Sample>> hubSamples =
        CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);

private:
    int speedType_;
};

class LostSpeed : public SpreadingOnTheBus, public ::testing::WithParamInterface<Silence> {
protected:
    LostSpeed() : SpreadingOnTheBus(GetParam().speedType, GetParam().otherTraffic) {}
};

TEST_P(LostSpeed, StopsEveryOutputWithinTheNoPulseTimeAndSpreadsAgainWhenTheSpeedReturns)
{
    RunTo(GetParam().stopAtMs);
    ASSERT_NEAR(Speed(), Kph, 1.0);
    ASSERT_TRUE(Moving());
    ASSERT_EQ(Running(), Spreading());

    const std::int64_t last = StopSource();
    RunTo(last + LostWithinMs);
    EXPECT_EQ(Speed(), 0.0);
    EXPECT_FALSE(Moving());
    EXPECT_EQ(Running(), std::vector<std::string>{});
    if (!Pulses()) {
        EXPECT_TRUE(factory.Get<bool>("J1939_SpdInactive")->Read());
        EXPECT_EQ(factory.Get<bool>("J1939_Inactive")->Read(), !GetParam().otherTraffic);
    }

    // Nothing drives again while the signal is away, the refresh timers included.
    const std::int64_t returns = last + 20000;
    RunTo(returns);
    EXPECT_EQ(DrivenBetween(last + LostWithinMs, returns), std::vector<std::string>{});
    EXPECT_EQ(Speed(), 0.0);
    // Once the auger has run down, no material is booked.
    EXPECT_GT(BookedBetween(0, last), 10.0);
    EXPECT_LT(BookedBetween(last + 4000, returns), 0.01);

    StartSource();
    RunTo(returns + 3000);
    EXPECT_NEAR(Speed(), Kph, 1.0);
    EXPECT_TRUE(Moving());
    EXPECT_EQ(Running(), Spreading());
    RunTo(returns + 15000);
    EXPECT_NEAR(Duty("AugerForwardOutputDC"), 60, 3);
}

INSTANTIATE_TEST_SUITE_P(Silence, LostSpeed, ::testing::ValuesIn(Silences),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The speed coming back ------------------------------------------------------------

// A hub that goes on sending the same count, stamped with the clock, every 100 ms.
class StuckHub {
public:
    StuckHub(VirtualClock& clock, std::uint16_t count) : clock_(clock), count_(count)
    {
        timer_->handler = [this](CoreData::ITimer&) { item_->Write(Sample{count_, clock_.Now()}); };
    }
    ~StuckHub() { timer_->handler = nullptr; }
    StuckHub(const StuckHub&) = delete;
    StuckHub& operator=(const StuckHub&) = delete;

private:
    VirtualClock& clock_;
    int count_;
    std::shared_ptr<CoreData::LocalDatum<Sample>> item_ =
        CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);
    std::shared_ptr<CoreData::ITimer> timer_ = CoreData::TimerFactory::Make(PeriodMs, true);
};

struct Away {
    int speedType;
    bool frozen; // the hub goes on sending its last count while the wheel turns
    // The first frame of the speed coming back reaches the program that late, its
    // counts taken on time: the next one follows 100 ms less that after it.
    int firstBackLateMs;
};

const coredata::test::NamedCase<Away> Aways[] = {
    {"J1939FramesStop", {SpeedometerType_J1939, false, 0}},
    {"HubFramesStop", {SpeedometerType_Electronic, false, 0}},
    {"HubCounterFreezes", {SpeedometerType_Electronic, true, 0}},
    {"J1939FramesStopFirstBack60msLate", {SpeedometerType_J1939, false, 60}},
    {"HubFramesStopFirstBack60msLate", {SpeedometerType_Electronic, false, 60}},
    {"HubCounterFreezesJumpFrame40msLate", {SpeedometerType_Electronic, true, 40}},
    {"HubCounterFreezesJumpFrame50msLate", {SpeedometerType_Electronic, true, 50}},
    {"HubCounterFreezesJumpFrame60msLate", {SpeedometerType_Electronic, true, 60}},
};

class SpeedReturn : public SpreadingOnTheBus, public ::testing::WithParamInterface<coredata::test::NamedCase<Away>> {
protected:
    SpeedReturn() : SpreadingOnTheBus(GetParam().value.speedType, false) {}
};

// The truck drives on at 36 km/h while its speed is away for 8 s: 288 pulses that
// the hub's counter, or the engine's speed, holds when it comes back, its first frame
// on time or late, as on a real bus. The speed comes back as it was, the loops restart
// from a speed no higher than the truck's: no duty goes beyond where the loop settles,
// and the records book no more than the truck drove (the gap too, where the hub's
// counter ran on while its frames were lost).
TEST_P(SpeedReturn, TheSpeedComesBackWithoutABurst)
{
    std::vector<std::pair<std::int64_t, double>> speeds;
    auto speedItem = factory.Get<double>("Speed_KPH"); // declared by the application
    speedItem->changed = [&](CoreData::Datum<double>&, const double& kph) {
        speeds.emplace_back(clock.NowMilliseconds(), kph);
    };
    RunTo(10050);
    ASSERT_TRUE(Moving());

    const std::int64_t last = StopSource();
    std::unique_ptr<StuckHub> stuck;
    if (GetParam().value.frozen)
        stuck = std::make_unique<StuckHub>(clock, hubCounter);
    RunTo(last + 8000);
    ASSERT_FALSE(Moving());
    ASSERT_EQ(Speed(), 0.0);
    ASSERT_EQ(Running(), std::vector<std::string>{});
    stuck.reset();
    const std::int64_t back = clock.NowMilliseconds();
    StartSource(288);
    if (const int late = GetParam().value.firstBackLateMs) {
        if (hub)
            hub->lateMs = [late](int n) { return n == 0 ? late : 0; };
        else
            engine->lateMs = [late](std::size_t n) { return n == 0 ? late : 0; };
    }
    const std::int64_t settled = back + 15000;
    RunTo(settled);
    speedItem->changed = nullptr;

    for (const auto& [ms, kph] : speeds) {
        if (ms > back) {
            EXPECT_LE(kph, Kph + 1.0) << "Speed_KPH at " << ms;
        }
    }
    // The loops start again from the target and climb to where they settle.
    for (const char* output : {"AugerForwardOutputDC", "PrewetOutputDC"}) {
        EXPECT_LE(PeakBetween(output, back, settled), Duty(output) + 2) << output;
    }
    // 10 m a second; the hub's counter that ran on while its frames were lost books the
    // 80 m of the gap with its first step, in one record.
    const double gap = hub && !GetParam().value.frozen ? 0.08 : 0.0;
    double driven = 0.0;
    for (const auto& [ms, km] : distances) {
        if (ms <= back)
            continue;
        EXPECT_LE(km, 0.0102 + gap) << "record at " << ms;
        driven += km;
    }
    EXPECT_LE(driven, (0.15 + gap) * 1.02);
    EXPECT_GE(driven, (0.15 + gap) * 0.95);
    EXPECT_NEAR(Speed(), Kph, 1.0);
    EXPECT_NEAR(Duty("AugerForwardOutputDC"), 60, 3);
}

INSTANTIATE_TEST_SUITE_P(Aways, SpeedReturn, ::testing::ValuesIn(Aways), coredata::test::CaseName());

// --- The closed loop setting off again ----------------------------------------------------

class SettingOff : public coredata::test::ControllerFixture {};

// After a stop, or a speed that was lost and came back, the loop starts from the
// target alone, as on entering spreading: 20 speed counts a second at set rate 10
// are 200 feedback counts, 12000 a minute, 48 % of 25000. It does not go on from
// the level it held when the truck stopped.
TEST_F(SettingOff, TheClosedLoopRestartsFromTheTargetWhenTheVehicleMovesAgain)
{
    Make();
    Feedback(0); // the feedback counter's reference
    controller->RequestRestart();
    for (int i = 0; i < 6; ++i) { // the motor turns a little short: the level climbs
        clock.Advance(1000);
        Feedback(150);
        Speed(20);
    }
    ASSERT_GT(controller->OutputLevel(), 12100.0);

    vehicleMoving->Write(false);
    EXPECT_EQ(Percent(), 0.0);
    clock.Advance(1000);
    Feedback(0);
    Speed(0);
    EXPECT_EQ(Percent(), 0.0);

    vehicleMoving->Write(true);
    clock.Advance(1000);
    Feedback(0);
    Speed(20);
    EXPECT_NEAR(controller->OutputLevel(), 12000.0, 1e-6);
    EXPECT_NEAR(Percent(), 48.0, 1e-9);
}

} // namespace
