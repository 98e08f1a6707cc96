#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// A condition over two inputs that re-evaluates on every emission of either.
class BinaryCondition : public ICondition {
protected:
    BinaryCondition(const ConditionPtr& first, const ConditionPtr& second);

    ConditionPtr first;
    ConditionPtr second;

private:
    boost::signals2::scoped_connection firstConnection;
    boost::signals2::scoped_connection secondConnection;
};

} // namespace CoreData
