/*
 * A constant-true condition, and a builder that returns a new instance on each call.
 */
#include "CoreData/Conditions/TrueCondition.h"

namespace CoreData {

bool TrueCondition::Evaluate()
{
    return true;
}

ConditionPtr MakeTrueCondition()
{
    return std::make_shared<TrueCondition>();
}

} // namespace CoreData
