/*
 * Assembles the control application's objects inside Impl. Makers in the anonymous namespace build
 * each controller with its own timers from CoreData::TimerFactory and, where it takes one, a clock
 * from the ClockMaker. The Impl constructor builds the members, gathers the listed controllers'
 * outputs into one output set, and registers loggers with the data reporter, separately for the
 * truck and the tow plow. ControlApp itself only forwards end-of-run and unbooked-amount calls to
 * the Impl through a shared pointer.
 */
#include "Control/ControlApp.h"

#include "Control/ControlAppImpl.h"
#include "CoreData/TimerFactory.h"

#include <boost/core/null_deleter.hpp>

#include <initializer_list>
#include <utility>

namespace {

using TimerPtr = std::shared_ptr<CoreData::ITimer>;
using Clock = std::shared_ptr<ITimeProvider>;
using ClockMaker = ControlApp::ClockMaker;

// The second TimerFactory argument true gives a timer that fires every interval until it is
// disabled.
TimerPtr Repeating(int milliseconds)
{
    return CoreData::TimerFactory::Make(milliseconds, true);
}

// With false, the timer fires once per enabling; several error timers here are made with an
// interval of 0.
TimerPtr OneShot(int milliseconds)
{
    return CoreData::TimerFactory::Make(milliseconds, false);
}

// Each maker makes its object's timers in argument order, then its clock, then the
// object; the statements fix that order, which a single call's arguments would not.

SpeedoController MakeSpeedo(const ClockMaker& makeClock)
{
    // The timers named publish, sample and distance run at 1000, 100 and 500 ms and are passed in
    // that order.
    TimerPtr publish = Repeating(1000);
    TimerPtr sample = Repeating(100);
    TimerPtr distance = Repeating(500);
    Clock clock = makeClock();
    return SpeedoController(std::move(publish), std::move(sample), std::move(distance), std::move(clock));
}

BlastSupervisor MakeBlast(const ClockMaker& makeClock)
{
    // The blast supervisor gets a single one-shot timer with interval 0, plus its own clock.
    TimerPtr timer = OneShot(0);
    Clock clock = makeClock();
    return BlastSupervisor(std::move(timer), std::move(clock));
}

// The first four timers of the auger and the liquid controllers: their control
// step (500 ms), their once-a-second work and the two error timers.
struct FlowTimers {
    TimerPtr step;
    TimerPtr second;
    TimerPtr error1;
    TimerPtr error2;
};

// Each call makes four new timers, so the auger controllers and each liquid controller never share
// a timer.
FlowTimers MakeFlowTimers()
{
    FlowTimers timers;
    timers.step = Repeating(500);
    timers.second = Repeating(1000);
    timers.error1 = OneShot(0);
    timers.error2 = OneShot(0);
    return timers;
}

// The index is 0 or 1 as the Impl constructor passes it: auger gets 0 and towPlowAuger gets 1.
AugerController MakeAuger(int index, const ClockMaker& makeClock)
{
    FlowTimers timers = MakeFlowTimers();
    // lowMaterialSet and lowMaterialClear are one-shots of 5000 and 60000 ms; direction repeats
    // every 1000 ms.
    TimerPtr lowMaterialSet = OneShot(5000);
    TimerPtr lowMaterialClear = OneShot(60000);
    TimerPtr direction = Repeating(1000);
    Clock clock = makeClock();
    return AugerController(index, std::move(timers.step), std::move(timers.second), std::move(timers.error1),
                           std::move(timers.error2), std::move(lowMaterialSet), std::move(lowMaterialClear),
                           std::move(direction), std::move(clock));
}

// The spinner takes no clock, so makeClock is not called for either spinner.
SpinnerController MakeSpinner(int index)
{
    TimerPtr display = Repeating(1000);
    TimerPtr runOn = OneShot(5000);
    TimerPtr error1 = OneShot(0);
    TimerPtr error2 = OneShot(0);
    return SpinnerController(index, std::move(display), std::move(runOn), std::move(error1), std::move(error2));
}

// The prewet, direct, dust-control and herbicide controllers take the same arguments.
template <typename LiquidController>
LiquidController MakeLiquidController(int index, const ClockMaker& makeClock)
{
    FlowTimers timers = MakeFlowTimers();
    Clock clock = makeClock();
    return LiquidController(index, std::move(timers.step), std::move(timers.second), std::move(timers.error1),
                            std::move(timers.error2), std::move(clock));
}

// The reporter gets a repeating 1000 ms timer and a clock of its own.
DataReporter MakeReporter(const ClockMaker& makeClock)
{
    TimerPtr timer = Repeating(1000);
    Clock clock = makeClock();
    return DataReporter(std::move(timer), std::move(clock));
}

SystemStateLogger MakeSystemState(const ClockMaker& makeClock)
{
    // The system state logger gets only a clock, no timer.
    return SystemStateLogger(makeClock());
}

// The cross auger takes neither an index nor a clock; its pause timer is a 1000 ms one-shot.
CrossAugerController MakeCrossAuger()
{
    TimerPtr error1 = OneShot(0);
    TimerPtr error2 = OneShot(0);
    TimerPtr display = Repeating(1000);
    TimerPtr pause = OneShot(1000);
    return CrossAugerController(std::move(error1), std::move(error2), std::move(display), std::move(pause));
}

AuxiliaryPower MakeAuxiliaryPower()
{
    // Auxiliary power gets one repeating 1000 ms timer and no clock.
    return AuxiliaryPower(Repeating(1000));
}

// The reporter holds its loggers without owning them: they belong to the Impl.
std::shared_ptr<IDataLogger> Unowned(IDataLogger& logger)
{
    // boost::null_deleter keeps the shared_ptr from deleting the logger, so each logger's lifetime
    // stays with its Impl member.
    return std::shared_ptr<IDataLogger>(&logger, boost::null_deleter());
}

} // namespace

// C++ builds members in their declaration order in Impl, not in the order of this list. shutdown
// is given the controllers and outputs, so those must be declared before shutdown for it to
// receive built objects.
ControlApp::Impl::Impl(const ClockMaker& makeClock)
    : outputs(),
      speedo(MakeSpeedo(makeClock)),
      material(),
      blast(MakeBlast(makeClock)),
      auger(MakeAuger(0, makeClock)),
      towPlowAuger(MakeAuger(1, makeClock)),
      spinner(MakeSpinner(0)),
      towPlowSpinner(MakeSpinner(1)),
      prewet(MakeLiquidController<PrewetController>(0, makeClock)),
      towPlowPrewet(MakeLiquidController<PrewetController>(1, makeClock)),
      direct(MakeLiquidController<DirectController>(0, makeClock)),
      towPlowDirect(MakeLiquidController<DirectController>(1, makeClock)),
      dustControl(MakeLiquidController<DustControlController>(0, makeClock)),
      herbicide(MakeLiquidController<HerbicideController>(0, makeClock)),
      shutdown(auger, towPlowAuger, prewet, towPlowPrewet, spinner, towPlowSpinner, speedo, direct, towPlowDirect,
               dustControl, herbicide, outputs),
      reporter(MakeReporter(makeClock)),
      systemState(MakeSystemState(makeClock)),
      crossAuger(MakeCrossAuger()),
      auxiliaryPower(MakeAuxiliaryPower()),
      liquid(),
      gate(),
      skipSanding()
{
    using Controllers = std::initializer_list<const Controller*>;
    // Each listed controller adds its outputs to the one output set. speedo, blast, reporter,
    // systemState and auxiliaryPower are not listed, so they add none here.
    for (const Controller* controller : Controllers{&auger, &towPlowAuger, &spinner, &towPlowSpinner, &prewet,
                                                    &towPlowPrewet, &direct, &towPlowDirect, &dustControl, &herbicide,
                                                    &crossAuger})
        outputs.Add(controller->Outputs());

    using Loggers = std::initializer_list<IDataLogger*>;
    // The truck's loggers and systemState go through AddLogger. The spinners, speedo and cross
    // auger are not registered as loggers.
    for (IDataLogger* logger : Loggers{&auger, &blast, &prewet, &direct, &dustControl, &herbicide, &systemState})
        reporter.AddLogger(Unowned(*logger));
    // The tow plow's auger, prewet and direct controllers are registered separately through
    // AddTowPlowLogger.
    for (IDataLogger* logger : Loggers{&towPlowAuger, &towPlowPrewet, &towPlowDirect})
        reporter.AddTowPlowLogger(Unowned(*logger));
}

ControlApp::Impl::~Impl() = default;

// The lambda makes a new RealTimeProvider on every call, so each object gets a clock of its own.
ControlApp::ControlApp() : ControlApp([] { return std::make_shared<RealTimeProvider>(); }) {}

ControlApp::ControlApp(const ClockMaker& makeClock) : m_Impl(std::make_shared<Impl>(makeClock)) {}

ControlApp::~ControlApp() = default;

void ControlApp::EndOfRun()
{
    m_Impl->blast.EndOfRun();
    // What was spread since the last record, the blast's end included, goes into one
    // more record; nothing is left over for a record that would never come.
    m_Impl->reporter.Report(NO_CLEAR);
}

std::shared_ptr<const UnbookedAmounts> ControlApp::Unbooked() const
{
    // Both unbooked-amount calls are answered by the data reporter; this class adds nothing of its
    // own.
    return m_Impl->reporter.Unbooked();
}

void ControlApp::LookAtUnbooked()
{
    m_Impl->reporter.LookAtUnbooked();
}
