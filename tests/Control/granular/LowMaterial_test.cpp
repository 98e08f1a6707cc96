/*
 * Checks the low-material state machine against a table of its five states under seven events, and
 * against timed runs on the virtual clock. The fixture builds the machine over a test sensor, the
 * auger's warning item and two one-shot timers, and records each change the warning item reports.
 * For every row, the table test rebuilds the machine over a recording warning. It then drives the
 * machine into the row's start state with Reach, applies one event with Apply, and checks the new
 * state, the warning writes and both timers. Other tests cover the action item, the destructor's
 * unhooking and a missing item at construction.
 */
#include "Control/granular/LowMaterialStateMachine.h"
#include "CoreData/TimerFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The low-material watch on the virtual clock, with the auger's timers: set 5000 ms,
// clear 60000 ms, both one-shot.
namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;

// A sensor whose value the test can change without telling the machine, so that
// Start can be given either reading in any state.
class Sensor final : public CoreData::Datum<bool> {
public:
    bool Read() override { return value; }
    void Write(const bool& newValue) override
    {
        // The value is stored before the change handler runs, so a handler that calls Read already
        // sees the new reading.
        value = newValue;
        if (changed)
            changed(*this, newValue);
    }
    // The test assigns this directly to change the reading without firing the change handler.
    bool value = false;
};

// A warning item that records every write, equal or not.
class RecordingWarning final : public CoreData::Datum<bool> {
public:
    bool Read() override { return value; }
    void Write(const bool& newValue) override
    {
        value = newValue;
        // Every write is kept in order, repeats included, so a row can expect a false written over
        // a false.
        writes.push_back(newValue);
    }
    bool value = false;
    std::vector<bool> writes;
};

// SCOPED_TRACE prints an event as its position in this list, from EnableLow as 0 to SensorClear as
// 6.
enum class Event { EnableLow, EnableClear, Disable, SetExpired, ClearExpired, SensorLow, SensorClear };

class LowMaterial : public ::testing::Test {
protected:
    LowMaterial()
    {
        // The action starts at 1 so the machine runs. The tests below show that 0 keeps it from
        // starting and that 2 lets an on warning suppress totals.
        factory.Declare<int>("LowMaterialAction", 1);
        factory.Declare<bool>("LowMaterialWarning", false);
        warningWatch = factory.Get<bool>("LowMaterialWarning");
        // These change notices are what the timed tests compare against.
        warningWatch->changed = [this](CoreData::Datum<bool>&, const bool& on) { warnings.push_back(on); };
        // Both timers start off, so nothing expires before a test starts the machine.
        setTimer->SetEnabled(false);
        clearTimer->SetEnabled(false);
        machine = std::make_unique<LowMaterialStateMachine>(
            sensor, CoreData::WriteCachedDatum<bool>::Get("LowMaterialWarning"), setTimer, clearTimer);
    }

    // Brings a fresh machine into the named state by its own events.
    void Reach(const std::string& state)
    {
        // A fresh machine is already in this state.
        if (state == "LowMatCleared")
            return;
        // The sensor reads low for every other state. It is assigned directly, so Start is the
        // first thing to see it.
        sensor->value = state != "LowMatCanOccur";
        machine->Start();
        // Advancing by the full 5000 ms set delay lets the set timer expire on the clock, taking
        // the machine from LowMatWaitToSet to LowMatActive.
        if (state == "LowMatActive" || state == "LowMatWaitToClear")
            clock.Advance(5000);
        if (state == "LowMatWaitToClear")
            sensor->Write(false);
        // A fatal assertion in a helper ends only this helper, not the calling test.
        ASSERT_STREQ(machine->StateName(), state.c_str());
    }

    // A one-shot timer's expiry: off, then the handler.
    static void Expire(CoreData::ITimer& timer)
    {
        // The timer is switched off before its handler runs, as a one-shot timer would be. The
        // row's timer columns then show only what the handler itself turns on.
        timer.SetEnabled(false);
        timer.handler(timer);
    }

    void Apply(Event event)
    {
        switch (event) {
        case Event::EnableLow:
        case Event::EnableClear:
            // Enable events give Start the reading without a change notice; EnableLow means the
            // sensor was already low when the watch started.
            sensor->value = event == Event::EnableLow;
            machine->Start();
            break;
        case Event::Disable:
            machine->Stop();
            break;
        case Event::SetExpired:
            Expire(*setTimer);
            break;
        case Event::ClearExpired:
            Expire(*clearTimer);
            break;
        case Event::SensorLow:
        case Event::SensorClear:
            // Sensor events go through Write, so the machine's change handler runs.
            sensor->Write(event == Event::SensorLow);
            break;
        }
    }

    // The action is written through the factory item, which is where the machine reads it.
    void SetAction(int action) { factory.Get<int>("LowMaterialAction")->Write(action); }

    LocalTestFactory factory;
    VirtualClock clock;
    std::shared_ptr<Sensor> sensor = std::make_shared<Sensor>();
    std::shared_ptr<CoreData::ITimer> setTimer = CoreData::TimerFactory::Make(5000, false);
    std::shared_ptr<CoreData::ITimer> clearTimer = CoreData::TimerFactory::Make(60000, false);
    std::shared_ptr<CoreData::Datum<bool>> warningWatch;
    std::vector<bool> warnings;
    // The machine is built last, after the items it needs are declared. The table test rebuilds it
    // for each row.
    std::unique_ptr<LowMaterialStateMachine> machine;
};

struct Transition {
    const char* from;
    Event event;
    const char* to;
    std::vector<bool> warnings; // written by the event
    // These two fields are the expected IsEnabled of each timer after the event.
    bool setTimerOn;
    bool clearTimerOn;
};

// Every state under every event, with the warning writes each makes (the auger's
// warning item drops a repeated value; these are the machine's own writes). The
// rows that do nothing keep the state and its timers.
const std::vector<Transition> Transitions = {
    {"LowMatCleared", Event::EnableLow, "LowMatWaitToSet", {}, true, false},
    {"LowMatCleared", Event::EnableClear, "LowMatCanOccur", {}, false, false},
    {"LowMatCleared", Event::Disable, "LowMatCleared", {}, false, false},
    {"LowMatCleared", Event::SetExpired, "LowMatCleared", {}, false, false},
    {"LowMatCleared", Event::ClearExpired, "LowMatCleared", {}, false, false},
    {"LowMatCleared", Event::SensorLow, "LowMatCleared", {}, false, false},
    {"LowMatCleared", Event::SensorClear, "LowMatCleared", {}, false, false},

    {"LowMatCanOccur", Event::EnableLow, "LowMatCanOccur", {}, false, false},
    {"LowMatCanOccur", Event::EnableClear, "LowMatCanOccur", {}, false, false},
    {"LowMatCanOccur", Event::Disable, "LowMatCleared", {false}, false, false},
    {"LowMatCanOccur", Event::SetExpired, "LowMatCanOccur", {}, false, false},
    {"LowMatCanOccur", Event::ClearExpired, "LowMatCanOccur", {}, false, false},
    {"LowMatCanOccur", Event::SensorLow, "LowMatWaitToSet", {}, true, false},
    {"LowMatCanOccur", Event::SensorClear, "LowMatCanOccur", {}, false, false},

    {"LowMatWaitToSet", Event::EnableLow, "LowMatWaitToSet", {}, true, false},
    {"LowMatWaitToSet", Event::EnableClear, "LowMatWaitToSet", {}, true, false},
    {"LowMatWaitToSet", Event::Disable, "LowMatCleared", {false}, false, false},
    {"LowMatWaitToSet", Event::SetExpired, "LowMatActive", {true}, false, false},
    {"LowMatWaitToSet", Event::ClearExpired, "LowMatWaitToSet", {}, true, false},
    {"LowMatWaitToSet", Event::SensorLow, "LowMatWaitToSet", {}, true, false},
    {"LowMatWaitToSet", Event::SensorClear, "LowMatCanOccur", {}, false, false},

    {"LowMatActive", Event::EnableLow, "LowMatActive", {}, false, false},
    {"LowMatActive", Event::EnableClear, "LowMatActive", {}, false, false},
    {"LowMatActive", Event::Disable, "LowMatCleared", {false}, false, false},
    {"LowMatActive", Event::SetExpired, "LowMatActive", {}, false, false},
    {"LowMatActive", Event::ClearExpired, "LowMatActive", {}, false, false},
    {"LowMatActive", Event::SensorLow, "LowMatActive", {}, false, false},
    {"LowMatActive", Event::SensorClear, "LowMatWaitToClear", {}, false, true},

    {"LowMatWaitToClear", Event::EnableLow, "LowMatWaitToClear", {}, false, true},
    {"LowMatWaitToClear", Event::EnableClear, "LowMatWaitToClear", {}, false, true},
    {"LowMatWaitToClear", Event::Disable, "LowMatCleared", {false}, false, false},
    {"LowMatWaitToClear", Event::SetExpired, "LowMatWaitToClear", {}, false, true},
    {"LowMatWaitToClear", Event::ClearExpired, "LowMatCanOccur", {false}, false, false},
    {"LowMatWaitToClear", Event::SensorLow, "LowMatActive", {}, false, false},
    {"LowMatWaitToClear", Event::SensorClear, "LowMatWaitToClear", {}, false, true},
};

TEST_F(LowMaterial, EveryStateUnderEveryEvent)
{
    for (const Transition& row : Transitions) {
        SCOPED_TRACE(std::string(row.from) + " event " + std::to_string(static_cast<int>(row.event)));
        // The old machine is destroyed first so it takes its handlers off the shared sensor and
        // timers. The timers are then turned off and the sensor cleared, so each row starts from
        // the same point.
        machine.reset();
        setTimer->SetEnabled(false);
        clearTimer->SetEnabled(false);
        sensor->value = false;
        // A recording warning keeps repeated writes, so the Disable row from LowMatCanOccur still
        // shows its {false}.
        auto warning = std::make_shared<RecordingWarning>();
        machine = std::make_unique<LowMaterialStateMachine>(sensor, warning, setTimer, clearTimer);
        Reach(row.from);
        // Writes made while reaching the start state are dropped, such as the true written on
        // entering LowMatActive.
        warning->writes.clear();
        Apply(row.event);
        EXPECT_STREQ(machine->StateName(), row.to);
        EXPECT_EQ(warning->writes, row.warnings);
        EXPECT_EQ(setTimer->IsEnabled(), row.setTimerOn);
        EXPECT_EQ(clearTimer->IsEnabled(), row.clearTimerOn);
    }
}

TEST_F(LowMaterial, TheWarningWaitsForTheSetDelayAndOutlastsShortClearPeriods)
{
    sensor->value = true;
    machine->Start();
    // 4999 ms is one short of the set delay, so no warning yet; the next 1 ms raises it.
    clock.Advance(4999);
    EXPECT_TRUE(warnings.empty());
    clock.Advance(1);
    EXPECT_EQ(warnings, std::vector<bool>{true});

    // Clear for 59999 ms, low again: the warning stays, and nothing is written.
    sensor->Write(false);
    // This is one short of the 60000 ms clear delay. The low reading returns the machine to
    // LowMatActive with the clear timer off, so the following 60000 ms write nothing.
    clock.Advance(59999);
    sensor->Write(true);
    EXPECT_STREQ(machine->StateName(), "LowMatActive");
    clock.Advance(60000);
    EXPECT_EQ(warnings, std::vector<bool>{true});

    // Clear for the whole delay: off.
    sensor->Write(false);
    // The full clear delay expires the clear timer, which writes false and moves the machine to
    // LowMatCanOccur.
    clock.Advance(60000);
    EXPECT_EQ(warnings, (std::vector<bool>{true, false}));
    EXPECT_STREQ(machine->StateName(), "LowMatCanOccur");
}

TEST_F(LowMaterial, ASensorThatClearsWithinTheSetDelayRaisesNoWarning)
{
    sensor->value = true;
    machine->Start();
    // The sensor clears 3000 ms in, before the set delay. The later 10000 ms pass the original
    // 5000 ms mark without a warning.
    clock.Advance(3000);
    sensor->Write(false);
    clock.Advance(10000);
    EXPECT_TRUE(warnings.empty());
    EXPECT_STREQ(machine->StateName(), "LowMatCanOccur");
}

TEST_F(LowMaterial, ActionOffKeepsTheWatchFromStarting)
{
    // With the action at 0, Start leaves the machine in LowMatCleared even though the sensor reads
    // low.
    SetAction(0);
    sensor->value = true;
    machine->Start();
    clock.Advance(10000);
    EXPECT_STREQ(machine->StateName(), "LowMatCleared");
    EXPECT_TRUE(warnings.empty());

    // Turned off while running: it runs on until the next Stop.
    SetAction(1);
    machine->Start();
    // Changing the action after Start does not stop the running set timer, so the warning still
    // comes at 5000 ms.
    SetAction(0);
    clock.Advance(5000);
    EXPECT_EQ(warnings, std::vector<bool>{true});
    // Stop writes the warning off. The next Start, with the action still 0, stays in
    // LowMatCleared.
    machine->Stop();
    machine->Start();
    EXPECT_STREQ(machine->StateName(), "LowMatCleared");
    EXPECT_EQ(warnings, (std::vector<bool>{true, false}));
}

TEST_F(LowMaterial, TotalsAreSuppressedOnlyByAWarningUnderActionTwo)
{
    struct Case {
        int action;
        bool warning;
        bool suppressed;
    };
    // Of these four cases, only action 2 with the warning on suppresses totals.
    for (const Case& c : {Case{0, true, false}, Case{1, true, false}, Case{2, false, false}, Case{2, true, true}}) {
        SCOPED_TRACE("action " + std::to_string(c.action) + (c.warning ? " warning on" : " warning off"));
        SetAction(c.action);
        // Also a warning that was on before the machine ever set it.
        factory.Get<bool>("LowMaterialWarning")->Write(c.warning);
        EXPECT_EQ(machine->SuppressesTotals(), c.suppressed);
    }
}

TEST_F(LowMaterial, TheDestructorTakesItsHandlersOff)
{
    // The sensor and timers outlive the machine, so its destructor must clear the handlers it
    // installed on them.
    machine.reset();
    EXPECT_FALSE(setTimer->handler);
    EXPECT_FALSE(clearTimer->handler);
    EXPECT_FALSE(sensor->changed);
}

TEST_F(LowMaterial, AMissingActionItemFailsTheConstruction)
{
    // This factory has the warning item but no action item.
    LocalTestFactory bare;
    bare.Declare<bool>("LowMaterialWarning", false);
    EXPECT_THROW(LowMaterialStateMachine(sensor, bare.Get<bool>("LowMaterialWarning"), setTimer, clearTimer),
                 CoreData::Factory::InvalidName);
}

} // namespace
