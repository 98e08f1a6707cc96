#pragma once

#include "CoreData/Conditions/BinaryCondition.h"

namespace CoreData {

// True when both inputs are; the second input is evaluated only when the first
// is true. Re-evaluates on every emission of either input.
class AndCondition : public BinaryCondition {
public:
    AndCondition(const ConditionPtr& first, const ConditionPtr& second) : BinaryCondition(first, second) {}

    bool Evaluate() override;
};

} // namespace CoreData
