/*
 * Records each configuration list as it stands at start-up and subscribes to it, then rewrites the
 * list when a change breaks the start-up shape. Each write clears the item's callback first, so
 * the restorer does not hear its own write, and the callback is restored afterwards, even when the
 * write throws.
 */
#include "behaviours/ObjectDefaultRestorer.h"

#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"
#include "CoreData/StringsFor.h"
#include "kit/Log.h"

#include <string>

namespace {

// The range of a refilled entry of an emptied list.
struct RefillRange {
    unsigned minimum;
    unsigned maximum;
};

// OnOff and Switch get 0..100, Joystick 20..55, and every other type 20..50.
RefillRange RefillRangeOf(int type)
{
    switch (type) {
    case OutputType_OnOff:
    case OutputType_Switch:
        return {0, 100};
    case OutputType_Joystick:
        return {20, 55};
    default:
        return {20, 50};
    }
}

CoreData::LinearAnalogSensorInfo VoltageSensor(std::size_t position)
{
    // position is 1-based, so the third sensor restored is "SENSOR 3".
    return {"SENSOR " + std::to_string(position), "V", 0, 15, 0, 15, 1};
}

} // namespace

ObjectDefaultRestorer::ObjectDefaultRestorer()
{
    kit::Log::Debug("ObjectDefaultRestorer - Keeping the start-up lists");
    for (int type = OutputType_OnOff; type < OutputTypes; ++type) {
        m_Outputs[type] = OutputsItem::Get(StringsFor<OutputType>::Get(type) + "Outputs");
        m_Defaults[type] = m_Outputs[type]->Read();
        // A type without outputs at start-up is never restored.
        if (!m_Defaults[type].empty()) {
            const RefillRange range = RefillRangeOf(type);
            // Output types are followed only when they have outputs, so the empty ones never get a
            // callback.
            FollowOutputs(type, range.minimum, range.maximum);
        }
    }
    auto factory = CoreData::Factory::latest();
    m_VoltageSensors = factory->Get<CoreData::LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_V");
    m_CurrentSensors = factory->Get<CoreData::LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA");
    // The voltage list's length at start-up is the count it is held to from then on.
    m_VoltageSensorCount = m_VoltageSensors->Read().size();
    FollowSensors();
    // Runs once now, so a current-sensor list that is already empty gets its entry at start-up.
    OnCurrentSensorsChanged();
}

ObjectDefaultRestorer::~ObjectDefaultRestorer() = default;

void ObjectDefaultRestorer::FollowOutputs(int type, unsigned minimum, unsigned maximum)
{
    // The range is captured by value, so each type keeps its own refill range in its callback.
    m_Outputs[type]->changed = [this, type, minimum, maximum](CoreData::Datum<CoreData::ProportionalOutputMap>&,
                                                             const CoreData::ProportionalOutputMap&) {
        OnOutputsChanged(type, minimum, maximum);
    };
}

void ObjectDefaultRestorer::OnOutputsChanged(int type, unsigned minimum, unsigned maximum)
{
    OutputsItem& item = *m_Outputs[type];
    const CoreData::ProportionalOutputMap& defaults = m_Defaults[type];
    CoreData::ProportionalOutputMap outputs = item.Read();
    // An emptied list gets every start-up name back with the refill range, not with the name's
    // earlier range.
    if (outputs.empty()) {
        for (const auto& entry : defaults)
            outputs[entry.first] = CoreData::ProportionalOutputInfo{minimum, maximum};
    } else {
        // Only an import from a USB drive is held to the configured names.
        if (!CoreData::Factory::latest()->Get<bool>("USB_DriveDetected")->Read())
            return;
        bool changed = false;
        for (auto it = outputs.begin(); it != outputs.end();) {
            // Names absent from the accepted list are erased; erase returns the next iterator, so
            // the loop stays valid.
            if (defaults.count(it->first) == 0) {
                it = outputs.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        for (const auto& entry : defaults)
            changed = outputs.emplace(entry.first, entry.second).second || changed;
        if (!changed)
            return;
    }
    // Without this, the write would call OnOutputsChanged again from within itself.
    item.changed = nullptr;
    try {
        item.Write(outputs);
    } catch (...) {
        FollowOutputs(type, minimum, maximum);
        throw;
    }
    // The written list becomes the accepted one, so later restores use these names and ranges.
    m_Defaults[type] = outputs;
    FollowOutputs(type, minimum, maximum);
}

void ObjectDefaultRestorer::FollowSensors()
{
    m_VoltageSensors->changed = [this](SensorsItem&, const CoreData::LinearAnalogSensorInfoList&) {
        OnVoltageSensorsChanged();
    };
    m_CurrentSensors->changed = [this](SensorsItem&, const CoreData::LinearAnalogSensorInfoList&) {
        OnCurrentSensorsChanged();
    };
}

void ObjectDefaultRestorer::WriteSensors(SensorsItem& item, const CoreData::LinearAnalogSensorInfoList& list)
{
    item.changed = nullptr;
    try {
        item.Write(list);
    } catch (...) {
        FollowSensors();
        throw;
    }
    FollowSensors();
}

void ObjectDefaultRestorer::OnVoltageSensorsChanged()
{
    CoreData::LinearAnalogSensorInfoList sensors = m_VoltageSensors->Read();
    // For example, with 4 entries at start-up, a list of 6 loses entries 5 and 6, and a list of 2
    // gets "SENSOR 3" and "SENSOR 4".
    if (sensors.size() == m_VoltageSensorCount)
        return;
    while (sensors.size() > m_VoltageSensorCount)
        sensors.pop_back();
    while (sensors.size() < m_VoltageSensorCount)
        sensors.push_back(VoltageSensor(sensors.size() + 1));
    WriteSensors(*m_VoltageSensors, sensors);
}

void ObjectDefaultRestorer::OnCurrentSensorsChanged()
{
    CoreData::LinearAnalogSensorInfoList sensors = m_CurrentSensors->Read();
    if (!sensors.empty())
        return;
    // Only an empty list is refilled; any non-empty edit stands.
    sensors.push_back({"HUB IN4", "MA", 0, 20, 0, 20, 1});
    WriteSensors(*m_CurrentSensors, sensors);
}
