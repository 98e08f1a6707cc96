#include "CoreData/Conditions/NotCondition.h"

#include <stdexcept>

namespace CoreData {

NotCondition::NotCondition(const ConditionPtr& input) : input(input)
{
    // A builder answers a number it does not know with an empty handle.
    if (!input.get())
        throw std::invalid_argument("Cannot build the NOT of an empty condition handle");
    connection = input->Changed.connect([this](bool) { Reevaluate(); });
}

bool NotCondition::Evaluate()
{
    return !input->Evaluate();
}

} // namespace CoreData
