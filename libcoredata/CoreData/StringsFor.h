#pragma once

#include "CoreData/Enumerations.h"

#include <string>

// The fixed display texts of an enumeration kind: one read-only table per kind, keyed by value.
template <typename Kind>
class StringsFor {
public:
    // A copy of the text of `value`; throws std::out_of_range when the kind has no such value.
    static std::string Get(int value);
};

// The tables live in StringsFor.cpp; only these kinds have one.
extern template class StringsFor<DataLoggingClearDataOptions>;
extern template class StringsFor<TotalsPeriod>;
