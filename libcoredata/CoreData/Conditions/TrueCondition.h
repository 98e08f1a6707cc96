#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// Always true; watches nothing and never emits.
class TrueCondition : public ICondition {
public:
    bool Evaluate() override;
};

// A new true condition on every call.
ConditionPtr MakeTrueCondition();

} // namespace CoreData
