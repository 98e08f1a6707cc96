/*
 * Tests two generators against a local store: FullSystemActiveGenerator, which computes three
 * outputs from five boolean inputs, and HubSwitchInputs, which mirrors three hub inputs onto the
 * first three Varnoke switches. Each fixture resets the local factory before building its own,
 * then the tests write inputs through the store and read outputs back. Write counts tell a
 * recomputed output from one rewritten unchanged. Each generator is built after its inputs are
 * set, so its construction alone must bring the outputs to what they give.
 */
#include "app/FullSystemActiveGenerator.h"
#include "app/HubSwitchInputs.h"

#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using coredata::test::LocalTestFactory;

class StoreTest : public ::testing::Test {
protected:
    // The comma expression runs ResetAll before the factory member is built, so every test starts
    // from an emptied local store.
    StoreTest() : factory((CoreData::LocalFactory::ResetAll(), LocalTestFactory::Echo::Off)) {}

    bool Read(const std::string& name) { return factory.Get<bool>(name)->Read(); }
    void Write(const std::string& name, bool value) { factory.Get<bool>(name)->Write(value); }

    LocalTestFactory factory;
};

// Inputs in the order of the bits of a case number.
const char* const Inputs[] = {"DashKeyPower", "EStopSignal", "SpreaderDisabled", "SpreaderLocked", "SpreaderPower"};
const char* const Outputs[] = {"FullSystemActive", "IOEnable", "SystemActive"};

class SystemActive : public StoreTest {
protected:
    // Every input and output starts false, as the store gives them.
    SystemActive() { factory.SeedExternalItems(); }
};

TEST_F(SystemActive, FollowsTheTruthTableOneInputChangeAtATime)
{
    FullSystemActiveGenerator generator;
    // Per output, the number of value changes seen so far: the expected write count, since an
    // output is to be written only when it changes.
    std::size_t expectedWrites[3] = {0, 0, 0};
    bool last[3] = {false, false, false};

    // Gray code: each step changes one input, whose notification alone must bring all
    // outputs to what the current values of all inputs give.
    for (unsigned step = 1; step < 64; ++step) {
        // Steps 32 to 63 repeat the 32 codes of steps 0 to 31, and the wrap from 31 (code 16) to
        // 32 (code 0) also changes one bit. For example, step 3 gives 3 ^ 1 = 2, EStopSignal
        // alone.
        const unsigned bits = (step % 32) ^ ((step % 32) >> 1);
        // Only the input whose bit differs from the store is written, so each step sends exactly
        // one notification.
        for (unsigned i = 0; i < 5; ++i)
            if (Read(Inputs[i]) != bool(bits & (1u << i)))
                Write(Inputs[i], bits & (1u << i));

        const bool dash = bits & 1, estop = bits & 2, disabled = bits & 4, locked = bits & 8, power = bits & 16;
        const bool full = dash && !estop;
        // For example, bits 17 (DashKeyPower and SpreaderPower) give all three outputs true;
        // adding SpreaderLocked (25) turns only SystemActive off.
        const bool expected[3] = {full, full, full && power && !disabled && !locked};
        for (int o = 0; o < 3; ++o) {
            EXPECT_EQ(Read(Outputs[o]), expected[o]) << Outputs[o] << " for inputs " << bits;
            if (expected[o] != last[o])
                ++expectedWrites[o];
            last[o] = expected[o];
            EXPECT_EQ(factory.WriteCount(Outputs[o]), expectedWrites[o]) << Outputs[o] << " rewritten unchanged at " << bits;
        }
    }
}

TEST_F(SystemActive, ConstructionComputesAndLockingStopsOnlyTheSpreader)
{
    Write("DashKeyPower", true);
    Write("SpreaderPower", true);
    FullSystemActiveGenerator generator;
    EXPECT_TRUE(Read("FullSystemActive"));
    EXPECT_TRUE(Read("IOEnable"));
    EXPECT_TRUE(Read("SystemActive"));

    Write("SpreaderLocked", true);
    EXPECT_TRUE(Read("FullSystemActive"));
    EXPECT_TRUE(Read("IOEnable"));
    EXPECT_FALSE(Read("SystemActive"));

    Write("EStopSignal", true);
    for (const char* name : Outputs)
        EXPECT_FALSE(Read(name)) << name;
}

TEST(SystemActiveItems, MissingItemEndsConstruction)
{
    CoreData::LocalFactory::ResetAll();
    LocalTestFactory empty;
    empty.Declare<bool>("DashKeyPower", false);
    // Only DashKeyPower exists, so construction must throw InvalidName for the first missing item
    // rather than go on without it.
    EXPECT_THROW(FullSystemActiveGenerator(), CoreData::Factory::InvalidName);
}

class HubSwitches : public StoreTest {
protected:
    HubSwitches()
    {
        // SW01 starts true so construction is seen to overwrite it with hub input 1's false.
        for (int n = 1; n <= 6; ++n)
            factory.Declare<bool>("Varnoke_SW0" + std::to_string(n), n == 1);
        for (int n = 1; n <= 3; ++n)
            hub.push_back(CoreData::LocalFactory::GetDatum<bool>("Hub_IN" + std::to_string(n), false));
    }

    std::vector<std::shared_ptr<CoreData::LocalDatum<bool>>> hub;
};

TEST_F(HubSwitches, MirrorInputsAtConstructionAndOnEveryNotification)
{
    // Set before construction, so only the constructor can bring it to SW02.
    hub[1]->Write(true);
    HubSwitchInputs inputs;

    const bool afterConstruction[6] = {false, true, false, false, false, false};
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "Varnoke_SW0" + std::to_string(n);
        EXPECT_EQ(Read(name), afterConstruction[n - 1]) << name;
        // Three counts of 1 show that construction writes every mirrored switch, SW03 included
        // though it already held false.
        EXPECT_EQ(factory.WriteCount(name), n <= 3 ? 1u : 0u) << name << ": each mirrored switch is written once, equal or not";
    }

    hub[0]->Write(true);
    EXPECT_TRUE(Read("Varnoke_SW01"));
    hub[0]->Write(true);
    // Three writes: construction plus two notifications, the second with an equal value.
    EXPECT_EQ(factory.WriteCount("Varnoke_SW01"), 3u) << "an equal value is written again";
    hub[2]->Write(true);
    EXPECT_TRUE(Read("Varnoke_SW03"));
    hub[1]->Write(false);
    EXPECT_FALSE(Read("Varnoke_SW02"));
    EXPECT_EQ(factory.WriteCount("Varnoke_SW04"), 0u);
}

} // namespace
