/*
 * ANDs two conditions and skips the second when the first is false.
 */
#include "CoreData/Conditions/AndCondition.h"

namespace CoreData {

bool AndCondition::Evaluate()
{
    return first->Evaluate() && second->Evaluate();
}

} // namespace CoreData
