/*
 * Tests how AuxiliaryPower ramps "AugerGenericPercent" toward its set point on a virtual clock
 * while "AugerControlState" is 12, and how it drives "AuxPowerOutputActive". The fixture seeds the
 * items and records every write of the active flag. Make then sets the ramp time and builds the
 * timer and the controller, in that order. Each test then changes items and advances the clock,
 * one 100 ms tick at a time. It checks the percentage, the flag and the timer.
 */
#include "Control/granular/AuxiliaryPower.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Auxiliary power on the virtual clock: enabled and active, set point 100, the
// auger put into control state 12; every tick is 100 ms.
namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;

class AuxPower : public ::testing::Test {
protected:
    AuxPower()
    {
        factory.SeedExternalItems();
        Set("Config_AuxiliaryPowerEnabled", true);
        Set("AuxiliaryPowerActive", true);
        Set("AuxiliaryPowerSet_percent", 100);
        active = factory.Get<bool>("AuxPowerOutputActive");
        // Records each value written to the flag, so a test can tell a repeated write from none.
        active->changed = [this](CoreData::Datum<bool>&, const bool& on) { activeWrites.push_back(on); };
    }

    void Make(int rampSeconds)
    {
        Set("Config_AuxiliaryPowerRampTime_s", rampSeconds);
        // A new timer for each controller, so a test can read its state and handler after the
        // controller is gone.
        timer = CoreData::TimerFactory::Make(1000, true);
        aux = std::make_unique<AuxiliaryPower>(timer);
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    int Percent() { return factory.Get<int>("AugerGenericPercent")->Read(); }
    bool Active() { return active->Read(); }

    // Ticks until the percentage reaches the set point (at most `limit`), and the
    // values on the way.
    int TicksToSetPoint(std::vector<int>& values, int limit = 1000)
    {
        // Reads the set point again on every tick, so a set point changed between ticks still ends
        // the count. Returns -1 if the set point is not reached within `limit` ticks.
        for (int tick = 1; tick <= limit; ++tick) {
            clock.Advance(AuxiliaryPower::TickMs);
            values.push_back(Percent());
            if (Percent() == factory.Get<int>("AuxiliaryPowerSet_percent")->Read())
                return tick;
        }
        return -1;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<bool>> active;
    std::vector<bool> activeWrites;
    std::shared_ptr<CoreData::ITimer> timer;
    std::unique_ptr<AuxiliaryPower> aux;
};

TEST_F(AuxPower, RampsAtTheStepOfItsRampTime)
{
    struct Row {
        int rampSeconds;
        int step;
        int ticks;
    };
    // Example: a 3 s ramp gives a step of 3. After 33 ticks the value is 99, and the 34th tick
    // stops at 100. Ramps of 0 s and -5 s jump in one tick, and a 20 s ramp still moves by at
    // least 1 per tick.
    for (const Row& row : {Row{3, 3, 34}, Row{1, 10, 10}, Row{0, 100, 1}, Row{20, 1, 100}, Row{-5, 100, 1},
                           Row{10, 1, 100}, Row{5, 2, 50}}) {
        SCOPED_TRACE("ramp " + std::to_string(row.rampSeconds) + " s");
        aux.reset();
        Set("AugerControlState", 0);
        Make(row.rampSeconds);
        EXPECT_FALSE(timer->IsEnabled());
        EXPECT_EQ(aux->Step(), row.step);
        Set("AugerControlState", 12);
        EXPECT_TRUE(timer->IsEnabled());
        EXPECT_EQ(timer->Interval(), AuxiliaryPower::TickMs);
        std::vector<int> values;
        EXPECT_EQ(TicksToSetPoint(values), row.ticks);
        // Leaves out the last value, which is held at the set point instead of being a whole
        // multiple of the step.
        for (std::size_t i = 0; i + 1 < values.size(); ++i)
            EXPECT_EQ(values[i], static_cast<int>(i + 1) * row.step);
    }
}

TEST_F(AuxPower, OutputActiveOnlyAboveZero)
{
    Set("AuxiliaryPowerSet_percent", 0);
    Make(1);
    Set("AugerControlState", 12);
    // With a set point of 0 the ramp runs but the output never becomes active.
    clock.Advance(500);
    EXPECT_FALSE(Active());
    Set("AuxiliaryPowerSet_percent", 30);
    clock.Advance(100);
    // One tick at a 1 s ramp adds 10.
    EXPECT_EQ(Percent(), 10);
    EXPECT_TRUE(Active());
    // The same value again: the conditions signal, nothing new reaches the store.
    const auto writes = factory.WriteCount("AuxPowerOutputActive");
    Set("AuxiliaryPowerActive", true);
    EXPECT_EQ(factory.WriteCount("AuxPowerOutputActive"), writes);
    // Only one write reached the store, so the earlier false state was never written.
    EXPECT_EQ(activeWrites, std::vector<bool>{true});
}

TEST_F(AuxPower, SetPointChangesAndLeavingTheMode)
{
    Make(1);
    Set("AugerControlState", 12);
    clock.Advance(1000);
    EXPECT_EQ(Percent(), 100);
    Set("AuxiliaryPowerSet_percent", 35); // lower: taken at the next tick
    clock.Advance(100);
    EXPECT_EQ(Percent(), 35);
    Set("Config_AuxiliaryPowerRampTime_s", 2); // step 5 from the next tick
    Set("AuxiliaryPowerSet_percent", 50);
    clock.Advance(100);
    EXPECT_EQ(Percent(), 40);

    // A calibration stops the ramp and keeps the value.
    Set("InCalibration", true);
    EXPECT_FALSE(timer->IsEnabled());
    EXPECT_FALSE(Active());
    clock.Advance(1000);
    EXPECT_EQ(Percent(), 40);
    Set("InCalibration", false); // resumes from the value
    clock.Advance(100);
    // Carries on from 40 with the step of 5 that the 2 s ramp set earlier.
    EXPECT_EQ(Percent(), 45);

    // Leaving state 12: back to 0, ramp stopped.
    Set("AugerControlState", 1);
    EXPECT_EQ(Percent(), 0);
    EXPECT_FALSE(timer->IsEnabled());
    EXPECT_FALSE(Active());
}

TEST_F(AuxPower, NothingRunsWhileDisabled)
{
    Set("Config_AuxiliaryPowerEnabled", false);
    Make(0);
    Set("AugerGenericPercent", 7);
    Set("AugerControlState", 12);
    clock.Advance(1000);
    // While disabled, the value already in the item is left as it was.
    EXPECT_EQ(Percent(), 7);
    EXPECT_FALSE(timer->IsEnabled());
}

TEST_F(AuxPower, AMissingItemFailsTheConstruction)
{
    LocalTestFactory bare;
    // `bare` is a factory with no items seeded, so construction fails on the first item it looks
    // up.
    EXPECT_THROW(AuxiliaryPower(CoreData::TimerFactory::Make(1000, true)), CoreData::Factory::InvalidName);
}

TEST_F(AuxPower, TheDestructorTakesItsHandlersOff)
{
    Make(1);
    aux.reset();
    // The writes that follow would call into the destroyed controller if any handler stayed
    // attached.
    EXPECT_FALSE(timer->handler);
    Set("Config_AuxiliaryPowerRampTime_s", 4);
    Set("AugerControlState", 12);
}

} // namespace
