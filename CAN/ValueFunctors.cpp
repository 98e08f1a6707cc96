/*
 * Implements the scale converters and TruncateToInt. Both retrieve converters pass their quotient
 * through TruncateToInt.
 */
#include "CAN/ValueFunctors.h"

#include <cmath>
#include <limits>

int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // The limits are compared as doubles before any cast, so a quotient of 3e9 gives INT_MAX
    // instead of an out-of-range cast.
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

double AssignValueFunctor::operator()(int raw) const
{
    return raw * scale;
}

int RetrieveValueFunctor::operator()(double value) const
{
    return TruncateToInt(value / scale);
}

double RoundingAssignValueFunctor::operator()(int raw) const
{
    return std::round(raw * scale);
}

int RoundingRetrieveValueFunctor::operator()(double value) const
{
    // The quotient is rounded before truncation: 7.5 / 1 gives 8 here, while RetrieveValueFunctor
    // gives 7.
    return TruncateToInt(std::round(value / scale));
}
