#include "CoreData/Conditions/BinaryCondition.h"

namespace CoreData {

BinaryCondition::BinaryCondition(const ConditionPtr& first, const ConditionPtr& second) : first(first), second(second)
{
    firstConnection = first->Changed.connect([this](bool) { Reevaluate(); });
    secondConnection = second->Changed.connect([this](bool) { Reevaluate(); });
}

} // namespace CoreData
