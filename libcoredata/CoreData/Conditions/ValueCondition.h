#pragma once

#include "CoreData/Conditions/ICondition.h"

#include <functional>
#include <string>

namespace CoreData {

// A comparison of two values of one type, each read afresh through its operand
// on every evaluation: a data item, a constant or a caller's function. The
// relation is the derived class's Compare.
template <typename T>
class ValueCondition : public ICondition {
public:
    using Operand = std::function<T()>;

    // Compares the left operand with a copy of the constant.
    ValueCondition(Operand left, const T& constant)
        : left(std::move(left)), right([constant]() -> T { return constant; })
    {
    }

    // Compares two operands, left first.
    ValueCondition(Operand left, Operand right) : left(std::move(left)), right(std::move(right)) {}

    // Reads the left operand, then the right one, and compares them. An empty
    // operand throws std::bad_function_call.
    bool Evaluate() override
    {
        const T leftValue = left();
        const T rightValue = right();
        return Compare(leftValue, rightValue);
    }

    ~ValueCondition() override = default;

    virtual bool Compare(const T& leftValue, const T& rightValue) = 0;

private:
    Operand left;
    Operand right;
};

extern template class ValueCondition<int>;
extern template class ValueCondition<double>;
extern template class ValueCondition<std::string>;
extern template class ValueCondition<bool>;

} // namespace CoreData
