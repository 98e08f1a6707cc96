#pragma once

#include "CoreData/Conditions/ICondition.h"

#include <functional>

namespace CoreData {

// The result of a caller's function. Without a trigger it emits only when
// somebody calls Reevaluate; with one it re-evaluates on each emission of the
// trigger (a signal the caller owns) until the condition is destroyed.
class FunctionBasedCondition : public ICondition {
public:
    using Function = std::function<bool()>;
    using Trigger = boost::signals2::signal<void()>;

    explicit FunctionBasedCondition(Function function);
    FunctionBasedCondition(Function function, Trigger& trigger);

    // Throws std::bad_function_call when the function is empty.
    bool Evaluate() override;

private:
    Function function;
    boost::signals2::scoped_connection triggerConnection;
};

} // namespace CoreData
