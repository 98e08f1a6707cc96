/*
 * Holds one handle to the unit-system item and turns each of its change notifications into
 * UnitSystemChangedSignal; the static helpers all go through the single function-local instance.
 */
#include "CoreData/Units/UnitConverter.h"

#include "CoreData/Factory.h"

namespace CoreData {

namespace {

const char* const UnitSystemItem = "Config_UnitSystem";

} // namespace

UnitConverter::UnitConverter()
{
    Attach();
}

UnitConverter::~UnitConverter() = default;

UnitConverter& UnitConverter::Instance()
{
    static UnitConverter converter;
    return converter;
}

void UnitConverter::Attach()
{
    unitSystem = Factory::latest()->Get<int>(UnitSystemItem);
    // Assigning the handler replaces whatever handler the handle had; this stays valid because the
    // instance lives until program exit.
    unitSystem->changed = [this](Datum<int>&, const int&) { OnUnitSystemChanged(); };
}

void UnitConverter::OnUnitSystemChanged()
{
    UnitSystemChangedSignal();
}

int UnitConverter::IsEnglish()
{
    // The raw int is returned: a stored 2 gives 2, which Label treats as English.
    return Instance().unitSystem->Read();
}

std::string UnitConverter::Label(const Unit* unit)
{
    return IsEnglish() ? unit->EnglishLabel() : unit->MetricLabel();
}

void UnitConverter::Reconnect()
{
    Instance().Attach();
}

} // namespace CoreData
