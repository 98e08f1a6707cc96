#include "CoreData/Conditions/AndCondition.h"

namespace CoreData {

AndCondition::AndCondition(const ConditionPtr& first, const ConditionPtr& second) : first(first), second(second)
{
    firstConnection = first->Changed.connect([this](bool) { Reevaluate(); });
    secondConnection = second->Changed.connect([this](bool) { Reevaluate(); });
}

bool AndCondition::Evaluate()
{
    return first->Evaluate() && second->Evaluate();
}

} // namespace CoreData
