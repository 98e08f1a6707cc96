#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace CoreData {

// Builders of conditions and their combinations. Each returns a new condition
// that is already subscribed to its inputs and has emitted nothing.
//
// A data-item handle has a single change handler, which a condition over it takes
// over: fetch a handle for each condition and keep no copy of it. The by-name
// builders do that themselves.
//
// Beware: with these operators in scope, !handle builds a NOT condition of a
// ConditionPtr (and handle == nullptr, which the standard library spells with !,
// does not compile). Test a ConditionPtr for emptiness with handle.get() or
// if (handle).

// The value of the bool item behind the handle.
ConditionPtr MakeDatumCondition(const std::shared_ptr<Datum<bool>>& datum);
// Over a new handle of the data store's bool item; the factory's errors pass on.
ConditionPtr MakeDatumConditionByName(const std::string& name);
// Over a new handle of the in-process bool item, which hears its own writes.
ConditionPtr MakeLocalDatumConditionByName(const std::string& name);
// NOT of MakeDatumConditionByName.
ConditionPtr MakeNotDatumConditionByName(const std::string& name);

// The function's result; emits only when somebody calls Reevaluate.
ConditionPtr MakeFunctionCondition(const std::function<bool()>& function);
// The function's result, re-evaluated on each emission of the trigger.
ConditionPtr MakeTriggeredFunctionCondition(const std::function<bool()>& function,
                                            boost::signals2::signal<void()>& trigger);

ConditionPtr MakeAndCondition(const ConditionPtr& first, const ConditionPtr& second);
ConditionPtr MakeOrCondition(const ConditionPtr& first, const ConditionPtr& second);
// std::invalid_argument when the input is an empty handle.
ConditionPtr MakeNotCondition(const ConditionPtr& input);

ConditionPtr operator&&(const ConditionPtr& first, const ConditionPtr& second);
ConditionPtr operator||(const ConditionPtr& first, const ConditionPtr& second);
// A template so that it takes a ConditionPtr only and leaves the negation of
// other shared pointers (of derived conditions among them) to the language.
template <typename Handle, typename = std::enable_if_t<std::is_same_v<Handle, ConditionPtr>>>
ConditionPtr operator!(const Handle& input)
{
    return MakeNotCondition(input);
}

} // namespace CoreData
