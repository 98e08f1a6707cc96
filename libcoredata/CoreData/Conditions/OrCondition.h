#pragma once

#include "CoreData/Conditions/BinaryCondition.h"

namespace CoreData {

// True when either input is; the second input is evaluated only when the first
// is false. Re-evaluates on every emission of either input.
class OrCondition : public BinaryCondition {
public:
    OrCondition(const ConditionPtr& first, const ConditionPtr& second) : BinaryCondition(first, second) {}

    bool Evaluate() override;
};

} // namespace CoreData
