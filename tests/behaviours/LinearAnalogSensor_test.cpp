/*
 * Tests of LinearAnalogSensor, which scales a bound raw input through the calibration entry for
 * its number and writes a value item and an error item. Volt sensors read
 * Config_LinearAnalogSensors_V and write LinearAnalogSensorN; milliamp sensors read the _mA list
 * and write LinearAnalogSensor_mAN, where sensor N uses the Nth entry. For example, entry 4..20 ->
 * 0..100 maps raw 12 to 50. An invalid reading or entry sets the error and leaves the value as it
 * was, and a change to the calibration rescales at once.
 */
#include "BehaviourFixture.h"

#include "behaviours/LinearAnalogSensor.h"
#include "CoreData/LinearAnalogSensorInfoList.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using coredata::test::BehaviourFixture;
using coredata::test::NotificationCounter;
using CoreData::LinearAnalogSensorInfo;
using CoreData::LinearAnalogSensorInfoList;

class LinearAnalogSensors : public BehaviourFixture {
protected:
    static LinearAnalogSensorInfo Entry(double inLow, double inHigh, double outLow, double outHigh)
    {
        // The arguments are input low, input high, output low and output high; the name, units and
        // final 1 are the same in every entry.
        return LinearAnalogSensorInfo{"Sensor", "psi", inLow, inHigh, outLow, outHigh, 1};
    }

    void Calibrate(const LinearAnalogSensorInfoList& list, const char* name = "Config_LinearAnalogSensors_V")
    {
        Write<LinearAnalogSensorInfoList>(name, list);
    }
};

struct ScaleCase {
    const char* what;
    LinearAnalogSensorInfo entry;
    double raw;
    bool error;
    double value; // the value item after the raw value (75 from the bound raw 16 on 4..20 -> 0..100)
};

TEST_F(LinearAnalogSensors, ScalesWithinTheCalibratedRangeOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ScaleCase cases[] = {
        {"middle of the range", Entry(4, 20, 0, 100), 12, false, 50},
        {"top of the range is inside", Entry(4, 20, 0, 100), 20, false, 100},
        {"bottom of the range is inside", Entry(4, 20, 0, 100), 4, false, 0},
        {"above the range keeps the value", Entry(4, 20, 0, 100), 20.5, true, 75},
        {"below the range keeps the value", Entry(4, 20, 0, 100), 3.99, true, 75},
        {"not a number keeps the value", Entry(4, 20, 0, 100), nan, true, 75},
        {"falling, at input low", Entry(4, 20, 100, 0), 4, false, 100},
        {"falling, at input high", Entry(4, 20, 100, 0), 20, false, 0},
        {"input low equal to input high", Entry(4, 4, 0, 100), 4, true, 77.5},
        {"input low above input high", Entry(20, 4, 0, 100), 12, true, 77.5},
        {"no output span", Entry(4, 20, 50, 50), 12, true, 77.5},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts the same way. The value is seeded with 77.5, then raw 16 is written
        // before binding so the binding itself scales it to 75. A reading out of range keeps 75;
        // an invalid entry fails at binding, so 77.5 stays.
        Calibrate({c.entry});
        LinearAnalogSensor sensor(1, false);
        Write<double>("LinearAnalogSensor1", 77.5);
        Write<double>("Hub_AN1", 16, true);
        sensor.SetInput("Hub_AN1", true);
        Write<double>("Hub_AN1", c.raw, true);
        EXPECT_EQ(Read<bool>("LinearAnalogSensor1Error"), c.error);
        EXPECT_DOUBLE_EQ(Read<double>("LinearAnalogSensor1"), c.value);
    }
}

TEST_F(LinearAnalogSensors, WaitsForItsEntryThenScalesAtOnce)
{
    Calibrate({Entry(0, 10, 0, 10), Entry(0, 10, 0, 20)});
    LinearAnalogSensor third(3, false);
    Write<double>("Hub_AN3", 5, true);
    third.SetInput("Hub_AN3", true);
    // Only two entries exist, so sensor 3 reports an error and its value stays 0.
    EXPECT_TRUE(Read<bool>("LinearAnalogSensor3Error"));
    EXPECT_EQ(Read<double>("LinearAnalogSensor3"), 0.0);

    Calibrate({Entry(0, 10, 0, 10), Entry(0, 10, 0, 20), Entry(0, 10, 0, 300)});
    EXPECT_FALSE(Read<bool>("LinearAnalogSensor3Error"));
    // Adding the third entry rescales at once: 5 on 0..10 -> 0..300 gives 150.
    EXPECT_DOUBLE_EQ(Read<double>("LinearAnalogSensor3"), 150);
}

TEST_F(LinearAnalogSensors, AnEditOfAnotherEntryWritesNothingNew)
{
    Calibrate({Entry(0, 10, 0, 10), Entry(0, 10, 0, 20)});
    LinearAnalogSensor first(1, false);
    first.SetInput("Hub_AN1", true);
    Write<double>("Hub_AN1", 5, true);
    // The counter is attached after the first scaling; editing entry 2 must write nothing to
    // sensor 1.
    NotificationCounter<double> value(Item<double>("LinearAnalogSensor1"));
    Calibrate({Entry(0, 10, 0, 10), Entry(0, 10, 0, 40)});
    EXPECT_TRUE(value.values.empty());
}

TEST_F(LinearAnalogSensors, TheMilliampSensorHasItsOwnItemsAndNeverMatches)
{
    Calibrate({Entry(4, 20, 0, 250)}, "Config_LinearAnalogSensors_mA");
    LinearAnalogSensor milliamp(1, true);
    LinearAnalogSensor volts(1, false);
    // The milliamp sensor never matches; the volt sensor matches its own number 1 but not 257.
    EXPECT_FALSE(milliamp.Matches(1));
    EXPECT_TRUE(volts.Matches(1));
    EXPECT_FALSE(volts.Matches(257));

    milliamp.SetInput("Hub_AN4_mA", true);
    Write<double>("Hub_AN4_mA", 12, true);
    // Raw 12 on 4..20 -> 0..250 from the _mA list gives 125.
    EXPECT_DOUBLE_EQ(Read<double>("LinearAnalogSensor_mA1"), 125);
    EXPECT_FALSE(Read<bool>("LinearAnalogSensor_mA1Error"));
}

} // namespace
