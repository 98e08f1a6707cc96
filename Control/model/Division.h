#pragma once

#include <cmath>

// The one guard every controller divides through, so that no NaN or infinity ever
// reaches a data item: a divisor of 0 or less (a setting not yet made, a zero
// interval) yields 0, as does a quotient that is not finite.
inline double DivideOrZero(double numerator, double divisor)
{
    if (!(divisor > 0.0))
        return 0.0;
    const double quotient = numerator / divisor;
    return std::isfinite(quotient) ? quotient : 0.0;
}

// The value, or 0 when it is NaN or infinite.
inline double FiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The amount that `counts` pulses of a motor carry: counts / pulses per revolution
// x the amount of one revolution (kilograms, litres). 0 for no counts, and while
// the amount per revolution is not a positive number: a displacement of 0 or less
// meters nothing, and nothing negative is ever booked.
inline double AmountFromCounts(double counts, double perRevolution, double pulsesPerRevolution)
{
    if (!(perRevolution > 0.0) || !(counts > 0.0))
        return 0.0;
    return DivideOrZero(counts * perRevolution, pulsesPerRevolution);
}
