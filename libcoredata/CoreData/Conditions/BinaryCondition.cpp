#include "CoreData/Conditions/BinaryCondition.h"

#include <stdexcept>

namespace CoreData {

BinaryCondition::BinaryCondition(const ConditionPtr& first, const ConditionPtr& second) : first(first), second(second)
{
    // A builder answers a number it does not know with an empty handle.
    if (!first.get() || !second.get())
        throw std::invalid_argument("Cannot build an AND or OR of an empty condition handle");
    firstConnection = first->Changed.connect([this](bool) { Reevaluate(); });
    secondConnection = second->Changed.connect([this](bool) { Reevaluate(); });
}

} // namespace CoreData
