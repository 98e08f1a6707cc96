/*
 * Turns the sensitivity setting into the "LowTripPoint" and "HighTripPoint" in-process items,
 * rewriting both whenever the sensitivity or either custom voltage changes. Only the Custom
 * sensitivity reads the voltages, converts each through ToTripPoint and moves the two limit items
 * so each voltage stays 0.4 V from the other.
 */
#include "Control/speed/TripPointConverter.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <cmath>

namespace {

// Preset trip points in module counts; both presets share a low of 9.
constexpr int HighSensitivityLow = 9;
constexpr int HighSensitivityHigh = 27;
constexpr int LowSensitivityLow = 9;
constexpr int LowSensitivityHigh = 55;
constexpr int MaxTripPoint = 255;

// Each write goes to a fresh handle of the in-process item.
void WriteTripPoint(const char* name, int value) { CoreData::LocalFactory::GetDatum<int>(name, false)->Write(value); }

} // namespace

TripPointConverter::TripPointConverter()
{
    CoreData::Factory& store = *CoreData::Factory::latest();
    m_Sensitivity = MakeEnumerationByName<SpeedometerSensitivity>("Config_SpeedometerSensitivity");
    m_LowVoltage = store.Get<double>("Config_SpdLowTripPoint_V");
    m_HighVoltage = store.Get<double>("Config_SpdHighTripPoint_V");
    // The limits start from the settings as read here, e.g. a high of 3.0 V gives a low maximum of
    // 2.6 V.
    m_LowVoltageMax = store.Declare<double>("SpdLowTripPointMax_V", m_HighVoltage->Read() - LimitGap);
    m_HighVoltageMin = store.Declare<double>("SpdHighTripPointMin_V", m_LowVoltage->Read() + LimitGap);

    m_Sensitivity->changed = [this](SpeedometerSensitivity) { UpdateTripPoints(); };
    m_LowVoltage->changed = [this](CoreData::Datum<double>&, const double&) { UpdateTripPoints(); };
    m_HighVoltage->changed = [this](CoreData::Datum<double>&, const double&) { UpdateTripPoints(); };
    // Called once so the trip points are written before any setting changes.
    UpdateTripPoints();
}

void TripPointConverter::UpdateTripPoints()
{
    switch (m_Sensitivity->Read()) {
    case SpeedometerSensitivity_High:
        WriteTripPoint("LowTripPoint", HighSensitivityLow);
        WriteTripPoint("HighTripPoint", HighSensitivityHigh);
        break;
    case SpeedometerSensitivity_Low:
        WriteTripPoint("LowTripPoint", LowSensitivityLow);
        WriteTripPoint("HighTripPoint", LowSensitivityHigh);
        break;
    case SpeedometerSensitivity_Custom: {
        const double low = m_LowVoltage->Read();
        const double high = m_HighVoltage->Read();
        WriteTripPoint("LowTripPoint", ToTripPoint(low, m_LowReported, "low"));
        WriteTripPoint("HighTripPoint", ToTripPoint(high, m_HighReported, "high"));
        // Only Custom moves the limits; the presets leave them as last written.
        m_LowVoltageMax->Write(high - LimitGap);
        m_HighVoltageMin->Write(low + LimitGap);
        break;
    }
    default:
        break;
    }
}

int TripPointConverter::ToTripPoint(double volts, bool& reported, const char* which)
{
    // Truncates toward zero, e.g. 2.0 V gives 27.714, so 27; 20 V gives 277.14, so 255 with an
    // error logged.
    const double counts = std::trunc(volts * CountsPerVolt);
    if (counts >= 0.0 && counts <= MaxTripPoint) {
        reported = false;
        return static_cast<int>(counts);
    }
    // The flag is cleared by the next in-range voltage, so a later excursion is logged again.
    if (!reported) {
        kit::Log::Error("Speedometer %s trip point of %f V is outside the module's range; limited", which, volts);
        reported = true;
    }
    // A voltage that is not a number fails both comparisons and gives 0.
    return counts > MaxTripPoint ? MaxTripPoint : 0;
}
