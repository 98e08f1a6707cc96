#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"

#include <functional>
#include <memory>

namespace CoreData {

// Builders of value conditions, for T = int, double, std::string and bool.
//
// The condition takes over the change handler of each handle given to it and
// emits on every report of the handle, with the comparison at that moment. Give
// each builder handles of its own and keep no copies (two separate handles of one
// item for two conditions over it).
//
//   auto low = DatumLessThanValue<double>(factory->Get<double>("BatteryVoltage"), 10.0);

// Keeps the constant out of the deduction of T, so that a literal converts to it.
template <typename T>
struct ComparedValue {
    using Type = T;
};

// item > constant, item < constant, item == constant.
template <typename T>
ConditionPtr DatumGreaterThanValue(const std::shared_ptr<Datum<T>>& datum,
                                   const typename ComparedValue<T>::Type& value);
template <typename T>
ConditionPtr DatumLessThanValue(const std::shared_ptr<Datum<T>>& datum, const typename ComparedValue<T>::Type& value);
template <typename T>
ConditionPtr DatumEqualToValue(const std::shared_ptr<Datum<T>>& datum, const typename ComparedValue<T>::Type& value);

// first > second, first < second, first == second; emits when either reports.
template <typename T>
ConditionPtr DatumGreaterThanDatum(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second);
template <typename T>
ConditionPtr DatumLessThanDatum(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second);
template <typename T>
ConditionPtr DatumEqualToDatum(const std::shared_ptr<Datum<T>>& first, const std::shared_ptr<Datum<T>>& second);

// function() == constant; never emits by itself (int only).
template <typename T>
ConditionPtr FunctionEqualToValue(const std::function<T()>& function, const typename ComparedValue<T>::Type& value);

// function() > constant, re-evaluated on each emission of the trigger (int only).
template <typename T>
ConditionPtr TriggeredGreaterThanValue(const std::function<T()>& function,
                                       const typename ComparedValue<T>::Type& value,
                                       boost::signals2::signal<void()>& trigger);

} // namespace CoreData
