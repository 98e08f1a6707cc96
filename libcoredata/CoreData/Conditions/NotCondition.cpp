#include "CoreData/Conditions/NotCondition.h"

namespace CoreData {

NotCondition::NotCondition(const ConditionPtr& input) : input(input)
{
    connection = input->Changed.connect([this](bool) { Reevaluate(); });
}

bool NotCondition::Evaluate()
{
    return !input->Evaluate();
}

} // namespace CoreData
