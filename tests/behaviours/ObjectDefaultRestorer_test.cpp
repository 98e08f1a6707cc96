/*
 * Tests the default restorer, which watches output maps and sensor lists in the store and rewrites
 * some of the display's edits. An emptied output map gets back each name it had at start-up, with
 * a range chosen by its list. With a USB drive detected, a changed map is forced back to its
 * reference names. The voltage sensor list keeps its start-up length, and an empty current list
 * gets one hub entry. The fixture writes the lists before each test builds the restorer, so those
 * values are the start-up state. Edit counts store writes: 1 means the edit stood, and 2 means the
 * restorer wrote once more.
 */
#include "BehaviourFixture.h"

#include "behaviours/ObjectDefaultRestorer.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/ProportionalOutputMap.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using coredata::test::BehaviourFixture;
using coredata::test::LocalTestFactory;
using CoreData::LinearAnalogSensorInfo;
using CoreData::LinearAnalogSensorInfoList;
using CoreData::ProportionalOutputMap;

// Store names of the sensor lists in volts and in milliamps.
const char* const VoltageSensors = "Config_LinearAnalogSensors_V";
const char* const CurrentSensors = "Config_LinearAnalogSensors_mA";

// The lists as the configuration left them; the display's edits are written in this
// process, and the store reports each write at once.
class ObjectDefaultRestorers : public BehaviourFixture {
protected:
    // With immediate echo, the restorer's rewrite happens inside the Edit call, so WriteCount
    // includes it.
    ObjectDefaultRestorers() : BehaviourFixture(LocalTestFactory::Echo::Immediate)
    {
        // AugerForwardOutputs and the current-sensor list are not written here, so they start
        // empty.
        Write<ProportionalOutputMap>("OnOffOutputs", {{"Lights", {5, 95}}, {"Strobe", {0, 90}}});
        Write<ProportionalOutputMap>("JoystickOutputs", {{"Plow", {25, 60}}, {"Wing", {30, 70}}});
        Write<ProportionalOutputMap>("Spinner1Outputs", {{"Spinner", {30, 70}}, {"SpinnerB", {25, 75}}});
        Write<LinearAnalogSensorInfoList>(VoltageSensors, {Sensor("Wing", 1), Sensor("Plow", 2), Sensor("Gate", 3)});
    }

    // Only the name and the last field vary between these entries, which keeps entries in one list
    // distinct.
    static LinearAnalogSensorInfo Sensor(const std::string& name, int parameter)
    {
        return {name, "V", 0.5, 4.5, 0, 100, parameter};
    }

    static LinearAnalogSensorInfo DefaultVoltageSensor(int k)
    {
        // The entry that fills a missing slot k; slot 2 gets "SENSOR 2".
        return {"SENSOR " + std::to_string(k), "V", 0, 15, 0, 15, 1};
    }

    // Writes the list as the display would; returns the writes to the store that
    // followed, the display's own included.
    template <typename T>
    std::size_t Edit(const std::string& name, const T& value)
    {
        const std::size_t before = m_Factory.WriteCount(name);
        Write<T>(name, value);
        // Counts both the display's write and any write the restorer made in response.
        return m_Factory.WriteCount(name) - before;
    }

    ProportionalOutputMap Outputs(const std::string& name) { return Read<ProportionalOutputMap>(name); }
};

// The refill range depends on the list, not on the start-up ranges: {20,55} for joystick, {0,100}
// for on/off, and {20,50} for the spinner.
TEST_F(ObjectDefaultRestorers, EmptiedOutputListsGetEveryNameBackWithTheirTypesRange)
{
    ObjectDefaultRestorer restorer;
    // Two writes: the display's empty map, then the restorer's refill.
    EXPECT_EQ(Edit("JoystickOutputs", ProportionalOutputMap{}), 2u);
    EXPECT_EQ(Outputs("JoystickOutputs"), (ProportionalOutputMap{{"Plow", {20, 55}}, {"Wing", {20, 55}}}));
    EXPECT_EQ(Edit("OnOffOutputs", ProportionalOutputMap{}), 2u);
    EXPECT_EQ(Outputs("OnOffOutputs"), (ProportionalOutputMap{{"Lights", {0, 100}}, {"Strobe", {0, 100}}}));
    EXPECT_EQ(Edit("Spinner1Outputs", ProportionalOutputMap{}), 2u);
    EXPECT_EQ(Outputs("Spinner1Outputs"), (ProportionalOutputMap{{"Spinner", {20, 50}}, {"SpinnerB", {20, 50}}}));
}

TEST_F(ObjectDefaultRestorers, WithAUsbDriveAChangedListKeepsExactlyTheConfiguredNames)
{
    ObjectDefaultRestorer restorer;
    Write<bool>("USB_DriveDetected", true);
    // "Imported" is dropped, SpinnerB comes back with its start-up range {25,75}, and Spinner
    // keeps its edited range.
    EXPECT_EQ(Edit("Spinner1Outputs", ProportionalOutputMap{{"Spinner", {10, 60}}, {"Imported", {1, 2}}}), 2u);
    EXPECT_EQ(Outputs("Spinner1Outputs"), (ProportionalOutputMap{{"Spinner", {10, 60}}, {"SpinnerB", {25, 75}}}));
    // The corrected list is the new reference.
    EXPECT_EQ(Edit("Spinner1Outputs", ProportionalOutputMap{{"SpinnerB", {25, 75}}}), 2u);
    // Spinner's {10,60} comes from the corrected list, not from its start-up {30,70}.
    EXPECT_EQ(Outputs("Spinner1Outputs"), (ProportionalOutputMap{{"Spinner", {10, 60}}, {"SpinnerB", {25, 75}}}));
    // A list with the configured names stands as edited.
    EXPECT_EQ(Edit("Spinner1Outputs", ProportionalOutputMap{{"Spinner", {11, 61}}, {"SpinnerB", {26, 76}}}), 1u);
    EXPECT_EQ(Outputs("Spinner1Outputs"), (ProportionalOutputMap{{"Spinner", {11, 61}}, {"SpinnerB", {26, 76}}}));
}

TEST_F(ObjectDefaultRestorers, WithoutAUsbDriveEditsOfANonEmptyListStand)
{
    ObjectDefaultRestorer restorer;
    // Without a drive, dropping SpinnerB is accepted.
    EXPECT_EQ(Edit("Spinner1Outputs", ProportionalOutputMap{{"Spinner", {30, 70}}}), 1u);
    EXPECT_EQ(Outputs("Spinner1Outputs"), (ProportionalOutputMap{{"Spinner", {30, 70}}}));
    // Emptied, it gets back every name it had at start-up.
    Edit("Spinner1Outputs", ProportionalOutputMap{});
    // The refill uses both start-up names, not the one-name list that stood just before.
    EXPECT_EQ(Outputs("Spinner1Outputs"), (ProportionalOutputMap{{"Spinner", {20, 50}}, {"SpinnerB", {20, 50}}}));
}

TEST_F(ObjectDefaultRestorers, AListEmptyAtStartUpIsNeverRefilled)
{
    ObjectDefaultRestorer restorer;
    Write<bool>("USB_DriveDetected", true);
    // This list had no names at start-up, so even with a drive its edits stand.
    EXPECT_EQ(Edit("AugerForwardOutputs", ProportionalOutputMap{{"Auger", {20, 50}}}), 1u);
    EXPECT_EQ(Edit("AugerForwardOutputs", ProportionalOutputMap{}), 1u);
    EXPECT_TRUE(Outputs("AugerForwardOutputs").empty());
}

TEST_F(ObjectDefaultRestorers, VoltageSensorListKeepsItsStartUpLength)
{
    ObjectDefaultRestorer restorer;
    // A shorter list is padded: slots 2 and 3 get the defaults.
    EXPECT_EQ(Edit(VoltageSensors, LinearAnalogSensorInfoList{Sensor("Wing", 9)}), 2u);
    EXPECT_EQ(Read<LinearAnalogSensorInfoList>(VoltageSensors),
              (LinearAnalogSensorInfoList{Sensor("Wing", 9), DefaultVoltageSensor(2), DefaultVoltageSensor(3)}));

    const LinearAnalogSensorInfoList grown{Sensor("A", 1), Sensor("B", 2), Sensor("C", 3), Sensor("D", 4), Sensor("E", 5)};
    // A longer list is cut back to its first three entries.
    EXPECT_EQ(Edit(VoltageSensors, grown), 2u);
    EXPECT_EQ(Read<LinearAnalogSensorInfoList>(VoltageSensors),
              (LinearAnalogSensorInfoList{Sensor("A", 1), Sensor("B", 2), Sensor("C", 3)}));

    // A list of the start-up length stands as written.
    EXPECT_EQ(Edit(VoltageSensors, LinearAnalogSensorInfoList{Sensor("X", 1), Sensor("Y", 2), Sensor("Z", 3)}), 1u);
}

TEST_F(ObjectDefaultRestorers, EmptyCurrentSensorListGetsTheHubInput)
{
    const LinearAnalogSensorInfoList hubInput{{"HUB IN4", "MA", 0, 20, 0, 20, 1}};
    ObjectDefaultRestorer restorer;
    // An empty list at start-up is filled as soon as the restorer is built.
    EXPECT_EQ(Read<LinearAnalogSensorInfoList>(CurrentSensors), hubInput); // empty at start-up
    const LinearAnalogSensorInfoList other{{"Pressure", "MA", 4, 20, 0, 3000, 1}, {"Level", "MA", 4, 20, 0, 100, 1}};
    // Unlike the voltage list, this one keeps a length of two.
    EXPECT_EQ(Edit(CurrentSensors, other), 1u);
    EXPECT_EQ(Read<LinearAnalogSensorInfoList>(CurrentSensors), other);
    // Emptying it again brings back the single hub entry.
    EXPECT_EQ(Edit(CurrentSensors, LinearAnalogSensorInfoList{}), 2u);
    EXPECT_EQ(Read<LinearAnalogSensorInfoList>(CurrentSensors), hubInput);
}

} // namespace
