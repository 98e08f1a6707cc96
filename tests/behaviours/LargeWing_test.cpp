/*
 * Tests of LargeWing, which turns a raw analog input into a wing position through a calibration
 * and a type name. The wing sets LargeWing_InUse and the input units at construction, reports
 * LargeWing_Error until a known type is set, and then writes the error, position and limits on
 * each input write. The calibration is the store item Config_LargeWing: a stored entry is
 * preferred to the default, edits apply at once, and an empty list gets the default entry written
 * once.
 */
#include "BehaviourFixture.h"

#include "behaviours/LargeWing.h"
#include "CoreData/LinearAnalogSensorInfoList.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using coredata::test::BehaviourFixture;
using coredata::test::LocalTestFactory;
using coredata::test::NotificationCounter;
using CoreData::LinearAnalogSensorInfo;
using CoreData::LinearAnalogSensorInfoList;

using LargeWings = BehaviourFixture;

TEST_F(LargeWings, MilliampTenco22ftFollowsItsCurve)
{
    LargeWing wing("mA", 4.0, 20.0);
    Write<double>("Hub_AN2_mA", 12.0, true);
    wing.SetInput("Hub_AN2_mA", true);
    // Before SetType the error is set even though raw 12 lies inside 4..20.
    EXPECT_TRUE(Read<bool>("LargeWing_Error")); // not calibrated yet
    wing.SetType("Tenco 22ft");
    EXPECT_FALSE(Read<bool>("LargeWing_Error"));
    // "Tenco 22ft" sets the limits to 26 and 200.
    EXPECT_EQ(Read<int>("LargeWing_Max"), 200);
    EXPECT_EQ(Read<int>("LargeWing_Min"), 26);

    // Readings outside 4..20 still give a position (2.5 gives -65, 25 gives 233); 1.9 is an error,
    // and the position stays at -115 from the row before.
    struct {
        double raw;
        bool error;
        int position; // kept from the row before on error
    } const rows[] = {
        {4.0, false, 26}, {12.0, false, 144}, {20.0, false, 199}, {2.5, false, -65},
        {2.0, false, -115}, {1.9, true, -115}, {25.0, false, 233},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.raw);
        Write<double>("Hub_AN2_mA", row.raw, true);
        EXPECT_EQ(Read<bool>("LargeWing_Error"), row.error);
        EXPECT_EQ(Read<int>("LargeWing_Current"), row.position);
    }
}

TEST_F(LargeWings, TellsTheDisplayItExistsBeforeBinding)
{
    LargeWing wing("V", 0.0, 10.0);
    EXPECT_TRUE(Read<bool>("LargeWing_InUse"));
    EXPECT_EQ(Read<std::string>("Config_LargeWingInputUnits"), "V");
}

TEST_F(LargeWings, AnotherTypeKeepsTheErrorButNeverAPositionNorTheLimits)
{
    Write<int>("LargeWing_Max", 7);
    LargeWing wing("mA", 4.0, 20.0);
    NotificationCounter<int> position(Item<int>("LargeWing_Current"));
    wing.SetInput("Hub_AN2_mA", true);
    // Lowercase "tenco 22ft" is not the known type: raw 12 clears the error and raw 1 sets it, but
    // no position is written and the limits stay at 7 and 0.
    wing.SetType("tenco 22ft");
    Write<double>("Hub_AN2_mA", 12.0, true);
    EXPECT_FALSE(Read<bool>("LargeWing_Error"));
    Write<double>("Hub_AN2_mA", 1.0, true);
    EXPECT_TRUE(Read<bool>("LargeWing_Error"));
    EXPECT_TRUE(position.values.empty());
    EXPECT_EQ(Read<int>("LargeWing_Max"), 7);
    EXPECT_EQ(Read<int>("LargeWing_Min"), 0);
}

TEST_F(LargeWings, AStoredCalibrationWinsOverTheDefault)
{
    Write<LinearAnalogSensorInfoList>("Config_LargeWing", {LinearAnalogSensorInfo{"Wing Sensor", "in", 4, 20, 0, 24, 1}});
    LargeWing wing("mA", 4.0, 20.0);
    wing.SetInput("Hub_AN2_mA", true);
    wing.SetType("Tenco 22ft");
    Write<double>("Hub_AN2_mA", 20.0, true);
    // The stored travel of 24 gives 144 at raw 20, where the default gives 199.
    EXPECT_EQ(Read<int>("LargeWing_Current"), 144); // travel 24
    // The stored entry is kept as the only one; no default is added.
    EXPECT_EQ(Read<LinearAnalogSensorInfoList>("Config_LargeWing").size(), 1u);

    // An edit of the calibration applies at once.
    Write<LinearAnalogSensorInfoList>("Config_LargeWing", {LinearAnalogSensorInfo{"Wing Sensor", "in", 4, 20, 0, 48, 1}});
    // With the travel edited to 48, the same raw 20 now gives 199 without a new input write.
    EXPECT_EQ(Read<int>("LargeWing_Current"), 199);
}

class LargeWingOnTheStore : public BehaviourFixture, public ::testing::WithParamInterface<LocalTestFactory::Echo> {
protected:
    LargeWingOnTheStore() : BehaviourFixture(GetParam()) {}
};

TEST_P(LargeWingOnTheStore, AnEmptyCalibrationGetsTheDefaultEntryOnce)
{
    LargeWing wing("mA", 4.0, 20.0);
    wing.SetInput("Hub_AN2_mA", true);
    wing.SetType("Tenco 22ft");
    m_Factory.DeliverEchoes();
    // After echoes are delivered there is still one write: the default's own echo does not write
    // it again.
    EXPECT_EQ(m_Factory.WriteCount("Config_LargeWing"), 1u);
    const LinearAnalogSensorInfoList stored = Read<LinearAnalogSensorInfoList>("Config_LargeWing");
    EXPECT_EQ(stored, LinearAnalogSensorInfoList{(LinearAnalogSensorInfo{"Wing Sensor", "in", 4, 20, 0, 48, 1})});

    Write<double>("Hub_AN2_mA", 12.0, true);
    // With the default stored, raw 12 gives 144, as in the first test.
    EXPECT_EQ(Read<int>("LargeWing_Current"), 144);
}

INSTANTIATE_TEST_SUITE_P(Echo, LargeWingOnTheStore,
                         ::testing::Values(LocalTestFactory::Echo::Off, LocalTestFactory::Echo::Immediate,
                                           LocalTestFactory::Echo::Queued),
                         ::testing::PrintToStringParamName());

} // namespace
