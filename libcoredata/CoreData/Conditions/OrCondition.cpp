#include "CoreData/Conditions/OrCondition.h"

namespace CoreData {

OrCondition::OrCondition(const ConditionPtr& first, const ConditionPtr& second) : first(first), second(second)
{
    firstConnection = first->Changed.connect([this](bool) { Reevaluate(); });
    secondConnection = second->Changed.connect([this](bool) { Reevaluate(); });
}

bool OrCondition::Evaluate()
{
    return first->Evaluate() || second->Evaluate();
}

} // namespace CoreData
