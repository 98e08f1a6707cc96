/*
 * Wraps the construction of each condition type in make_shared, so callers hold only a
 * ConditionPtr. The by-name builders fetch a fresh data-item handle on each call, and the
 * DatumBasedCondition then owns that handle and its change handler. The && and || operators just
 * forward to the AND and OR builders.
 */
#include "CoreData/Conditions/ConditionBuilders.h"

#include "CoreData/Conditions/AndCondition.h"
#include "CoreData/Conditions/DatumBasedCondition.h"
#include "CoreData/Conditions/FunctionBasedCondition.h"
#include "CoreData/Conditions/NotCondition.h"
#include "CoreData/Conditions/OrCondition.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

namespace CoreData {

ConditionPtr MakeDatumCondition(const std::shared_ptr<Datum<bool>>& datum)
{
    return std::make_shared<DatumBasedCondition>(datum);
}

ConditionPtr MakeDatumConditionByName(const std::string& name)
{
    // Each call fetches a new handle, so two conditions over one name never compete for a single
    // handle's only change handler.
    return MakeDatumCondition(Factory::latest()->Get<bool>(name));
}

ConditionPtr MakeLocalDatumConditionByName(const std::string& name)
{
    return MakeDatumCondition(LocalFactory::GetDatum<bool>(name, false));
}

ConditionPtr MakeNotDatumConditionByName(const std::string& name)
{
    return MakeNotCondition(MakeDatumConditionByName(name));
}

ConditionPtr MakeFunctionCondition(const std::function<bool()>& function)
{
    return std::make_shared<FunctionBasedCondition>(function);
}

ConditionPtr MakeTriggeredFunctionCondition(const std::function<bool()>& function,
                                            boost::signals2::signal<void()>& trigger)
{
    return std::make_shared<FunctionBasedCondition>(function, trigger);
}

ConditionPtr MakeAndCondition(const ConditionPtr& first, const ConditionPtr& second)
{
    // The BinaryCondition constructor throws std::invalid_argument when either handle is empty,
    // before it subscribes to anything.
    return std::make_shared<AndCondition>(first, second);
}

ConditionPtr MakeOrCondition(const ConditionPtr& first, const ConditionPtr& second)
{
    return std::make_shared<OrCondition>(first, second);
}

ConditionPtr MakeNotCondition(const ConditionPtr& input)
{
    return std::make_shared<NotCondition>(input);
}

// Both inputs live as long as the result, since the AND keeps its own copies of their handles.
ConditionPtr operator&&(const ConditionPtr& first, const ConditionPtr& second)
{
    return MakeAndCondition(first, second);
}

ConditionPtr operator||(const ConditionPtr& first, const ConditionPtr& second)
{
    return MakeOrCondition(first, second);
}

} // namespace CoreData
