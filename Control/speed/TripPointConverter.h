#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Enumeration.h"

#include <memory>

// Turns the operator's speedometer sensitivity, or two custom voltages, into the
// low and high trip points of the hub's speedometer input ("LowTripPoint",
// "HighTripPoint", module counts of 13.857 per volt, carried in 8 bits), and keeps
// the limits within which the custom voltages may be set 0.4 V apart.
//
// "Config_SpeedometerSensitivity", "Config_SpdLowTripPoint_V" and
// "Config_SpdHighTripPoint_V" must exist in the data store.
class TripPointConverter {
public:
    static constexpr double CountsPerVolt = 13.857;
    static constexpr double LimitGap = 0.4;

    TripPointConverter();
    TripPointConverter(const TripPointConverter&) = delete;
    TripPointConverter& operator=(const TripPointConverter&) = delete;

    // Rewrites the trip points for the current sensitivity (and, for Custom, the
    // limits); a sensitivity it does not know writes nothing.
    void UpdateTripPoints();

private:
    // The trip point of a custom voltage, clamped to 0..255; an out-of-range voltage
    // is reported once until it is back in range.
    int ToTripPoint(double volts, bool& reported, const char* which);

    std::shared_ptr<Enumeration<SpeedometerSensitivity>> m_Sensitivity;
    std::shared_ptr<CoreData::Datum<double>> m_LowVoltage;
    std::shared_ptr<CoreData::Datum<double>> m_HighVoltage;
    std::shared_ptr<CoreData::Datum<double>> m_LowVoltageMax;
    std::shared_ptr<CoreData::Datum<double>> m_HighVoltageMin;
    bool m_LowReported = false;
    bool m_HighReported = false;
};
