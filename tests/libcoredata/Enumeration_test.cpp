/*
 * Tests Enumeration, which gives enum-typed Read, Write and changed over an int datum.
 * MakeEnumerationByName builds one from an item of the latest factory, and
 * MakeEnumerationFromDatum builds one from a given handle. The enumeration sets its own handler on
 * the int handle and clears it when released, so only the last enumeration made over one handle
 * hears changes. Values are not range-checked, and how often a write notifies depends on the
 * handle kind.
 */
#include "CoreData/Enumeration.h"

#include "CoreData/DiscreteDatum.h"
#include "CoreData/WriteCachedDatum.h"
#include "support/LocalTestFactory.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;

TEST(Enumeration, ChangesBeforeTheHandlerAreDropped)
{
    LocalTestFactory factory;
    auto other = factory.Declare<int>("Config_AugerLoopMode", 0);
    auto mode = MakeEnumerationByName<ExtendedLoopMode>("Config_AugerLoopMode");
    other->Write(ExtendedLoopMode_Manual);
    std::vector<ExtendedLoopMode> seen;
    mode->changed = [&](ExtendedLoopMode value) { seen.push_back(value); };
    EXPECT_TRUE(seen.empty()); // no replay
    // Read sees the earlier write even though no handler heard it.
    EXPECT_EQ(mode->Read(), ExtendedLoopMode_Manual);
    other->Write(ExtendedLoopMode_Open);
    EXPECT_EQ(seen, std::vector<ExtendedLoopMode>{ExtendedLoopMode_Open});
}

TEST(Enumeration, ValuesPassUnchecked)
{
    LocalTestFactory factory;
    factory.Declare<int>("Config_CalibUnloadAuger", 0);
    auto direction = MakeEnumerationByName<AugerDirection>("Config_CalibUnloadAuger");
    std::vector<int> seen;
    direction->changed = [&](AugerDirection value) { seen.push_back(value); };
    // Seven passes through as stored and heard, and the lowest int reaches the store unchanged.
    direction->Write(static_cast<AugerDirection>(7));
    EXPECT_EQ(direction->Read(), 7);
    EXPECT_EQ(seen, std::vector<int>{7});
    direction->Write(static_cast<AugerDirection>(-2147483647 - 1));
    EXPECT_EQ(factory.GetInt32Datum("Config_CalibUnloadAuger")->Read(), -2147483647 - 1);
}

TEST(Enumeration, ByNameEachGetsItsOwnHandle)
{
    LocalTestFactory factory;
    auto other = factory.Declare<int>("AugerMode", 0);
    // Each by-name call gets its own handle on the item, so both hear the write and releasing one
    // leaves the other working.
    auto first = MakeEnumerationByName<LoopMode>("AugerMode");
    auto second = MakeEnumerationByName<LoopMode>("AugerMode");
    int firstCalls = 0, secondCalls = 0;
    first->changed = [&](LoopMode) { ++firstCalls; };
    second->changed = [&](LoopMode) { ++secondCalls; };
    other->Write(LoopMode_Open);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    first.reset();
    other->Write(LoopMode_Closed);
    EXPECT_EQ(secondCalls, 2);
}

// Enumerations over one handle: the last made owns its handler, and releasing any of
// them leaves the handle without one.
TEST(Enumeration, SharedHandle)
{
    for (bool releaseFirst : {true, false}) {
        SCOPED_TRACE(releaseFirst);
        auto handle = std::make_shared<CoreData::DiscreteDatum<int>>();
        auto first = MakeEnumerationFromDatum<ControlState>(handle);
        auto second = MakeEnumerationFromDatum<ControlState>(handle);
        // Both enumerations keep the handle alive alongside the local pointer, hence three owners.
        EXPECT_EQ(handle.use_count(), 3);
        std::vector<int> firstSeen, secondSeen;
        first->changed = [&](ControlState value) { firstSeen.push_back(value); };
        second->changed = [&](ControlState value) { secondSeen.push_back(value); };
        handle->Write(10);
        // The second enumeration's handler replaced the first's on the shared handle, so only it
        // hears the write.
        EXPECT_TRUE(firstSeen.empty());
        EXPECT_EQ(secondSeen, std::vector<int>{10});

        (releaseFirst ? first : second).reset();
        // Releasing either one clears the handle's handler, leaving the survivor deaf but still
        // able to Read the new value.
        EXPECT_FALSE(handle->changed);
        handle->Write(11);
        EXPECT_TRUE(firstSeen.empty());
        EXPECT_EQ(secondSeen.size(), 1u);
        EXPECT_EQ((releaseFirst ? second : first)->Read(), 11);
    }

    // The caller's handle outlives the enumeration, without a handler.
    auto handle = std::make_shared<CoreData::DiscreteDatum<int>>();
    // The enumeration is a temporary destroyed at the end of this statement, so its handler and
    // its ownership are gone before the write.
    MakeEnumerationFromDatum<BlastMode>(handle)->changed = [](BlastMode) { FAIL(); };
    EXPECT_EQ(handle.use_count(), 1);
    EXPECT_FALSE(handle->changed);
    handle->Write(BlastMode_Distance);
    EXPECT_EQ(handle->Read(), 1);
}

// How often a write reaches the handler is up to the handle.
TEST(Enumeration, WritesFollowTheHandleKind)
{
    // A plain DiscreteDatum hears every write, and a write-cached one drops the equal repeat. A
    // store item with an immediate echo hears each write twice, once from the write and once from
    // the echo.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<CoreData::Datum<int>>(LocalTestFactory&)> handle;
        LocalTestFactory::Echo echo;
        std::vector<int> seen; // after writing 1, 1, 2
    } cases[] = {
        {"placeholder", [](LocalTestFactory&) { return CoreData::DiscreteDatum<int>::Create(); },
         LocalTestFactory::Echo::Off, {1, 1, 2}},
        {"write-cached", [](LocalTestFactory&) { return CoreData::WriteCachedDatum<int>::CreateDiscrete(); },
         LocalTestFactory::Echo::Off, {1, 2}},
        {"store item with echo", [](LocalTestFactory& f) { return f.GetInt32Datum("Item"); },
         LocalTestFactory::Echo::Immediate, {1, 1, 1, 1, 2, 2}},
        {"write-cached store item with echo",
         [](LocalTestFactory&) { return CoreData::WriteCachedDatum<int>::Get("Item"); },
         LocalTestFactory::Echo::Immediate, {1, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalTestFactory factory(c.echo);
        factory.Declare<int>("Item", 0);
        auto prewet = MakeEnumerationFromDatum<PrewetDriveType>(c.handle(factory));
        std::vector<int> seen;
        prewet->changed = [&](PrewetDriveType value) { seen.push_back(value); };
        for (int value : {1, 1, 2})
            prewet->Write(static_cast<PrewetDriveType>(value));
        EXPECT_EQ(seen, c.seen);
        // Read returns the last written value whatever the handle kind.
        EXPECT_EQ(prewet->Read(), 2);
    }
}

TEST(Enumeration, ByNameFailuresLeaveNothingBehind)
{
    // With no factory alive, the by-name maker fails with the latest() runtime error before
    // anything is bound.
    EXPECT_THROW(
        {
            try {
                MakeEnumerationByName<UnitSystem>("Config_UnitSystem");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "CoreData::Factory latest() called before any have been created.");
                throw;
            }
        },
        std::runtime_error);

    LocalTestFactory factory;
    auto flag = factory.Declare<bool>("Config_UnitSystem", false);
    int flagCalls = 0;
    flag->changed = [&](CoreData::Datum<bool>&, const bool&) { ++flagCalls; };
    // An item of another type and a missing name both throw InvalidName.
    EXPECT_THROW(MakeEnumerationByName<UnitSystem>("Config_UnitSystem"), CoreData::Factory::InvalidName);
    EXPECT_THROW(MakeEnumerationByName<UnitSystem>("Missing"), CoreData::Factory::InvalidName);
    flag->Write(true);
    EXPECT_EQ(flagCalls, 1); // the bool item's handlers are untouched
}

} // namespace
