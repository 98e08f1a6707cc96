#pragma once

#include "J1939Engine.h"

#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Reader.h"
#include "Control/ControlApp.h"
#include "CoreData/CounterRunDown.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Enumerations.h"
#include "CoreData/FeedbackStartUps.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/TimerFactory.h"
#include "support/DemoTruck.h"
#include "support/LocalTestFactory.h"
#include "support/PlantModel.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coredata::test {

// The frames of can0 on their way to the program: delivered as they are sent, or, while
// the program is held up, kept in the order sent until it reads them; a frame that
// finds the receive queue full (`capacity` frames, the simulated bus's 2730) is
// dropped, as the bus drops it.
class Can0 {
public:
    static constexpr std::size_t Capacity = 2730;

    void Send(std::function<void()> deliver)
    {
        if (!held) {
            deliver();
        } else if (waiting_.size() < capacity) {
            waiting_.push_back(std::move(deliver));
        } else {
            ++dropped;
        }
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
    std::size_t capacity = Capacity;
    std::size_t dropped = 0;

private:
    std::vector<std::function<void()>> waiting_;
};

// What the program has read of the truck so far: the distance of the hub's steps, and
// the counts of each motor (as HeldUpTruck::motors has them) between the frames of one
// life of its module.
struct Read {
    double km = 0.0;
    std::vector<double> counts = std::vector<double>(3, 0.0);
};

// The state of a valve module. Running: it drives its ports and sends its counters.
// RunningDown: its implement was switched out of use; its ports 0, it sends its counters
// while the motors run down, as the program reads it on until they stand (no count for
// three frame periods and at least 250 ms, at most 2 s), and then it is Away: taken off
// the network (its ports 0, no frames), its counters counting on. Down: it restarts;
// its ports 0, no frames, and the counters start again from 0 at its boot-up. Starting:
// booted, not yet driving; its first frames go out.
enum class Module { Running, RunningDown, Away, Down, Starting };

// The demo truck on a bench that can hold the program up, the whole control program
// (ControlApp) on the virtual clock an hour after the machine started: the speed from
// the engine on the vehicle bus (J1939) or from the hub's pulse counter, the auger and
// the prewet pump on the 10-port valve module and, where the layout has it, the direct
// liquid's pump on a module of its own, each motor a plant model whose counter its
// module reports on can0 (every 100 ms, or the layout's period). The truck's speed may
// change, its speed source fall silent (or the hub's counter freeze or restart), its
// frames reach the bus late, and its valve modules restart, leave the network with
// their implement, or report at another pace; the program may start while the truck
// is already at work.
class HeldUpTruck {
public:
    static constexpr int PeriodMs = 100;
    static constexpr std::int64_t UptimeMs = 3600000;
    static constexpr unsigned Kph = 36;
    // The direct liquid: 100 ml a revolution at 20 pulses, 1000 RPM at most, 100 L/km,
    // the loop's gain the auger's: at 36 km/h 200 pulses a second, 75 % duty on the
    // truck's motors.
    static constexpr double DirectLitresPerCount = 0.100 / 20.0;

    struct Layout {
        int speedType = SpeedometerType_J1939;
        double pulsesPerKm = 3600.0;
        // The direct liquid spreads too, its pump on a direct module.
        bool direct = false;
        // How often the valve modules report their counters.
        int feedbackMs = PeriodMs;
        // Where given, the interval before each module's nth report (from 0), as on a real
        // bus, in place of feedbackMs.
        std::function<int(std::size_t)> feedbackIntervalMs = nullptr;
        // Where given, how long before the clock's millisecond each motor's nth frame
        // (from 0) reached the bus (below 1 ms): a real bus stamps its frames to the
        // nanosecond.
        std::function<long(std::size_t)> feedbackEarlyNs = nullptr;
        // Where given, how late each module's nth frame (from 0) reaches the program, in
        // milliseconds, as a busy bus delays it: in the order sent, stamped when it comes;
        // below 0 it is lost (the next carries its counts).
        std::function<int(std::size_t module, std::size_t frame)> feedbackLateMs = nullptr;
        // Where the motors' counters stand when the bench starts.
        std::uint16_t startCount = 0;
        // The truck's speed, whole km/h.
        unsigned kph = Kph;
        // A module that starts sends its counters again this long after its first frame,
        // as one entering operation sends what it has and then its periodic frame.
        int startFramesApartMs = 5;
        // The control program runs from the start; else from StartProgram.
        bool program = true;
        // A running module drives each duty the moment the program writes it, as a real
        // module drives each port word it is sent, whatever its report period; else it
        // takes the duty at its reports.
        bool drivesAtOnce = false;
    };

    // A motor on a port of a valve module: the port carries the program's duty while
    // the module drives it; the module sends the counter on can0.
    struct Motor {
        // The module boots: its counter starts from 0.
        void Boot(VirtualClock& clock, std::uint16_t from = 0)
        {
            plant = std::make_unique<PlantModel>(clock, port, sent, fullScale, 0.8, 300.0, from);
            ++life;
        }

        std::string feedback;
        double fullScale = 500.0 * 50.0; // counts per minute at full duty
        std::size_t index = 0;           // in Read::counts
        const Module* state = nullptr;   // of its module
        std::size_t module = 0;          // in HeldUpTruck::modules
        std::shared_ptr<CoreData::LocalDatum<double>> duty; // the program's
        std::shared_ptr<CoreData::DiscreteDatum<double>> port = std::make_shared<CoreData::DiscreteDatum<double>>();
        std::shared_ptr<CoreData::DiscreteDatum<CoreData::Timestamped<int>>> sent =
            std::make_shared<CoreData::DiscreteDatum<CoreData::Timestamped<int>>>();
        std::unique_ptr<PlantModel> plant;
        int life = 0;       // boot-ups of the module so far
        int readLife = 0;   // of the last frame read
        double last = -1.0; // the counter of the last frame read; none before the first
        double highestPort = 0.0;
        std::size_t frames = 0; // sent so far
    };

    // A valve module: its motors, its state, and the timer of its reports (and of the
    // second report of a start).
    struct ValveModule {
        std::vector<Motor*> motors;
        Module state = Module::Running;
        std::shared_ptr<CoreData::ITimer> reports;
        std::shared_ptr<CoreData::ITimer> again;
        std::size_t reported = 0; // reports so far, where their intervals vary
        // Frames on their way while the bus delays them (Layout::feedbackLateMs), in the
        // order sent: when each reaches the program, and its delivery.
        std::deque<std::pair<std::int64_t, std::function<void(const timespec&)>>> onTheWay;
        std::int64_t lastArrivalMs = 0;
        std::shared_ptr<CoreData::ITimer> arrivals;
        // While running down: when it started, when a counter last counted, and the
        // counters then.
        std::int64_t runDownFromMs = 0;
        std::int64_t lastCountMs = 0;
        std::vector<double> totals;
    };

    // How long the program reads a module on after its implement is switched out of use,
    // and after a stop signal, at most; a counter stands after no count for three frame
    // periods, and for at least this.
    static constexpr std::int64_t SwitchRunDownMs = CoreData::CounterRunDown::SwitchLimitMs;
    static constexpr std::int64_t StopRunDownMs = CoreData::CounterRunDown::StopLimitMs;
    static constexpr std::int64_t StandAtLeastMs = CoreData::CounterRunDown::StandAtLeastNs / 1000000;

    explicit HeldUpTruck(int speedType) : HeldUpTruck(Layout{speedType}) {}

    explicit HeldUpTruck(const Layout& layout) : speed(layout.kph), layout_(layout)
    {
        clock.Advance(UptimeMs);
        start_ = clock.NowMilliseconds();
        coredata::test::SetUpSpreadingTruck(factory);
        coredata::test::SetDemoTruckCalibrations(factory);
        factory.Get<int>("Config_SpdType")->Write(layout.speedType);
        factory.Get<double>("Config_AxlePulses_pulses_km")->Write(layout.pulsesPerKm);
        factory.Get<bool>("GranularOn")->Write(true);
        if (layout.direct) {
            const auto set = [this](const char* name, auto value) { factory.Get<decltype(value)>(name)->Write(value); };
            set("XMLConfig_DirectEnabled", true);
            set("Config_DirectDisplacement_0_ml_rev", 100.0);
            set("Config_DirectPulsesPerRevolution", 20);
            set("Config_DirectMaxRPM", 1000);
            set("Config_DirectClosedLoopGain", 150);
            set("DirectSet_L_km", 100.0);
        }
        coredata::test::StartSpreading(factory);
        if (layout.direct)
            factory.Get<int>("DirectControlState")->Write(ControlState_Spreading);
        reader = J1939Reader::Start(bus, {});
        moving->changed = [this](CoreData::Datum<bool>&, const bool& now) {
            if (!now)
                stood.push_back(Elapsed());
        };
        // The modules and then the hub report on the whole 100 ms, the engine 50 ms after.
        motors.push_back(MakeMotor("AugerFeedbackCounts", "AugerCurrentPercentage", 500.0 * 50.0));
        motors.push_back(MakeMotor("PrewetFeedbackCounts", "PrewetCurrentPercentage", 500.0 * 50.0));
        MakeModule({motors[0].get(), motors[1].get()});
        if (layout.direct) {
            motors.push_back(MakeMotor("AntiIceFeedbackCounts", "DirectCurrentPercentage", 1000.0 * 20.0));
            MakeModule({motors[2].get()});
        }
        world = CoreData::TimerFactory::Make(PeriodMs, true);
        clock.Advance(50);
        world->handler = [this](CoreData::ITimer&) {
            if (layout_.speedType != SpeedometerType_J1939)
                HubSample();
        };
        clock.KeepRunning(*world);
        if (layout.speedType == SpeedometerType_J1939)
            engine = std::make_unique<J1939Engine>(clock, bus, layout.kph);
        if (layout.program)
            StartProgram();
    }

    ~HeldUpTruck()
    {
        if (records)
            records->changed = nullptr;
        moving->changed = nullptr;
        engine.reset();
        world->handler = nullptr;
        for (const auto& module : modules) {
            module.reports->handler = nullptr;
            if (module.again)
                module.again->handler = nullptr;
            if (module.arrivals)
                module.arrivals->handler = nullptr;
        }
        if (hub.late)
            hub.late->handler = nullptr;
        for (const auto& motor : motors)
            motor->duty->changed = nullptr;
        app.reset();
    }

    HeldUpTruck(const HeldUpTruck&) = delete;
    HeldUpTruck& operator=(const HeldUpTruck&) = delete;

    // How often the control program ended so far.
    int ProgramEnds() const { return ends_; }

    // Milliseconds since the bench started.
    std::int64_t Elapsed() const { return clock.NowMilliseconds() - start_; }

    // The control program starts: what it reads from here on is counted.
    void StartProgram()
    {
        for (const auto& motor : motors)
            motor->last = -1.0;
        hub.read = -1.0;
        engineFrom_ = engine ? engine->sent.size() : 0;
        kmBefore_ = read.km;
        outputsOff = false;
        app = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        records = factory.Get<CoreData::DataLoggingSystemState>("DataLogging_SystemState");
        records->changed = [this](CoreData::Datum<CoreData::DataLoggingSystemState>&,
                                  const CoreData::DataLoggingSystemState& record) {
            booked = booked + record;
            written.emplace_back(Elapsed(), record);
            EngineRead();
            atLastRecord = read;
        };
    }

    // The control program ends in order: its outputs go to 0 at once and stay so until
    // it starts again; it reads on while the motors run down (until they stand, at most
    // a second), then writes its last record. A new program knows nothing of this one's
    // items: the counters read none.
    void EndProgram()
    {
        ++ends_;
        outputsOff = true;
        const std::int64_t from = clock.NowMilliseconds();
        std::vector<double> totals = Totals();
        std::int64_t lastCount = from;
        while (clock.NowMilliseconds() - from < StopRunDownMs &&
               clock.NowMilliseconds() - lastCount <
                   std::max<std::int64_t>(StandAtLeastMs, CoreData::CounterRunDown::StandFrames * layout_.feedbackMs)) {
            clock.Advance(10);
            const std::vector<double> now = Totals();
            if (now != totals)
                lastCount = clock.NowMilliseconds();
            totals = now;
        }
        app->EndOfRun();
        app.reset();
        outputsOff = true;
        for (const std::string& counter : {std::string("SpeedoFeedbackCnts"), std::string("CookedSpeedoCnts"),
                                           std::string("JumpStartSpeedoCnts"), std::string("J1939_WSpeed")})
            CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(counter, false)->Write(CoreData::Timestamped<int>{});
        for (const auto& motor : motors)
            CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(motor->feedback, false)
                ->Write(CoreData::Timestamped<int>{});
        moving->Write(false);
    }

    // The valve modules restart with their counters at `count`, as when the new
    // program's node mappings find them running and reset them.
    void RestartModulesAt(std::uint16_t count)
    {
        for (auto& module : modules)
            Boot(module, count);
    }

    // The highest duty each motor's port was driven at since the last call.
    std::vector<double> HighestPorts()
    {
        std::vector<double> highest;
        for (const auto& motor : motors) {
            highest.push_back(motor->highestPort);
            motor->highestPort = 0.0;
        }
        return highest;
    }

    // The program does not run for `ms`; with `outputsOffAfterMs`, the watchdog sets
    // every port to 0 that long into the stall, until the program runs again. Then it
    // reads can0 and the vehicle bus (or the vehicle bus first), and its timers that
    // fell due fire.
    void Stall(std::int64_t ms, std::int64_t outputsOffAfterMs = 0, bool vehicleBusFirst = false)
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
        if (engine && vehicleBusFirst)
            engine->Release();
        can0.Release();
        if (engine && !vehicleBusFirst)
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

    // From 36 km/h (or the layout's speed) to a stand in 1.2 s, standing for `standMs`,
    // held up meanwhile for `heldUpMs` if so, and off again in 1.2 s.
    void Stop(std::int64_t standMs, std::int64_t heldUpMs = 0)
    {
        const unsigned cruising = layout_.kph;
        for (int step = 5; step >= 0; --step) {
            SetSpeed(cruising * static_cast<unsigned>(step) / 6);
            clock.Advance(200);
        }
        if (heldUpMs > 0)
            Stall(heldUpMs);
        clock.Advance(standMs);
        for (unsigned step = 1; step <= 6; ++step) {
            SetSpeed(cruising * step / 6);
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

    // The hub module restarts while the truck drives on: silent for `ms`, then its
    // counter starts again from 0 at its boot-up (its node mapping counts it).
    void RestartHub(std::int64_t ms)
    {
        hub.silent = true;
        clock.Advance(ms);
        hub.silent = false;
        hub.restarted = true;
        CountStartUp("SpeedoFeedbackCnts");
    }

    // The valve module restarts: it falls silent, its ports 0, for `ms`, then boots
    // with its counters at 0 (its node mapping counts the boot-up).
    void RestartModule(std::int64_t ms, std::size_t module = 0)
    {
        modules[module].state = Module::Down;
        clock.Advance(ms);
        BootModule(module);
    }

    // The valve module boots (its node mapping counts the boot-up) with its counters at
    // `count`, and starts reporting.
    void BootModule(std::size_t module, std::uint16_t count = 0) { Boot(modules[module], count); }

    // The implement is deselected (the tow plough in use) or selected again. Its
    // modules put their ports to 0 and the functions lose their outputs; the modules are
    // read on while their motors run down, and then leave the network (RunningDown).
    // Selected again, the modules boot (their mappings reset them when they were
    // switched off) and the functions get their outputs back.
    void SelectSpreader(bool selected)
    {
        if (!selected) {
            for (auto& module : modules) {
                module.state = Module::RunningDown;
                module.runDownFromMs = module.lastCountMs = clock.NowMilliseconds();
                module.totals.clear();
            }
        } else {
            for (auto& module : modules)
                Boot(module);
        }
        for (const char* enabled : {"XMLConfig_GranularEnabled", "XMLConfig_PrewetEnabled"})
            factory.Get<bool>(enabled)->Write(selected);
        if (layout_.direct)
            factory.Get<bool>("XMLConfig_DirectEnabled")->Write(selected);
    }

    // The motor's counter jumps by `counts` without a boot-up, as no motor turns; from
    // there on it counts again.
    void JumpCounter(std::size_t motor, int counts)
    {
        motors[motor]->plant->Jump(counts);
        ++motors[motor]->life;
    }

    // The kilograms and litres of one count of each motor.
    double PerCount(std::size_t motor) const
    {
        static const double perCount[] = {DemoKgPerAugerCount, DemoLitresPerPrewetCount, DirectLitresPerCount};
        return perCount[motor];
    }

    // The duty the rate of each motor's function asks at `kph`: the counts a minute its
    // motor must turn (200 kg, 6 L of prewet at 30 L/t and 100 L of direct liquid a
    // kilometre) over those at full duty. The motors turn 0.8 of what a duty gives: the
    // loop settles above this duty, and a restart from the target starts at it.
    double AskedDuty(std::size_t motor, double kph) const
    {
        static const double perKm[] = {200.0, 6.0, 100.0};
        return perKm[motor] * kph / 60.0 / PerCount(motor) / motors[motor]->fullScale * 100.0;
    }

    // What the truck drove by its own speed signal, and what it drove while the signal
    // was away (a silence, a frozen or restarting counter).
    double DrivenKm() const { return engine ? EngineKm(engine->sent.size()).first : hub.drivenKm; }
    double UnseenKm() const { return engine ? EngineKm(engine->sent.size()).second : hub.unseenKm; }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> bus = std::make_shared<kit::Interfaces::CAN::DummyICANBus>();
    J1939Reader reader;
    std::unique_ptr<ControlApp> app;
    Can0 can0;
    bool outputsOff = false;
    std::vector<std::unique_ptr<Motor>> motors;
    std::deque<ValveModule> modules;
    std::shared_ptr<CoreData::ITimer> world;
    std::unique_ptr<J1939Engine> engine;
    unsigned speed; // the truck's
    // The hub's pulse counter, on can0.
    struct Hub {
        std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> item =
            CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("SpeedoFeedbackCnts", false);
        double pulses = 0.0; // the wheel's
        double sent = -1.0;  // the count of the last frame sent
        double read = -1.0;  // of the last frame read
        double offset = 0.0;      // what the counter stands behind the wheel since its restarts
        double wheelAtSent = 0.0; // the wheel's pulses at the last frame whose count was true
        bool silent = false;
        bool frozen = false;
        bool restarted = false; // the counter starts again from 0 at the next sample
        bool gap = false;       // silent, frozen or restarted since the last step
        // How late the nth frame (from 0) reaches the bus; none when empty.
        std::function<int(std::size_t)> lateMs;
        std::size_t frames = 0;
        // How long before the clock's millisecond the nth frame (from 0) reached the bus
        // (below 1 ms); none when empty.
        std::function<long(std::size_t)> reachedEarlyNs;
        std::size_t stamped = 0;
        std::int64_t sampledMs = -1; // when it last took its count, in the clock's ms
        std::shared_ptr<CoreData::ITimer> late; // sends a late frame
        double drivenKm = 0.0; // by the steps the program sees
        double unseenKm = 0.0; // by the first step after a silence, a freeze or a restart
    } hub;
    std::shared_ptr<CoreData::Datum<CoreData::DataLoggingSystemState>> records;
    std::vector<std::pair<std::int64_t, CoreData::DataLoggingSystemState>> written;
    std::shared_ptr<CoreData::LocalDatum<bool>> moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::vector<std::int64_t> stood;
    CoreData::DataLoggingSystemState booked;
    Read read;
    Read atLastRecord;

private:
    using Sample = CoreData::Timestamped<int>;

    static void CountStartUp(const std::string& counter)
    {
        auto startUps = CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(counter), false);
        startUps->Write(startUps->Read() + 1);
    }

    void Boot(ValveModule& module, std::uint16_t count = 0)
    {
        for (Motor* motor : module.motors) {
            motor->Boot(clock, count);
            CountStartUp(motor->feedback);
        }
        module.state = Module::Starting;
    }

    std::unique_ptr<Motor> MakeMotor(const std::string& feedback, const std::string& duty, double fullScale)
    {
        auto motor = std::make_unique<Motor>();
        motor->feedback = feedback;
        motor->fullScale = fullScale;
        motor->index = motors.size();
        motor->duty = CoreData::LocalFactory::GetDatum<double>(duty, false);
        motor->Boot(clock, layout_.startCount);
        auto counter = CoreData::LocalFactory::GetDatum<Sample>(feedback, false);
        Motor* m = motor.get();
        if (layout_.drivesAtOnce) {
            m->duty->changed = [this, m](CoreData::Datum<double>&, const double& duty) {
                if (*m->state != Module::Running || outputsOff)
                    return;
                m->plant->Run();
                m->port->Write(duty);
                m->highestPort = std::max(m->highestPort, duty);
            };
        }
        // What the module counted, frame by frame, within one life of the module.
        m->sent->changed = [this, counter, m](CoreData::Datum<Sample>&, const Sample& counted) {
            if (*m->state != Module::Running && *m->state != Module::Starting && *m->state != Module::RunningDown)
                return;
            Sample frame = counted;
            if (layout_.feedbackEarlyNs) {
                frame.stamp =
                    NanosecondsToTimespec(TimespecToNanoseconds(frame.stamp) - layout_.feedbackEarlyNs(m->frames));
            }
            const std::size_t sentFrames = m->frames++;
            const double total = std::floor(m->plant->Total());
            auto deliver = [this, counter, m, total, life = m->life](Sample frame) {
                // A frame while no program runs is read by none.
                if (!app) {
                    m->last = -1.0;
                    return;
                }
                if (life != m->readLife)
                    m->last = -1.0;
                m->readLife = life;
                if (m->last >= 0.0)
                    read.counts[m->index] += total - m->last;
                m->last = total;
                counter->Write(frame);
            };
            if (!layout_.feedbackLateMs) {
                can0.Send([deliver, frame] { deliver(frame); });
                return;
            }
            const int late = layout_.feedbackLateMs(m->module, sentFrames);
            if (late >= 0)
                Delay(modules[m->module], late, [this, deliver, value = frame.value](const timespec& reached) {
                    can0.Send([deliver, frame = Sample{value, reached}] { deliver(frame); });
                });
        };
        return motor;
    }

    void MakeModule(std::vector<Motor*> on)
    {
        ValveModule module;
        module.motors = std::move(on);
        const std::size_t index = modules.size();
        if (layout_.feedbackIntervalMs) {
            module.reports = CoreData::TimerFactory::Make(layout_.feedbackIntervalMs(0), false);
            module.reports->handler = [this, index](CoreData::ITimer& timer) {
                ValveModule& reporting = modules[index];
                timer.SetInterval(layout_.feedbackIntervalMs(++reporting.reported));
                timer.SetEnabled(true);
                Report(reporting);
            };
        } else {
            module.reports = CoreData::TimerFactory::Make(layout_.feedbackMs, true);
            module.reports->handler = [this, index](CoreData::ITimer&) { Report(modules[index]); };
        }
        clock.KeepRunning(*module.reports);
        if (layout_.feedbackLateMs) {
            module.arrivals = CoreData::TimerFactory::Make(1, false);
            module.arrivals->SetEnabled(false);
            module.arrivals->handler = [this, index](CoreData::ITimer&) { Arrive(modules[index]); };
            clock.KeepRunning(*module.arrivals);
        }
        modules.push_back(std::move(module));
        for (Motor* motor : modules.back().motors) {
            motor->state = &modules.back().state;
            motor->module = index;
        }
    }

    // A frame the bus delays by `lateMs`, behind the module's frames before it.
    void Delay(ValveModule& module, int lateMs, std::function<void(const timespec&)> deliver)
    {
        const std::int64_t now = clock.NowMilliseconds();
        const std::int64_t at = std::max(now + lateMs, module.lastArrivalMs);
        module.lastArrivalMs = at;
        module.onTheWay.emplace_back(at, std::move(deliver));
        if (at == now && module.onTheWay.size() == 1) {
            Arrive(module);
            return;
        }
        if (!module.arrivals->IsEnabled()) {
            module.arrivals->SetInterval(static_cast<int>(module.onTheWay.front().first - now));
            module.arrivals->SetEnabled(true);
        }
    }

    // The frames whose time came reach the program, stamped now.
    void Arrive(ValveModule& module)
    {
        const std::int64_t now = clock.NowMilliseconds();
        while (!module.onTheWay.empty() && module.onTheWay.front().first <= now) {
            auto deliver = std::move(module.onTheWay.front().second);
            module.onTheWay.pop_front();
            deliver(clock.Now());
        }
        if (!module.onTheWay.empty()) {
            module.arrivals->SetInterval(static_cast<int>(module.onTheWay.front().first - now));
            module.arrivals->SetEnabled(true);
        }
    }

    // The module's motors turn on at the duties it drives; it sends their counters.
    void Report(ValveModule& module)
    {
        const bool driving = module.state == Module::Running && !outputsOff;
        for (Motor* motor : module.motors) {
            motor->port->Write(driving ? motor->duty->Read() : 0.0);
            motor->highestPort = std::max(motor->highestPort, motor->port->Read());
            motor->plant->Sample();
        }
        if (module.state == Module::RunningDown)
            RunDown(module);
        if (module.state != Module::Starting)
            return;
        module.state = Module::Running;
        // Started, it drives the duty it is sent from here on.
        if (layout_.drivesAtOnce && !outputsOff)
            for (Motor* motor : module.motors)
                motor->port->Write(motor->duty->Read());
        if (layout_.startFramesApartMs <= 0)
            return;
        module.again = CoreData::TimerFactory::Make(layout_.startFramesApartMs, false);
        clock.KeepRunning(*module.again);
        module.again->handler = [&module](CoreData::ITimer&) {
            for (Motor* motor : module.motors)
                motor->plant->Sample();
        };
    }

    // A module read on while its motors run down leaves the network once they stand, or
    // at the limit: its node mapping, switched off, refreshes each receive PDO from its
    // source (every counter item reads 0, without a stamp).
    void RunDown(ValveModule& module)
    {
        std::vector<double> totals;
        for (Motor* motor : module.motors)
            totals.push_back(std::floor(motor->plant->Total()));
        const std::int64_t now = clock.NowMilliseconds();
        if (totals != module.totals)
            module.lastCountMs = now;
        module.totals = totals;
        const std::int64_t feedbackMs = layout_.feedbackMs;
        if (now - module.lastCountMs < std::max(StandAtLeastMs, CoreData::CounterRunDown::StandFrames * feedbackMs) &&
            now - module.runDownFromMs < SwitchRunDownMs)
            return;
        module.state = Module::Away;
        for (Motor* motor : module.motors)
            CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(motor->feedback, false)
                ->Write(CoreData::Timestamped<int>{});
    }

    std::vector<double> Totals() const
    {
        std::vector<double> totals;
        for (const auto& motor : motors)
            totals.push_back(std::floor(motor->plant->Total()));
        return totals;
    }

    // The hub's counter at the truck's speed, sampled every 100 ms; a frame may reach
    // the bus late (Hub::lateMs), its counts those of its sample. While frozen the hub
    // sends the count it froze at, while silent nothing; the first step after a silence
    // is the distance driven meanwhile, which the program counts; the first step after
    // a freeze or a restart of its counter is the whole stretch, which it counts as
    // standing.
    void HubSample()
    {
        hub.sampledMs = clock.NowMilliseconds();
        hub.pulses += speed * layout_.pulsesPerKm * PeriodMs / 3600000.0;
        hub.gap = hub.gap || hub.frozen || hub.restarted;
        if (hub.silent)
            return;
        if (hub.restarted) {
            hub.offset = std::floor(hub.pulses);
            hub.restarted = false;
        }
        const double wheel = std::floor(hub.pulses);
        const double whole = hub.frozen ? hub.sent : wheel - hub.offset;
        const bool unseen = hub.gap && !hub.frozen && whole != hub.sent;
        if (unseen)
            hub.gap = false;
        if (hub.sent >= 0.0 && !hub.frozen)
            (unseen ? hub.unseenKm : hub.drivenKm) += (wheel - hub.wheelAtSent) / layout_.pulsesPerKm;
        if (!hub.frozen)
            hub.wheelAtSent = wheel;
        hub.sent = whole;
        const auto send = [this, whole, unseen] {
            timespec reached = clock.Now();
            if (hub.reachedEarlyNs)
                reached = NanosecondsToTimespec(TimespecToNanoseconds(reached) - hub.reachedEarlyNs(hub.stamped));
            ++hub.stamped;
            const Sample frame{static_cast<int>(static_cast<std::uint16_t>(static_cast<std::int64_t>(whole))), reached};
            can0.Send([this, frame, whole, unseen] {
                if (!app) {
                    hub.read = -1.0;
                    return;
                }
                if (hub.read >= 0.0 && !unseen)
                    read.km += (whole - hub.read) / layout_.pulsesPerKm;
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
    // before it when the next one comes, from the first frame after the program started
    // to the one before the last read; an interval of more than a second is a silence,
    // counted as standing.
    void EngineRead()
    {
        if (!engine)
            return;
        const std::size_t n = engine->sent.size() - bus->m_FramesToReceive.size();
        read.km = kmBefore_ + (n >= engineFrom_ + 2 ? EngineKm(n - 1, engineFrom_).first : 0.0);
    }

    // The distance the engine's frames from `from` to `frames` give (each wheel speed
    // over the interval before it), and what it drove unseen in its silences.
    std::pair<double, double> EngineKm(std::size_t frames, std::size_t from = 0) const
    {
        double km = 0.0, unseen = 0.0;
        for (std::size_t i = from + 1; i < frames; ++i) {
            const double hours = (Seconds(engine->sent[i]) - Seconds(engine->sent[i - 1])) / 3600.0;
            (hours > 1.0 / 3600.0 ? unseen : km) += engine->sentKph[i] * hours;
        }
        return {km, unseen};
    }

    static double Seconds(const timespec& t)
    {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }

    Layout layout_;
    std::int64_t start_ = 0;
    std::size_t engineFrom_ = 0;
    double kmBefore_ = 0.0;
    int ends_ = 0;
};

} // namespace coredata::test
