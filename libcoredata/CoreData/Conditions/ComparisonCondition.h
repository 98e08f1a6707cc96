#pragma once

#include "CoreData/Conditions/ValueCondition.h"

#include <functional>
#include <string>

namespace CoreData {

// A value condition with a fixed strict relation; may re-evaluate on the
// emissions of a trigger signal while it lives.
//
// The relations are the types' own operators: ints compare signed; doubles as
// IEEE values, so NaN makes every relation false and 0.0 equals -0.0; texts
// bytewise as unsigned, a proper prefix first; for bools only true > false.
template <typename T, typename Relation>
class ComparisonCondition : public ValueCondition<T> {
public:
    using Trigger = boost::signals2::signal<void()>;
    using ValueCondition<T>::ValueCondition;

    bool Compare(const T& leftValue, const T& rightValue) override { return Relation()(leftValue, rightValue); }

    // Re-evaluates on each emission of the trigger from now on, after the
    // trigger's earlier slots, until this condition is destroyed.
    void ConnectTrigger(Trigger& trigger)
    {
        triggerConnection = trigger.connect([this] { this->Reevaluate(); });
    }

private:
    boost::signals2::scoped_connection triggerConnection;
};

template <typename T>
using GreaterThanCondition = ComparisonCondition<T, std::greater<T>>;
template <typename T>
using LessThanCondition = ComparisonCondition<T, std::less<T>>;
template <typename T>
using EqualToCondition = ComparisonCondition<T, std::equal_to<T>>;

#define COREDATA_COMPARISON_CONDITIONS(Type)                                  \
    extern template class ComparisonCondition<Type, std::greater<Type>>;      \
    extern template class ComparisonCondition<Type, std::less<Type>>;         \
    extern template class ComparisonCondition<Type, std::equal_to<Type>>;
COREDATA_COMPARISON_CONDITIONS(int)
COREDATA_COMPARISON_CONDITIONS(double)
COREDATA_COMPARISON_CONDITIONS(std::string)
COREDATA_COMPARISON_CONDITIONS(bool)
#undef COREDATA_COMPARISON_CONDITIONS

} // namespace CoreData
