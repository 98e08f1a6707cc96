#pragma once

#include "Control/supervision/UnbookedAmounts.h"
#include "CoreData/TimeFunctions.h"

#include <functional>
#include <memory>

// The whole spreading control of the control program: constructing it builds the
// speedometer controller, the material-flow controllers, the supervisors and the
// data reporting in a fixed order, each with timers and a clock of its own, and
// registers the data loggers; destroying it tears them down in the reverse order.
// From then on every object works by itself in the main loop.
//
// Every item the objects get must exist in the data store; a missing one ends the
// construction with the getting object's exception, after the objects already
// built are destroyed again. Timers come from CoreData::TimerFactory.
//
//   ControlApp control;   // lives while the main loop runs
class ControlApp {
public:
    class Impl;
    // Makes the clock of one object; each call must give a clock of its own.
    using ClockMaker = std::function<std::shared_ptr<ITimeProvider>()>;

    // Every object gets a new monotonic clock.
    ControlApp();
    // Every object gets a clock from `makeClock` (tests hand out a virtual clock).
    explicit ControlApp(const ClockMaker& makeClock);
    virtual ~ControlApp();
    ControlApp(const ControlApp&) = delete;
    ControlApp& operator=(const ControlApp&) = delete;

    // The run is ending in order (a stop signal, the power-down): a running blast ends
    // as "BlastCancel" ends it, so that the operator's control states, percentages and
    // rates are written back before the outputs go off and the store is flushed, and
    // none starts after; then the data reporter writes a last record of what was
    // spread since the previous one (the last partial second). Call it before the
    // outputs-off frames; it may run more than once (each call writes a record of
    // what came since the one before).
    void EndOfRun();

    // What the truck spread that no record in the data store holds yet, as the last
    // look or record left it (the data reporter's); readable from any thread, also
    // once the application has gone.
    std::shared_ptr<const UnbookedAmounts> Unbooked() const;
    // Looks at what the loggers hold now: a program calls it as it begins to wait for
    // the data store, so that what a wait that does not end keeps from the records is
    // known.
    void LookAtUnbooked();

private:
    std::shared_ptr<Impl> m_Impl;
};
