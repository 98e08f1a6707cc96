#pragma once

#include "behaviours/LinearCalibration.h"
#include "behaviours/SystemBehavior.h"
#include "CoreData/Datum.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/WriteCachedDatum.h"

#include <functional>
#include <memory>
#include <string>

// The position of a large hydraulic wing from its analog sensor: entry 1 of
// "Config_LargeWing" maps the raw value onto the sensor's travel, and the curve of the
// wing type maps the travel onto the position "LargeWing_Current". "LargeWing_Error"
// is set for a raw value more than 2 raw units below the range or an unusable
// calibration; the position then keeps its value. Only the type "Tenco 22ft" has a
// curve: with any other type no position is published. An empty calibration list gets
// a default entry. Until the calibration has been read the wing reports an error.
class LargeWing : public SystemBehavior {
public:
    // The raw unit text and raw range of the sensor input ("mA", 4 to the milliamp
    // maximum, or "V", 0 to the voltage maximum). Sets "LargeWing_InUse" and
    // "Config_LargeWingInputUnits". A missing "Config_LargeWing" throws
    // CoreData::Factory::InvalidName.
    LargeWing(const std::string& unit, double rawLow, double rawHigh);

    // Binds the raw input, replacing the earlier one, and evaluates. A missing
    // data-store item throws CoreData::Factory::InvalidName and keeps the earlier input.
    void SetInput(const std::string& name, bool local);

    // Selects the wing type's curve and publishes its limits ("LargeWing_Max",
    // "LargeWing_Min", which must exist), then reads the calibration and follows it.
    void SetType(const std::string& type);

    // Reads entry 1 of the calibration list, storing the default entry first when the
    // list has none, and evaluates.
    void Configure();
    void Evaluate();
    void StoreDefaultCalibration();

    void Accept(BehaviorVisitor& visitor) override;

private:
    void FollowCalibration();

    LinearCalibration m_Line;
    CoreData::LinearAnalogSensorInfo m_DefaultCalibration;
    std::function<double(double)> m_Curve;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Error;
    std::shared_ptr<CoreData::Datum<double>> m_Input;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_Position;
    std::shared_ptr<CoreData::Datum<CoreData::LinearAnalogSensorInfoList>> m_Calibration;
};
