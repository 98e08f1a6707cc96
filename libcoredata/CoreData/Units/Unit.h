#pragma once

#include <map>
#include <string>

namespace CoreData {

// A display unit: converts a metric value to its English counterpart (one way
// only) and labels both. Units are stateless objects of static storage, one per
// kind, found by key with Get:
//
//   const CoreData::Unit* unit = CoreData::Unit::Get("PulsesPerKilometer");
//   double shown = CoreData::UnitConverter::IsEnglish() ? unit->ToEnglish(value) : value;
//   std::string label = CoreData::UnitConverter::Label(unit);
class Unit {
public:
    virtual double ToEnglish(double metric) const = 0;
    virtual std::string MetricLabel() const = 0;
    virtual std::string EnglishLabel() const = 0;

    // The unit registered under the key (exact, case-sensitive). An unknown key is
    // a fatal system error: "FatalSystemError" is set, a critical line naming the
    // key is logged, and the identity unit "None" is returned.
    static Unit* Get(const std::string& name);

    // Every unit by key; filled during static initialisation, never changed.
    static const std::map<std::string, Unit*> s_DefinedUnits;

protected:
    Unit() = default;
    ~Unit() = default;
};

} // namespace CoreData
