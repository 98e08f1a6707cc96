#include "J1939Engine.h"

#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Reader.h"
#include "Control/ControlApp.h"
#include "app/FullSystemActiveGenerator.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Enumerations.h"
#include "CoreData/FeedbackStartUps.h"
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

// The valve module that carries the auger and the prewet pump. Running: it drives its
// ports and sends its counters. Away: its implement is not selected, it is taken off
// the network (its ports 0, no frames) and its counters count on. Down: it restarts;
// its ports 0, no frames, and the counters start again from 0 at its boot-up.
// Starting: booted, not yet driving; its first frames go out.
enum class Module { Running, Away, Down, Starting };

// The demo truck on a bench that can hold the program up: the speed from the engine on
// the vehicle bus (J1939) or from the hub's pulse counter, the auger and the prewet
// pump on plant models whose counters the valve module reports every 100 ms. The
// truck's speed may change, its speed source fall silent (or the hub's counter
// freeze), its frames reach the bus late, and its valve module restart or be taken
// off the network with its implement.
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
            written.emplace_back(clock.NowMilliseconds(), record);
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
            const bool driving = module == Module::Running && !outputsOff;
            for (const auto& motor : motors) {
                motor->port->Write(driving ? motor->duty->Read() : 0.0);
                motor->plant->Sample();
            }
            if (module == Module::Starting)
                module = Module::Running;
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
        if (hub.late)
            hub.late->handler = nullptr;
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

    // The truck drives at `kph` from the next speed frame or hub sample on.
    void SetSpeed(unsigned kph)
    {
        speed = kph;
        if (engine)
            engine->SetSpeed(kph);
    }

    // From 36 km/h to a stand in 1.2 s, standing for `standMs`, held up meanwhile for
    // `heldUpMs` if so, and off again to 36 km/h in 1.2 s.
    void Stop(std::int64_t standMs, std::int64_t heldUpMs = 0)
    {
        for (int kph = 30; kph >= 0; kph -= 6) {
            SetSpeed(static_cast<unsigned>(kph));
            clock.Advance(200);
        }
        if (heldUpMs > 0)
            Stall(heldUpMs);
        clock.Advance(standMs);
        for (unsigned kph = 6; kph <= 36; kph += 6) {
            SetSpeed(kph);
            clock.Advance(200);
        }
    }

    // The speed signal is away for `ms` while the truck drives on: the engine or the hub
    // sends nothing.
    void SpeedSignalAway(std::int64_t ms)
    {
        bool& silent = engine ? engine->silent : hub.silent;
        silent = true;
        clock.Advance(ms);
        silent = false;
    }

    // The hub's counter freezes for `ms` while the wheel turns on, and then jumps.
    void FreezeHub(std::int64_t ms)
    {
        hub.frozen = true;
        clock.Advance(ms);
        hub.frozen = false;
    }

    // The valve module restarts: it falls silent, its ports 0, for `ms`, then boots
    // with its counters at 0 (its node mapping counts the boot-up).
    void RestartModule(std::int64_t ms)
    {
        module = Module::Down;
        clock.Advance(ms);
        for (const auto& motor : motors) {
            motor->Boot(clock);
            auto startUps =
                CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(motor->feedback), false);
            startUps->Write(startUps->Read() + 1);
        }
        module = Module::Starting;
    }

    // The implement is deselected (the tow plough in use) or selected again: the
    // functions lose or get back their outputs, the module leaves or rejoins the network.
    void SelectSpreader(bool selected)
    {
        module = selected ? Module::Running : Module::Away;
        for (const char* enabled : {"XMLConfig_GranularEnabled", "XMLConfig_PrewetEnabled"})
            factory.Get<bool>(enabled)->Write(selected);
    }

    // A motor on a port of the valve module: the port carries the program's duty
    // while the module drives it; the module sends the counter on can0.
    struct Motor {
        // The module boots: its counter starts from 0.
        void Boot(VirtualClock& clock)
        {
            plant = std::make_unique<PlantModel>(clock, port, sent, 500.0 * 50.0, 0.8, 300.0);
            ++life;
        }

        std::string feedback;
        std::shared_ptr<CoreData::LocalDatum<double>> duty; // the program's
        std::shared_ptr<CoreData::DiscreteDatum<double>> port = std::make_shared<CoreData::DiscreteDatum<double>>();
        std::shared_ptr<CoreData::DiscreteDatum<Sample>> sent = std::make_shared<CoreData::DiscreteDatum<Sample>>();
        std::unique_ptr<PlantModel> plant;
        int life = 0;       // boot-ups of the module so far
        int readLife = 0;   // of the last frame read
        double last = -1.0; // the counter of the last frame read; none before the first
        double Read::*counts;
    };

    std::unique_ptr<Motor> MakeMotor(const std::string& function, double Read::*counts)
    {
        auto motor = std::make_unique<Motor>();
        motor->feedback = function + "FeedbackCounts";
        motor->duty = CoreData::LocalFactory::GetDatum<double>(function + "CurrentPercentage", false);
        motor->counts = counts;
        auto counter = CoreData::LocalFactory::GetDatum<Sample>(motor->feedback, false);
        motor->Boot(clock);
        Motor* m = motor.get();
        // What the module counted, frame by frame: from the first frame read, and after
        // a boot-up from the counter's start at 0.
        m->sent->changed = [this, counter, m](CoreData::Datum<Sample>&, const Sample& frame) {
            if (module != Module::Running && module != Module::Starting)
                return;
            const double total = std::floor(m->plant->Total());
            can0.Send([this, counter, m, frame, total, life = m->life] {
                if (m->last >= 0.0 && life != m->readLife)
                    m->last = 0.0;
                m->readLife = life;
                if (m->last >= 0.0)
                    read.*(m->counts) += total - m->last;
                m->last = total;
                counter->Write(frame);
            });
        };
        return motor;
    }

    // The hub's counter at the truck's speed, sampled every 100 ms; a frame may reach
    // the bus late (Hub::lateMs), its counts those of its sample. While frozen the hub
    // sends the count it froze at, while silent nothing; the first step after either
    // is the whole stretch, which the program counts as standing.
    void HubSample()
    {
        hub.pulses += speed * PulsesPerKm * PeriodMs / 3600000.0;
        hub.gap = hub.gap || hub.silent || hub.frozen;
        if (hub.silent)
            return;
        const double whole = hub.frozen ? hub.sent : std::floor(hub.pulses);
        const bool unseen = hub.gap && !hub.frozen && whole > hub.sent;
        if (unseen)
            hub.gap = false;
        if (hub.sent >= 0.0)
            (unseen ? hub.unseenKm : hub.drivenKm) += (whole - hub.sent) / PulsesPerKm;
        hub.sent = whole;
        const auto send = [this, whole, unseen] {
            const Sample frame{static_cast<int>(static_cast<std::uint16_t>(static_cast<std::int64_t>(whole))),
                               clock.Now()};
            can0.Send([this, frame, whole, unseen] {
                if (hub.read >= 0.0 && !unseen)
                    read.km += (whole - hub.read) / PulsesPerKm;
                hub.read = whole;
                hub.item->Write(frame);
            });
        };
        const int late = hub.lateMs ? hub.lateMs(hub.frames++) : 0;
        if (late <= 0) {
            send();
            return;
        }
        hub.late = CoreData::TimerFactory::Make(late, false);
        clock.KeepRunning(*hub.late);
        hub.late->handler = [send](CoreData::ITimer&) { send(); };
    }

    // What the program has read of the engine: a wheel speed counts over the interval
    // before it when the next one comes, from the first frame to the one before the
    // last read; an interval of more than a second is a silence, counted as standing.
    void EngineRead()
    {
        if (!engine)
            return;
        const std::size_t n = engine->sent.size() - bus->m_FramesToReceive.size();
        read.km = n >= 2 ? EngineKm(n - 1).first : 0.0;
    }

    // The distance the engine's first `frames` frames give (each wheel speed over the
    // interval before it), and what it drove unseen in its silences.
    std::pair<double, double> EngineKm(std::size_t frames) const
    {
        double km = 0.0, unseen = 0.0;
        for (std::size_t i = 1; i < frames; ++i) {
            const double hours = (Seconds(engine->sent[i]) - Seconds(engine->sent[i - 1])) / 3600.0;
            (hours > 1.0 / 3600.0 ? unseen : km) += engine->sentKph[i] * hours;
        }
        return {km, unseen};
    }

    // What the truck drove by its own speed signal, and what it drove while the signal
    // was away (a silence, a frozen counter).
    double DrivenKm() const { return engine ? EngineKm(engine->sent.size()).first : hub.drivenKm; }
    double UnseenKm() const { return engine ? EngineKm(engine->sent.size()).second : hub.unseenKm; }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<DummyICANBus> bus = std::make_shared<DummyICANBus>();
    J1939Reader reader;
    std::unique_ptr<ControlApp> app;
    Can0 can0;
    bool outputsOff = false;
    Module module = Module::Running;
    std::vector<std::unique_ptr<Motor>> motors;
    std::shared_ptr<CoreData::ITimer> world = CoreData::TimerFactory::Make(PeriodMs, true);
    std::unique_ptr<J1939Engine> engine;
    unsigned speed = Kph; // the truck's
    // The hub's pulse counter, on can0.
    struct Hub {
        std::shared_ptr<CoreData::LocalDatum<Sample>> item = CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);
        double pulses = 0.0; // the wheel's
        double sent = -1.0;  // the count of the last frame sent
        double read = -1.0;  // of the last frame read
        bool silent = false;
        bool frozen = false;
        bool gap = false; // silent or frozen since the last step
        // How late the nth frame (from 0) reaches the bus; none when empty.
        std::function<int(std::size_t)> lateMs;
        std::size_t frames = 0;
        std::shared_ptr<CoreData::ITimer> late; // sends a late frame
        double drivenKm = 0.0; // by the steps the program sees
        double unseenKm = 0.0; // by the first step after a silence or a freeze
    } hub;
    std::shared_ptr<CoreData::Datum<Record>> records;
    std::vector<std::pair<std::int64_t, Record>> written;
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

// --- A long run with every fault ------------------------------------------------------------

double Kilograms(const Record& r)
{
    return r.delta_granular_modes.speed_quantity + r.delta_granular_prewet_modes.speed_quantity +
           r.delta_granular_direct_modes.speed_quantity + r.delta_granular_prewet_direct_modes.speed_quantity;
}

double Litres(const Record& r) { return r.delta_prewet_modes.speed_quantity + r.delta_prewet_direct_modes.speed_quantity; }

// How late the nth frame of the speed source reaches the bus, as on a loaded bus.
int Jitter(std::size_t n)
{
    static const int late[] = {0, 45, 0, 10, 60, 0, 40, 55, 0, 5, 50, 0, 20};
    return late[n % (sizeof late / sizeof late[0])];
}

class LongRun : public ::testing::TestWithParam<NamedCase<int>> {};

// Ten minutes of the demo truck's work, its speed from the engine or the hub's pulses,
// their frames up to 60 ms late: the program held up for 0.2 to 3 s and once for 2 s
// with the watchdog's zero frames; faster and slower; stops, one with the program held
// up as the truck comes to a stand; the speed signal away for 3 s while the truck drives
// on (and the hub's counter frozen for 3 s); the valve module restarting; the spreader
// locked, disabled and the E-stop; the tow plough selected for a minute; an orderly end
// in the middle of a second. The records book what the module counted, in kilograms and
// litres, and what the truck drove by its speed signal, each within 0.1 %; nothing of
// the spreader while the tow plough is in use.
TEST_P(LongRun, TheRecordsHoldWhatTheModuleCountedAndTheTruckDrove)
{
    const int speedType = GetParam().value;
    LogCapture log;
    HeldUpTruck truck(speedType);
    if (truck.engine) {
        truck.engine->lateMs = Jitter;
        truck.engine->reachedEarlyNs = [](std::size_t n) { return static_cast<long>(n * 550000u % 1000000u); };
    } else {
        truck.hub.lateMs = Jitter;
    }
    const auto input = [&truck](const char* name, bool on) { truck.factory.Get<bool>(name)->Write(on); };
    input("DashKeyPower", true);
    input("SpreaderPower", true);
    FullSystemActiveGenerator systemActive;
    const auto drive = [&truck](std::int64_t ms) { truck.clock.Advance(ms); };
    // Each stop and each loss of the speed signal stands the truck for the controllers.
    std::size_t stands = 0;
    const auto stop = [&](std::int64_t standMs, std::int64_t heldUpMs = 0) {
        ++stands;
        truck.Stop(standMs, heldUpMs);
    };

    drive(30000);
    for (std::int64_t ms : {200, 500, 1000, 1500, 3000}) {
        truck.Stall(ms);
        drive(15000);
    }
    truck.Stall(2000, 1000);
    drive(15000);
    truck.SetSpeed(50);
    drive(20000);
    truck.Stall(1500);
    drive(10000);
    truck.SetSpeed(25);
    drive(20000);
    truck.SetSpeed(36);
    drive(10000);
    stop(15000);
    drive(20000);
    stop(10000, 1000);
    drive(20000);
    truck.SpeedSignalAway(3000);
    ++stands;
    drive(20000);
    if (!truck.engine) {
        truck.FreezeHub(3000);
        ++stands;
        drive(20000);
    }
    truck.RestartModule(2000);
    drive(20000);
    for (const char* stopInput : {"SpreaderLocked", "SpreaderDisabled", "EStopSignal"}) {
        input(stopInput, true);
        drive(5000);
        input(stopInput, false);
        drive(15000);
    }
    truck.SelectSpreader(false);
    const std::int64_t away = truck.clock.NowMilliseconds();
    drive(20000);
    stop(10000);
    drive(30000);
    const std::int64_t back = truck.clock.NowMilliseconds();
    truck.SelectSpreader(true);
    drive(30000);
    truck.Stall(1000);
    drive(600000 - truck.clock.NowMilliseconds());
    // An orderly end most of a second after the last record, 70 ms past a sample of the
    // module and the hub: their frames of the samples before it are on the bus.
    ASSERT_FALSE(truck.written.empty());
    drive((truck.written.back().first + 900) / PeriodMs * PeriodMs + 70 - truck.clock.NowMilliseconds());
    truck.app->EndOfRun();

    // The faults came about: the truck stood for the controllers at its stops and while
    // its speed signal was away, and only then (the hold-ups lost no speed); the
    // module's restart was seen.
    EXPECT_EQ(truck.stood.size(), stands);
    for (const char* counter : {"AugerFeedbackCounts", "PrewetFeedbackCounts"})
        EXPECT_TRUE(log.Contains(std::string(counter) + ": the module started up")) << counter;

    Record whileAway;
    for (const auto& [at, record] : truck.written)
        if (at > away + 1000 && at <= back)
            whileAway = whileAway + record;
    EXPECT_EQ(Kilograms(whileAway), 0.0) << "kg while the tow plough is in use";
    EXPECT_EQ(Litres(whileAway), 0.0) << "L while the tow plough is in use";
    EXPECT_EQ(whileAway.delta_granular_feedback.feedback_quantity + whileAway.delta_granular_prewet_feedback.feedback_quantity, 0.0)
        << "granular km while the tow plough is in use";

    const double kg = truck.read.augerCounts * coredata::test::DemoKgPerAugerCount;
    const double litres = truck.read.prewetCounts * coredata::test::DemoLitresPerPrewetCount;
    const double km = truck.DrivenKm();
    RecordProperty("kg", std::to_string(Kilograms(truck.booked)) + " booked of " + std::to_string(kg));
    RecordProperty("L", std::to_string(Litres(truck.booked)) + " booked of " + std::to_string(litres));
    RecordProperty("km", std::to_string(truck.booked.delta_system_distance_km) + " booked of " + std::to_string(km) +
                             ", " + std::to_string(truck.UnseenKm()) + " without a speed signal");
    ASSERT_GT(kg, 500.0);
    ASSERT_GT(litres, 10.0);
    ASSERT_GT(km, 5.0);
    EXPECT_NEAR(Kilograms(truck.booked), kg, 0.001 * kg) << "kg";
    EXPECT_NEAR(Litres(truck.booked), litres, 0.001 * litres) << "L";
    EXPECT_NEAR(truck.booked.delta_system_distance_km, km, 0.001 * km) << "km";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, LongRun,
                         ::testing::Values(NamedCase<int>{"J1939", SpeedometerType_J1939},
                                           NamedCase<int>{"Pulses", SpeedometerType_Electronic}),
                         coredata::test::CaseName());

// --- Stop and go on the hub's pulses --------------------------------------------------

struct StopAndGo {
    std::vector<int> metres;           // driven at 36 km/h after each stop, in turn
    std::vector<std::int64_t> standMs; // each stop's stand, in turn
    // In place of the stops, the hub's counter freezes for the stand while the truck
    // drives on, and then jumps.
    bool frozen = false;
};

const NamedCase<StopAndGo> StopsAndGoes[] = {
    {"Every100mStanding2s", {{100}, {2000}}},
    {"Every100To300mStanding2To5s", {{100, 250, 150, 300, 200}, {2000, 5000, 3000, 4000, 2500}}},
    {"HubFreezesEvery200mFor2To5s", {{200}, {2000, 3500, 5000}, true}},
};

class StopAndGoRun : public ::testing::TestWithParam<NamedCase<StopAndGo>> {};

// Twelve stops of the demo truck on the hub's pulses, its frames up to 60 ms late:
// each set-off after a stand longer than the no-pulse time books its first pulse, so
// the records book the distance the truck drove within 0.1 % (a pulse lost a stop is
// 0.28 m of every 100 to 300). A frozen counter's jump is no set-off: it books
// nothing, no second's record bursts and the auger's duty does not either.
TEST_P(StopAndGoRun, TheRecordsBookEverySetOffAndNoFrozenJump)
{
    const StopAndGo& run = GetParam().value;
    HeldUpTruck truck(SpeedometerType_Electronic);
    truck.hub.lateMs = Jitter;
    double highestDuty = 0.0;
    auto trace = CoreData::TimerFactory::Make(PeriodMs, true);
    trace->handler = [&](CoreData::ITimer&) { highestDuty = std::max(highestDuty, truck.motors[0]->duty->Read()); };
    truck.clock.Advance(20000);
    const double settledDuty = highestDuty;
    ASSERT_GT(settledDuty, 40.0) << "the auger spreads";
    const std::size_t stoodBefore = truck.stood.size();
    const std::size_t settledRecords = truck.written.size();

    constexpr std::size_t Stops = 12;
    for (std::size_t i = 0; i < Stops; ++i) {
        const std::int64_t standMs = run.standMs[i % run.standMs.size()];
        if (run.frozen)
            truck.FreezeHub(standMs);
        else
            truck.Stop(standMs);
        truck.clock.Advance(run.metres[i % run.metres.size()] * 100); // 10 m a second
    }
    trace.reset();

    EXPECT_EQ(truck.stood.size(), stoodBefore + Stops) << "the truck stood for the controllers";
    const double km = truck.atLastRecord.km;
    RecordProperty("km", std::to_string(truck.booked.delta_system_distance_km) + " booked of " + std::to_string(km) +
                             ", " + std::to_string(truck.UnseenKm()) + " while frozen");
    ASSERT_GT(km, 1.0);
    EXPECT_NEAR(truck.booked.delta_system_distance_km, km, 0.001 * km);
    // No second books more than the busiest one before the stops (10 m, and a frame more
    // of the bus's jitter), a pulse more or less.
    const auto busiest = [&truck](std::size_t from, std::size_t to) {
        double most = 0.0;
        for (std::size_t i = from; i < to; ++i)
            most = std::max(most, truck.written[i].second.delta_system_distance_km);
        return most;
    };
    EXPECT_LE(busiest(settledRecords, truck.written.size()), busiest(0, settledRecords) + 1.0 / PulsesPerKm)
        << "km in a second";
    EXPECT_LE(highestDuty, settledDuty + 2.0) << "the auger's duty";
}

INSTANTIATE_TEST_SUITE_P(HubPulses, StopAndGoRun, ::testing::ValuesIn(StopsAndGoes), coredata::test::CaseName());

} // namespace
} // namespace late_frames
