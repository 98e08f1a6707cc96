/*
 * Tests the Axis, which splits one raw stick reading into a magnitude on its positive item and one
 * on its negative item, and checks how a Joystick matches an identity. Each Axis test builds its
 * Axis on three fresh integer items, writes the raw item and reads the two side items back. The
 * fixture has already switched I/O enable on.
 */
#include "JoystickFixture.h"

#include "behaviours/joysticks/Axis.h"
#include "behaviours/joysticks/Joystick.h"
#include "CoreData/DiscreteDatum.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using coredata::test::JoystickFixture;
using coredata::test::NotificationCounter;

// The raw input and the two side outputs are made new for each test, so an Axis in one test never
// sees another test's writes.
class Axes : public JoystickFixture {
protected:
    std::shared_ptr<CoreData::Datum<int>> m_Raw = CoreData::DiscreteDatum<int>::Create();
    std::shared_ptr<CoreData::Datum<int>> m_Negative = CoreData::DiscreteDatum<int>::Create();
    std::shared_ptr<CoreData::Datum<int>> m_Positive = CoreData::DiscreteDatum<int>::Create();
};

TEST_F(Axes, TurnTheRawReadingIntoAMagnitudePerSide)
{
    Axis axis(m_Raw, m_Negative, m_Positive);
    int changes = 0;
    // Changed fires on every raw write, even one that leaves both sides as they were, as the rows
    // that keep both sides at 0 show.
    axis.Changed = [&] { ++changes; };

    // Readings scale to whole percent of the 16-bit range and drop the fraction: 16384 gives 50,
    // 327 still gives 0 and 328 gives 1, while either extreme gives 100.
    struct {
        int raw;
        int positive;
        int negative;
    } const rows[] = {
        {16384, 50, 0}, {-16384, 0, 50}, {327, 0, 0},   {-327, 0, 0}, {328, 1, 0},
        {32767, 100, 0}, {-32768, 0, 100}, {0, 0, 0},
        {65535, 0, 0},   // read as -1
        {65536 + 16384, 50, 0}, // only the low 16 bits count
        {32768, 0, 100}, // read as -32768
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raw);
        const int before = changes;
        m_Raw->Write(row.raw);
        EXPECT_EQ(m_Positive->Read(), row.positive);
        EXPECT_EQ(m_Negative->Read(), row.negative);
        EXPECT_EQ(changes, before + 1);
    }
}

TEST_F(Axes, AreCentredWhileStoppedDisabledOrNormalising)
{
    Axis axis(m_Raw, m_Negative, m_Positive);
    m_Raw->Write(-16384);
    ASSERT_EQ(m_Negative->Read(), 50);

    struct {
        const char* item;
        bool blocking;
    } const guards[] = {{"EStopSystemsHalted", true}, {"IOEnable", false}, {"JoystickNormalizationModeActive", true}};
    for (const auto& guard : guards) {
        SCOPED_TRACE(guard.item);
        // Blocking centres both sides at once, without waiting for a new reading, and later
        // readings stay at 0 until the guard is released.
        Write<bool>(guard.item, guard.blocking);
        EXPECT_EQ(m_Negative->Read(), 0);
        EXPECT_EQ(m_Positive->Read(), 0);
        m_Raw->Write(32767);
        EXPECT_EQ(m_Positive->Read(), 0);
        m_Raw->Write(-16384);
        // Released, the axis takes the current reading at once.
        Write<bool>(guard.item, !guard.blocking);
        EXPECT_EQ(m_Negative->Read(), 50);
    }
}

// Construction does not push the raw item's existing 16384 to the sides. Once the Axis is
// destroyed, neither raw writes nor the E-stop reach them.
TEST_F(Axes, ANewAxisWritesNothingAndADeadOneHearsNothing)
{
    m_Raw->Write(16384);
    NotificationCounter<int> positive(m_Positive);
    NotificationCounter<int> negative(m_Negative);
    {
        Axis axis(m_Raw, m_Negative, m_Positive);
        EXPECT_TRUE(positive.values.empty());
        EXPECT_TRUE(negative.values.empty());
    }
    m_Raw->Write(-16384);
    Write<bool>("EStopSystemsHalted", true);
    EXPECT_TRUE(positive.values.empty());
    EXPECT_TRUE(negative.values.empty());
}

TEST_F(Axes, AJoystickMatchesItsOwnIdentityOnly)
{
    // Matches compares the third to fifth constructor arguments: the type string exactly, with
    // case and trailing space counted, and both numbers.
    Joystick joystick("TZLR1_JS2", "FB", "TZLR", 1, 2, 0);
    EXPECT_TRUE(joystick.Matches("TZLR", 1, 2));
    EXPECT_FALSE(joystick.Matches("tzlr", 1, 2));
    EXPECT_FALSE(joystick.Matches("TZLR ", 1, 2));
    EXPECT_FALSE(joystick.Matches("TZLR", 2, 2));
    EXPECT_FALSE(joystick.Matches("TZLR", 1, 1));
}

} // namespace
