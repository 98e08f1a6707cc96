/*
 * Builds comparison conditions over data items, constants and functions, and explicitly
 * instantiates them for int, double, std::string and bool. Each item operand becomes a function
 * that reads the item afresh. The item's change handler is replaced with one that re-evaluates the
 * condition, so the condition follows every report of the item. The function-based builders
 * install no item handlers: one relies on a caller's trigger signal, and the other has nothing to
 * watch.
 */
#include "CoreData/Conditions/ValueConditionBuilders.h"

#include "CoreData/Conditions/ComparisonCondition.h"

#include <string>

namespace CoreData {

// These instantiations match the extern declarations of ValueCondition.h, so other units do not
// instantiate the class themselves.
template class ValueCondition<int>;
template class ValueCondition<double>;
template class ValueCondition<std::string>;
template class ValueCondition<bool>;

namespace {

template <typename T>
typename ValueCondition<T>::Operand ReadOf(const std::shared_ptr<Datum<T>>& datum)
{
    // The lambda copies the shared handle, so the operand keeps the item alive for as long as the
    // condition holds it.
    return [datum]() -> T { return datum->Read(); };
}

// The handler holds a plain pointer: the condition owns the handle, so the handle
// and its handler go before the condition does.
template <typename T>
void ReevaluateOnReport(Datum<T>& datum, ICondition* condition)
{
    datum.changed = [condition](Datum<T>&, const T&) { condition->Reevaluate(); };
}

template <typename Condition, typename T>
ConditionPtr OverDatumAndValue(const std::shared_ptr<Datum<T>>& datum, const T& value)
{
    // ValueCondition's constant constructor binds the value into the right operand.
    auto condition = std::make_shared<Condition>(ReadOf(datum), value);
    ReevaluateOnReport(*datum, condition.get());
    return condition;
}

template <typename Condition, typename T>
ConditionPtr OverTwoData(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second)
{
    auto condition = std::make_shared<Condition>(ReadOf(first), ReadOf(second));
    ReevaluateOnReport(*first, condition.get());
    // If one handle were passed as both first and second, only the second assignment would stay,
    // and it re-evaluates the same condition, so the result is unchanged.
    ReevaluateOnReport(*second, condition.get());
    return condition;
}

} // namespace

template <typename T>
ConditionPtr DatumGreaterThanValue(const std::shared_ptr<Datum<T>>& datum, const typename ComparedValue<T>::Type& value)
{
    // Example: DatumGreaterThanValue<int>(parentItem, 0) is true for a parent of 1 and false for 0
    // or -1, checked again on each report.
    return OverDatumAndValue<GreaterThanCondition<T>>(datum, value);
}

template <typename T>
ConditionPtr DatumLessThanValue(const std::shared_ptr<Datum<T>>& datum, const typename ComparedValue<T>::Type& value)
{
    return OverDatumAndValue<LessThanCondition<T>>(datum, value);
}

template <typename T>
ConditionPtr DatumEqualToValue(const std::shared_ptr<Datum<T>>& datum, const typename ComparedValue<T>::Type& value)
{
    return OverDatumAndValue<EqualToCondition<T>>(datum, value);
}

template <typename T>
ConditionPtr DatumGreaterThanDatum(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second)
{
    return OverTwoData<GreaterThanCondition<T>>(first, second);
}

template <typename T>
ConditionPtr DatumLessThanDatum(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second)
{
    return OverTwoData<LessThanCondition<T>>(first, second);
}

template <typename T>
ConditionPtr DatumEqualToDatum(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second)
{
    return OverTwoData<EqualToCondition<T>>(first, second);
}

template <typename T>
ConditionPtr FunctionEqualToValue(const std::function<T()>& function, const typename ComparedValue<T>::Type& value)
{
    return std::make_shared<EqualToCondition<T>>(function, value);
}

template <typename T>
ConditionPtr TriggeredGreaterThanValue(const std::function<T()>& function,
                                       const typename ComparedValue<T>::Type& value,
                                       boost::signals2::signal<void()>& trigger)
{
    // Unlike the item builders, there is no handle here, so re-evaluation comes only from the
    // trigger.
    auto condition = std::make_shared<GreaterThanCondition<T>>(function, value);
    condition->ConnectTrigger(trigger);
    return condition;
}

// Instantiates the three comparison classes and the six item builders for one type. Each signature
// must match its header declaration, with ComparedValue<Type>::Type being Type itself.
#define COREDATA_VALUE_CONDITIONS(Type)                                                                        \
    template class ComparisonCondition<Type, std::greater<Type>>;                                              \
    template class ComparisonCondition<Type, std::less<Type>>;                                                 \
    template class ComparisonCondition<Type, std::equal_to<Type>>;                                             \
    template ConditionPtr DatumGreaterThanValue<Type>(const std::shared_ptr<Datum<Type>>&, const Type&);       \
    template ConditionPtr DatumLessThanValue<Type>(const std::shared_ptr<Datum<Type>>&, const Type&);          \
    template ConditionPtr DatumEqualToValue<Type>(const std::shared_ptr<Datum<Type>>&, const Type&);           \
    template ConditionPtr DatumGreaterThanDatum<Type>(const std::shared_ptr<Datum<Type>>&,                     \
                                                      const std::shared_ptr<Datum<Type>>&);                    \
    template ConditionPtr DatumLessThanDatum<Type>(const std::shared_ptr<Datum<Type>>&,                        \
                                                   const std::shared_ptr<Datum<Type>>&);                       \
    template ConditionPtr DatumEqualToDatum<Type>(const std::shared_ptr<Datum<Type>>&,                         \
                                                  const std::shared_ptr<Datum<Type>>&);
COREDATA_VALUE_CONDITIONS(int)
COREDATA_VALUE_CONDITIONS(double)
COREDATA_VALUE_CONDITIONS(std::string)
COREDATA_VALUE_CONDITIONS(bool)
#undef COREDATA_VALUE_CONDITIONS

template ConditionPtr FunctionEqualToValue<int>(const std::function<int()>&, const int&);
// The function builders are instantiated for int only, so using them with another type fails at
// link time.
template ConditionPtr TriggeredGreaterThanValue<int>(const std::function<int()>&, const int&,
                                                     boost::signals2::signal<void()>&);

} // namespace CoreData
