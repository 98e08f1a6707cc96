#include "PloughControlsFixture.h"

#include "behaviours/TimedBehaviorUpdater.h"
#include "CoreData/StringIntMap.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <syslog.h>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::PloughControlsFixture;
using CoreData::StringIntMap;

const char* const RecallTimes = "JoystickAdjustableAutoRecallTime";

// Two auto-recalls registered, Wing (2 s) and Plow (3 s); the store answers every write
// with its change report.
class UpdaterFixture : public PloughControlsFixture {
protected:
    explicit UpdaterFixture(LocalTestFactory::Echo echo) : PloughControlsFixture(echo)
    {
        m_Wing->SetTime(2);
        m_Plow->SetTime(3);
        Recalls()->AddTimedBehavior("Wing", m_Wing);
        Recalls()->AddTimedBehavior("Plow", m_Plow);
    }

    TimedBehaviorUpdater<AutoRecall>* Recalls() { return m_Recalls.get(); }

    // Stores the map as the display or an earlier run would; returns the writes to the
    // store that followed it, its own included, once the store has answered them all.
    std::size_t Store(const StringIntMap& times)
    {
        const std::size_t before = m_Factory.WriteCount(RecallTimes);
        Write<StringIntMap>(RecallTimes, times);
        m_Factory.DeliverEchoes();
        return m_Factory.WriteCount(RecallTimes) - before;
    }

    // Applies the stored times at start-up; returns the writes that followed.
    std::size_t Start()
    {
        const std::size_t before = m_Factory.WriteCount(RecallTimes);
        Recalls()->ApplyStoredTimes();
        m_Factory.DeliverEchoes();
        return m_Factory.WriteCount(RecallTimes) - before;
    }

    StringIntMap Stored() { return Read<StringIntMap>(RecallTimes); }

    std::shared_ptr<AutoRecall> m_Wing = MakeAutoRecall("Wing", 0);
    std::shared_ptr<AutoRecall> m_Plow = MakeAutoRecall("Plow", 0);
};

// At start-up the store's report of the rewrite comes later, as on the bus.
class TimedBehaviorUpdatersAtStart : public UpdaterFixture {
protected:
    TimedBehaviorUpdatersAtStart() : UpdaterFixture(LocalTestFactory::Echo::Queued) {}
};

// The display's edits are written in this process, so its handles hear them at once:
// the store's report must come at once too, or the handles would hear the display's
// value again after the updater's correction.
class TimedBehaviorUpdaters : public UpdaterFixture {
protected:
    TimedBehaviorUpdaters() : UpdaterFixture(LocalTestFactory::Echo::Immediate) {}
};

TEST_F(TimedBehaviorUpdatersAtStart, StartUpAppliesStoredTimesAndKeepsTheOthers)
{
    Store({{"Wing", 4}});
    EXPECT_EQ(Start(), 1u);
    EXPECT_EQ(m_Wing->GetTime(), 4);
    EXPECT_EQ(m_Plow->GetTime(), 3);
    EXPECT_EQ(Stored(), (StringIntMap{{"Plow", 3}, {"Wing", 4}}));
}

TEST_F(TimedBehaviorUpdatersAtStart, StartUpDropsNamesTheConfigurationNoLongerHas)
{
    Store({{"Gone", 7}, {"Plow", 1}, {"Wing", 4}});
    EXPECT_EQ(Start(), 1u);
    EXPECT_EQ(Stored(), (StringIntMap{{"Plow", 1}, {"Wing", 4}}));
    EXPECT_EQ(m_Plow->GetTime(), 1);
}

TEST_F(TimedBehaviorUpdatersAtStart, StartUpWithTheExactNamesWritesNothing)
{
    Store({{"Plow", 1}, {"Wing", 4}});
    EXPECT_EQ(Start(), 0u);
    EXPECT_EQ(m_Plow->GetTime(), 1);
}

TEST_F(TimedBehaviorUpdaters, DisplayEditsAreAppliedAndTheItemKeptToTheRegisteredNames)
{
    Start();
    struct {
        const char* what;
        StringIntMap written;
        std::size_t writes; // the display's own included
        int wing;
        int plow;
        StringIntMap stored;
    } const edits[] = {
        {"every name, nothing else", {{"Plow", 8}, {"Wing", 6}}, 1, 6, 8, {{"Plow", 8}, {"Wing", 6}}},
        {"a name missing", {{"Wing", 9}}, 2, 9, 8, {{"Plow", 8}, {"Wing", 9}}},
        {"a name not registered", {{"Plow", 5}, {"Wing", 9}, {"Gone", 1}}, 2, 9, 5, {{"Plow", 5}, {"Wing", 9}}},
        {"a name replaced by another", {{"Plow", 4}, {"Gone", 1}}, 2, 9, 4, {{"Plow", 4}, {"Wing", 9}}},
        {"emptied", {}, 2, 0, 0, {{"Plow", 0}, {"Wing", 0}}},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        EXPECT_EQ(Store(edit.written), edit.writes);
        EXPECT_EQ(m_Wing->GetTime(), edit.wing);
        EXPECT_EQ(m_Plow->GetTime(), edit.plow);
        EXPECT_EQ(Stored(), edit.stored);
    }
}

TEST_F(TimedBehaviorUpdaters, ADuplicateNameRaisesTheFamilysFlagAndKeepsTheFirst)
{
    auto floats = m_Floats;
    auto first = MakeFloat(1, "TZLR1_SW1_FW");
    auto second = MakeFloat(1, "TZLR1_SW2_FW");
    floats->AddTimedBehavior("Wing", first->GetPrimaryDelay());
    EXPECT_FALSE(Read<bool>("DuplicateFloatName"));
    EXPECT_TRUE(m_Log.Contains("Float - Adding TimedBehavior Wing"));
    floats->AddTimedBehavior("Wing", second->GetPrimaryDelay());
    EXPECT_TRUE(Read<bool>("DuplicateFloatName"));
    EXPECT_FALSE(Read<bool>("DuplicateAutoRecallName"));

    Write<StringIntMap>("FloatDelays", {{"Wing", 6}});
    floats->ApplyStoredTimes();
    EXPECT_EQ(first->GetPrimaryDelay()->GetTime(), 6);
    EXPECT_EQ(second->GetPrimaryDelay()->GetTime(), 0);

    Recalls()->AddTimedBehavior("Plow", MakeAutoRecall("Plow", 0));
    EXPECT_TRUE(Read<bool>("DuplicateAutoRecallName"));
    EXPECT_TRUE(Recalls()->Contains("Plow"));
    EXPECT_FALSE(Recalls()->Contains("Gone"));
}

TEST_F(TimedBehaviorUpdaters, FloatDelaysReachTheFloat)
{
    auto floatMode = MakeFloat(1, "TZLR1_SW1_FW");
    auto floats = m_Floats;
    floats->AddTimedBehavior("Wing", floatMode->GetPrimaryDelay());
    floats->ApplyStoredTimes();
    Write<StringIntMap>("FloatDelays", {{"Wing", 2}});
    m_Factory.DeliverEchoes();
    floatMode->SetMovement(100, 0);
    m_Clock.Advance(1999);
    EXPECT_FALSE(floatMode->IsActive());
    m_Clock.Advance(1);
    EXPECT_TRUE(floatMode->IsActive());
}

TEST_F(TimedBehaviorUpdaters, AnEmptyBehaviourIsRefused)
{
    EXPECT_THROW(m_Floats->AddTimedBehavior("Wing", nullptr), std::invalid_argument);
    EXPECT_FALSE(m_Floats->Contains("Wing"));
}

} // namespace
