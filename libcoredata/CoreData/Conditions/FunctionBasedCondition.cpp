/*
 * Wraps a caller's function as a condition and can re-evaluate it on a trigger signal.
 */
#include "CoreData/Conditions/FunctionBasedCondition.h"

#include <utility>

namespace CoreData {

FunctionBasedCondition::FunctionBasedCondition(Function function) : function(std::move(function)) {}

FunctionBasedCondition::FunctionBasedCondition(Function function, Trigger& trigger) : function(std::move(function))
{
    // The scoped connection disconnects when this condition is destroyed.
    triggerConnection = trigger.connect([this] { Reevaluate(); });
}

bool FunctionBasedCondition::Evaluate()
{
    return function();
}

} // namespace CoreData
