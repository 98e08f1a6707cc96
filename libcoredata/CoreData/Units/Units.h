/*
 * Lists the display units once as an X-macro, one row each of key, conversion, metric label and
 * English label. This header expands the list into one final Unit subclass per row, and Unit.cpp
 * expands the same list into method bodies, instances and the registry map, so a new row is enough
 * to add a unit. Each conversion is an expression in x pasted into ToEnglish as written: Celsius
 * with x = 100 gives 32 + 100 * 1.8 = 212 labelled "F", and Millimeters with x = 254 gives 10
 * labelled "in". Meters and METERS convert alike and differ only in the case of their labels and
 * keys.
 */
#pragma once

#include "CoreData/Units/Unit.h"

namespace CoreData {

// The units as (key, conversion of the metric value x, metric label, English
// label), in registration order. Each key K names the class CoreData::KUnit.
#define COREDATA_UNITS(UNIT)                                                            \
    UNIT(None, x, "", "")                                                              \
    UNIT(Tons, x * 1.10231131, "T", "T")                                               \
    UNIT(Celsius, 32 + x * 1.8, "C", "F")                                              \
    UNIT(KilogramsPerKilometer, x * 3.54799619, "KG/KM", "LB/MI")                      \
    UNIT(KilogramsPerLaneKilometer, x * 3.54799619, "KG/LKM", "LBS/LMI")               \
    UNIT(LitersPerKilometer, x * 0.425143707, "L/KM", "GAL/MI")                        \
    UNIT(LitersPerTon, x * 0.239652855, "L/T", "GAL/T")                                \
    UNIT(Liters, x * 0.264172052, "L", "GAL")                                          \
    UNIT(Milliamps, x, "mA", "mA")                                                     \
    UNIT(Hertz, x, "Hz", "Hz")                                                         \
    UNIT(KilometersPerHour, x * 0.621371192, "KPH", "MPH")                             \
    UNIT(KilogramsPerRevolution, x * 2.20462262, "KG/rev", "LB/rev")                   \
    UNIT(MillilitersPerRevolution, x * 0.0338140227, "mL/rev", "oz/rev")               \
    UNIT(Seconds, x, "s", "s")                                                         \
    UNIT(Meters, x * 3.2808399, "m", "ft")                                             \
    UNIT(METERS, x * 3.2808399, "M", "FT")                                             \
    UNIT(Millimeters, x / 25.4, "mm", "in")                                            \
    UNIT(Centimeters, x * 0.393700787, "cm", "in")                                     \
    UNIT(PulsesPerKilometer, x * 1.609344, "PULSES/KM", "PULSES/MI")                   \
    UNIT(Volts, x, "V", "V")                                                           \
    UNIT(Kilometers, x * 0.621371192, "KM", "MI")                                      \
    UNIT(Kilograms, x * 2.20462262, "KG", "LBS")                                       \
    UNIT(RPM, x, "RPM", "RPM")                                                         \
    UNIT(Kilopascals, x * 0.14503773773, "kPa", "PSI")                                 \
    UNIT(MetersCubedPerRevolution, x * 35.3146667, "m^3/rev", "ft^3/rev")              \
    UNIT(CentimetersCubedPerRevolution, x * 0.0610237441, "cc/rev", "in^3/rev")        \
    UNIT(DutyCycle, x, "%", "%")                                                       \
    UNIT(Counts, x, "cnts", "cnts")                                                    \
    UNIT(KilogramsPerLiter, x * 8.34540445, "kg/L", "lb/gal")

// Only declarations are generated here; the bodies come from the same row in Unit.cpp, so a row's
// key must be a valid identifier fragment.
#define COREDATA_DECLARE_UNIT(Key, conversion, metricLabel, englishLabel) \
    class Key##Unit final : public Unit {                                 \
    public:                                                               \
        double ToEnglish(double x) const override;                        \
        std::string MetricLabel() const override;                         \
        std::string EnglishLabel() const override;                        \
    };
// Each row yields one class named after its key, for example PulsesPerKilometerUnit.
COREDATA_UNITS(COREDATA_DECLARE_UNIT)
#undef COREDATA_DECLARE_UNIT

} // namespace CoreData
