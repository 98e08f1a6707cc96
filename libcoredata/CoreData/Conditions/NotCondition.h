#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// The negation of its input; re-evaluates on every emission of the input.
class NotCondition : public ICondition {
public:
    // std::invalid_argument when the input is an empty handle.
    explicit NotCondition(const ConditionPtr& input);

    bool Evaluate() override;

private:
    boost::signals2::scoped_connection connection;
    ConditionPtr input;
};

} // namespace CoreData
