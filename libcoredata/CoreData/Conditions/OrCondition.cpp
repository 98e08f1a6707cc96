/*
 * Combines two conditions by OR, reading the second only when the first is false.
 */
#include "CoreData/Conditions/OrCondition.h"

namespace CoreData {

bool OrCondition::Evaluate()
{
    return first->Evaluate() || second->Evaluate();
}

} // namespace CoreData
