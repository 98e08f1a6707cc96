#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// Always false; watches nothing and never emits.
class FalseCondition : public ICondition {
public:
    bool Evaluate() override;
};

// A new false condition on every call.
ConditionPtr MakeFalseCondition();

} // namespace CoreData
