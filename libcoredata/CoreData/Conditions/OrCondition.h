#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// True when either input is; the second input is evaluated only when the first
// is false. Re-evaluates on every emission of either input.
class OrCondition : public ICondition {
public:
    OrCondition(const ConditionPtr& first, const ConditionPtr& second);

    bool Evaluate() override;

private:
    boost::signals2::scoped_connection firstConnection;
    boost::signals2::scoped_connection secondConnection;
    ConditionPtr first;
    ConditionPtr second;
};

} // namespace CoreData
