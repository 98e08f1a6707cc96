/*
 * Checks the liquid manager, which routes the one direct output and the direct pump's feedback to
 * the first enabled liquid function, or to the direct chain when none is enabled. It also
 * debounces the tank sensors into low-liquid warnings and merges each function's lane requests
 * into the shared direct lanes. The fixture declares the enable and warning items in a test store.
 * The tests write local items by name and read back what the manager wrote, either right after
 * building it or after advancing the virtual clock.
 */
#include "Control/liquid/LiquidManager.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using CoreData::Timestamped;

template <typename T>
std::shared_ptr<CoreData::LocalDatum<T>> Local(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<T>(name, false);
}

// The manager over the enable and warning items of the store, with the local
// items the liquid controllers, feedback behaviours and sensors would write.
class LiquidManagerTest : public ::testing::Test {
protected:
    LiquidManagerTest()
    {
        // Declared false before each test, so a function is enabled only where a test writes it;
        // routing follows a write made before or after the manager is built.
        for (const char* name : {"XMLConfig_DirectEnabled", "XMLConfig_DustControlEnabled", "XMLConfig_HerbicideEnabled"})
            m_Factory.Declare<bool>(name, false);
        for (const char* name : {"Prewet", "TP_Prewet", "TP_Direct", "AntiIce", "DustControl", "Herbicide"})
            m_Factory.Declare<bool>(std::string(name) + "LowLiquidWarning", false);
    }

    void Enable(const char* name, bool on) { m_Factory.Get<bool>(std::string("XMLConfig_") + name + "Enabled")->Write(on); }
    bool Warning(const std::string& name) { return m_Factory.Get<bool>(name + "LowLiquidWarning")->Read(); }
    // Each raw sample carries the stamp 7 s, which the routed counts item keeps, as the wrap test
    // checks.
    void Pump(int raw) { Local<Timestamped<int>>("DirectFeedbackCounts")->Write({raw, {7, 0}}); }
    int Counts(const std::string& name) { return Local<Timestamped<int>>(name)->Read().value; }

    coredata::test::VirtualClock m_Clock;
    coredata::test::LocalTestFactory m_Factory;
    // The single output that every route writes; it is held for the fixture's lifetime and read
    // after each write to a source.
    std::shared_ptr<CoreData::LocalDatum<int>> m_Direct = Local<int>("DirectOutputDC");
};

// One routing case: the three enables, and the names of the source expected on DirectOutputDC and
// of the counts item expected to take the feedback.
struct RouteCase {
    const char* name;
    bool direct, dust, herbicide;
    const char* source;
    const char* feedback;
};

// Prints only the case name in gtest's messages.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class LiquidRouting : public LiquidManagerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(LiquidRouting, TheFirstEnabledFunctionHasOutputAndFeedback)
{
    const RouteCase& c = GetParam();
    Enable("Direct", c.direct);
    Enable("DustControl", c.dust);
    Enable("Herbicide", c.herbicide);
    const char* sources[] = {"AntiIceOutputDC", "DustControlOutputDC", "HerbicideOutputDC", "DirectChainIn"};
    // The sources get 20, 30, 40 and 50 in order, so the first read shows which one was chosen;
    // DustAndHerbicide, for example, expects 30.
    int value = 10;
    for (const char* source : sources)
        Local<int>(source)->Write(value += 10);
    // Built after the values are written, so the first check shows the output set at construction,
    // with no later write.
    LiquidManager manager;
    EXPECT_EQ(m_Direct->Read(), Local<int>(c.source)->Read()) << "the chosen source's value at once";
    for (const char* source : sources) {
        Local<int>(source)->Write(77);
        EXPECT_EQ(m_Direct->Read() == 77, std::string(source) == c.source) << source;
        // Reset so that a 77 forwarded from the chosen source cannot make a later, unrouted source
        // look forwarded.
        m_Direct->Write(0);
    }

    // The first sample is only the reference; the second gives 105 - 100 = 5 counts, booked only
    // to the routed function.
    Pump(100);
    Pump(105);
    for (const char* feedback :
         {"AntiIceFeedbackCounts", "DustControlFeedbackCounts", "HerbicideFeedbackCounts", "DirectFeedbackChainOut"})
        EXPECT_EQ(Counts(feedback), std::string(feedback) == c.feedback ? 5 : 0) << feedback;
}

// The cases fix the priority: direct over dust control over herbicide, with the chain pair when
// none is enabled.
INSTANTIATE_TEST_SUITE_P(
    Liquid, LiquidRouting,
    ::testing::Values(RouteCase{"AllThree", true, true, true, "AntiIceOutputDC", "AntiIceFeedbackCounts"},
                      RouteCase{"DustAndHerbicide", false, true, true, "DustControlOutputDC", "DustControlFeedbackCounts"},
                      RouteCase{"HerbicideOnly", false, false, true, "HerbicideOutputDC", "HerbicideFeedbackCounts"},
                      RouteCase{"None", false, false, false, "DirectChainIn", "DirectFeedbackChainOut"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(LiquidManagerTest, EnablingDirectMovesTheOutputAtOnceAndDropsTheChain)
{
    LiquidManager manager;
    Local<int>("DirectChainIn")->Write(30);
    EXPECT_EQ(m_Direct->Read(), 30);
    Local<int>("AntiIceOutputDC")->Write(55);
    // Enabling after construction switches at once to the value already on AntiIceOutputDC,
    // without a new write to it.
    Enable("Direct", true);
    EXPECT_EQ(m_Direct->Read(), 55);
    Local<int>("DirectChainIn")->Write(31);
    Local<int>("DustControlOutputDC")->Write(32);
    EXPECT_EQ(m_Direct->Read(), 55) << "one writer only";
}

TEST_F(LiquidManagerTest, FeedbackWrapsAndFollowsTheRouteOfEachSample)
{
    Enable("DustControl", true);
    LiquidManager manager;
    Pump(65530);
    EXPECT_EQ(Counts("DustControlFeedbackCounts"), 0) << "the first sample is only the reference";
    // 65530 to 65535 is 5 counts, and 65535 to 2 wraps the 16-bit counter for 3 more (2 + 65536 -
    // 65535), so the item holds the running total 8.
    Pump(65535);
    Pump(2);
    EXPECT_EQ(Counts("DustControlFeedbackCounts"), 8);
    EXPECT_EQ(Local<Timestamped<int>>("DustControlFeedbackCounts")->Read().stamp.tv_sec, 7);
    Enable("Direct", true);
    // The reference 2 carries over the route change: 12 - 2 = 10 goes to anti-ice, the new route.
    Pump(12);
    EXPECT_EQ(Counts("AntiIceFeedbackCounts"), 10);
    EXPECT_EQ(Counts("DustControlFeedbackCounts"), 8) << "stands while not routed";
}

TEST_F(LiquidManagerTest, TankSensorsAreDebouncedAndSharedByTheirWarnings)
{
    LiquidManager manager;
    auto main = Local<bool>("LowLiquidSensor");
    main->Write(true);
    // A 4.9 s high is shorter than the 5 s debounce, and after it drops the next high must last
    // the full time again.
    m_Clock.Advance(4900);
    main->Write(false);
    m_Clock.Advance(10000);
    for (const char* name : {"Prewet", "AntiIce", "DustControl", "Herbicide"})
        EXPECT_FALSE(Warning(name)) << "a short pulse raises nothing";

    main->Write(true);
    // One millisecond short; the warnings rise exactly at 5000 ms.
    m_Clock.Advance(4999);
    EXPECT_FALSE(Warning("Prewet"));
    m_Clock.Advance(1);
    for (const char* name : {"Prewet", "AntiIce", "DustControl", "Herbicide"})
        EXPECT_TRUE(Warning(name)) << name;
    // The main sensor raises only the four main-truck warnings; the tow plough warnings stay low.
    EXPECT_FALSE(Warning("TP_Prewet"));
    EXPECT_FALSE(Warning("TP_Direct"));

    // The tow plough direct sensor raises only its own warning, after the same 5 s.
    Local<bool>("TP_DirectLowLiquidSensor")->Write(true);
    m_Clock.Advance(5000);
    EXPECT_TRUE(Warning("TP_Direct"));
    EXPECT_FALSE(Warning("TP_Prewet"));
}

TEST_F(LiquidManagerTest, LaneRequestsOfAnyFunctionReachTheSharedLanes)
{
    LiquidManager manager;
    Local<bool>("AntiIceLeftLow")->Write(true);
    EXPECT_TRUE(Local<bool>("DirectLeftLow")->Read()) << "also for a function that is not routed";
    EXPECT_FALSE(Local<bool>("DirectCenterLow")->Read());
    Local<bool>("HerbicideLeftLow")->Write(true);
    // Herbicide still requests the left lane, so clearing anti-ice leaves it high; it drops only
    // when no function requests it.
    Local<bool>("AntiIceLeftLow")->Write(false);
    EXPECT_TRUE(Local<bool>("DirectLeftLow")->Read());
    Local<bool>("HerbicideLeftLow")->Write(false);
    EXPECT_FALSE(Local<bool>("DirectLeftLow")->Read());
}

} // namespace
