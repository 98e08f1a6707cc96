#pragma once

#include "CoreData/Datum.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/WriteCachedDatum.h"

#include <array>
#include <memory>

// Keeps the display's configuration lists in the shape they had at start-up, after the
// configuration was read: the output list of each output type ("OnOffOutputs" to
// "TowPlowDirectOutputs") and the two linear-analog-sensor lists.
// - An emptied output list gets every name back, at 0..100 (OnOff, Switch), 20..55
//   (Joystick) or 20..50 (the spreading types). While "USB_DriveDetected" is on, a
//   changed list loses the names it should not have and gets the missing ones back with
//   their last accepted range; otherwise edits of a non-empty list stand. A list that
//   was empty at start-up is left alone.
// - "Config_LinearAnalogSensors_V" keeps its start-up number of entries: extra ones are
//   cut from the end, missing ones come back as "SENSOR <k>" (V, 0..15 in and out).
// - An empty "Config_LinearAnalogSensors_mA" gets the entry "HUB IN4" (MA, 0..20).
class ObjectDefaultRestorer {
public:
    // Reads every list now; they must exist (CoreData::Factory::InvalidName otherwise).
    ObjectDefaultRestorer();
    virtual ~ObjectDefaultRestorer();
    ObjectDefaultRestorer(const ObjectDefaultRestorer&) = delete;
    ObjectDefaultRestorer& operator=(const ObjectDefaultRestorer&) = delete;

private:
    static constexpr int OutputTypes = 22; // OutputType 0 (Error) has no list

    using OutputsItem = CoreData::WriteCachedDatum<CoreData::ProportionalOutputMap>;
    using SensorsItem = CoreData::Datum<CoreData::LinearAnalogSensorInfoList>;

    void OnOutputsChanged(int type, unsigned minimum, unsigned maximum);
    void FollowOutputs(int type, unsigned minimum, unsigned maximum);
    void OnVoltageSensorsChanged();
    void OnCurrentSensorsChanged();
    void FollowSensors();
    // Writes the list without hearing the own write.
    void WriteSensors(SensorsItem& item, const CoreData::LinearAnalogSensorInfoList& list);

    std::array<std::shared_ptr<OutputsItem>, OutputTypes> m_Outputs;
    std::array<CoreData::ProportionalOutputMap, OutputTypes> m_Defaults;
    std::shared_ptr<SensorsItem> m_VoltageSensors;
    std::shared_ptr<SensorsItem> m_CurrentSensors;
    std::size_t m_VoltageSensorCount = 0;
};
