/*
 * Expands COREDATA_UNITS three times: into each unit's method bodies, into one instance per unit,
 * and into the key-to-instance map that Get searches.
 */
#include "CoreData/Units/Unit.h"

#include "CoreData/Factory.h"
#include "CoreData/Units/UnitConverter.h"
#include "CoreData/Units/Units.h"
#include "kit/Log.h"

namespace CoreData {

#define COREDATA_DEFINE_UNIT(Key, conversion, metricLabel, englishLabel)   \
    double Key##Unit::ToEnglish(double x) const { return conversion; }     \
    std::string Key##Unit::MetricLabel() const { return metricLabel; }     \
    std::string Key##Unit::EnglishLabel() const { return englishLabel; }
COREDATA_UNITS(COREDATA_DEFINE_UNIT)
#undef COREDATA_DEFINE_UNIT

namespace {

// The instances sit in an unnamed namespace, so other files can reach them only through
// s_DefinedUnits or Get.
#define COREDATA_UNIT_INSTANCE(Key, conversion, metricLabel, englishLabel) Key##Unit the##Key;
COREDATA_UNITS(COREDATA_UNIT_INSTANCE)
#undef COREDATA_UNIT_INSTANCE

} // namespace

// The registry and then the signal, in this order, in one initialisation.
const std::map<std::string, Unit*> Unit::s_DefinedUnits = {
#define COREDATA_UNIT_ENTRY(Key, conversion, metricLabel, englishLabel) {#Key, &the##Key},
    COREDATA_UNITS(COREDATA_UNIT_ENTRY)
#undef COREDATA_UNIT_ENTRY
};

boost::signals2::signal<void()> UnitSystemChangedSignal;

Unit* Unit::Get(const std::string& name)
{
    auto found = s_DefinedUnits.find(name);
    if (found != s_DefinedUnits.end())
        return found->second;

    // The fatal flag is set and logged, yet the identity unit is still returned, so the caller
    // goes on with unconverted values and empty labels.
    Factory::latest()->Get<bool>("FatalSystemError")->Write(true);
    kit::Log::Critical("Unit::Get(const string& name) s_DefinedUnits.count(%s) == 0", name.c_str());
    return &theNone;
}

} // namespace CoreData
