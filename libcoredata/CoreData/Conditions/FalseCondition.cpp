/*
 * A constant-false condition and its builder; it never emits Changed.
 */
#include "CoreData/Conditions/FalseCondition.h"

namespace CoreData {

bool FalseCondition::Evaluate()
{
    return false;
}

ConditionPtr MakeFalseCondition()
{
    return std::make_shared<FalseCondition>();
}

} // namespace CoreData
