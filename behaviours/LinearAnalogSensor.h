#pragma once

#include "behaviours/LinearCalibration.h"
#include "behaviours/SystemBehavior.h"
#include "CoreData/Datum.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>
#include <string>

// Scales a raw analog input (volts, or milliamps for the one milliamp sensor) onto
// engineering units with the straight line of entry <n> of its calibration list
// ("Config_LinearAnalogSensors_V" or "Config_LinearAnalogSensors_mA"). Publishes the
// value ("LinearAnalogSensor<n>", "LinearAnalogSensor_mA<n>") and an error flag (the
// value's name followed by "Error"), which is set, with the value kept, for a raw value
// outside the calibrated range or an unusable calibration. Until its entry has been
// read the sensor has no calibration and reports an error.
class LinearAnalogSensor : public SystemBehavior {
public:
    // A missing calibration list throws CoreData::Factory::InvalidName.
    LinearAnalogSensor(std::uint8_t number, bool milliamp);

    // True for a voltage sensor of that number; the milliamp sensor never matches.
    bool Matches(unsigned int number) const { return !m_Milliamp && number == m_Number; }

    // Binds the raw input, replacing the earlier one, and scales it. A missing
    // data-store item throws CoreData::Factory::InvalidName and keeps the earlier input.
    void SetInput(const std::string& name, bool local);

    // Takes the sensor's entry of the list, when the list has one, and scales again.
    void Configure();
    // Scales the raw input, when one is bound.
    void Scale();

    void Accept(BehaviorVisitor& visitor) override;

private:
    bool m_Milliamp;
    std::uint8_t m_Number;
    LinearCalibration m_Line;
    std::shared_ptr<CoreData::Datum<double>> m_Input;
    std::shared_ptr<CoreData::WriteCachedDatum<double>> m_Value;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Error;
    std::shared_ptr<CoreData::Datum<CoreData::LinearAnalogSensorInfoList>> m_Calibration;
};
