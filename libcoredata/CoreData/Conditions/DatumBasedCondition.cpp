/*
 * Turns a bool data item into a condition that re-evaluates whenever its handle reports.
 */
#include "CoreData/Conditions/DatumBasedCondition.h"

namespace CoreData {

DatumBasedCondition::DatumBasedCondition(const std::shared_ptr<Datum<bool>>& datum) : datum(datum)
{
    datum->changed = [this](Datum<bool>&, const bool&) { Reevaluate(); };
}

DatumBasedCondition::~DatumBasedCondition()
{
    // The handler captures this, so clearing it stops calls into a destroyed object.
    datum->changed = nullptr;
}

bool DatumBasedCondition::Evaluate()
{
    return datum->Read();
}

} // namespace CoreData
