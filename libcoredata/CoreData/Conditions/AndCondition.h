#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// True when both inputs are; the second input is evaluated only when the first
// is true. Re-evaluates on every emission of either input.
class AndCondition : public ICondition {
public:
    AndCondition(const ConditionPtr& first, const ConditionPtr& second);

    bool Evaluate() override;

private:
    boost::signals2::scoped_connection firstConnection;
    boost::signals2::scoped_connection secondConnection;
    ConditionPtr first;
    ConditionPtr second;
};

} // namespace CoreData
