/*
 * Supplies the shared re-evaluation step: evaluate, then always emit the result.
 */
#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

ICondition::~ICondition() = default;

void ICondition::Reevaluate()
{
    Changed(Evaluate());
}

} // namespace CoreData
