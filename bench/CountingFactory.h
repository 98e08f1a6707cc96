/*
 * A LocalTestFactory that counts the traffic reaching the store. For every value type it overrides
 * the declare and get methods, bumps the matching counter and then forwards to the base method of
 * the same name, so the stored behaviour stays unchanged. A benchmark reads declares and gets
 * after a run to see how many declarations and lookups reached the store.
 */
#pragma once

#include "support/LocalTestFactory.h"

#include <cstddef>
#include <memory>
#include <string>

namespace coredata::bench {

// Counts the declarations and gets that reach the store.
class CountingFactory : public coredata::test::LocalTestFactory {
public:
// Expands to one Declare/Get override pair for a Type and Word; the counter is incremented before
// the base call, so a call that throws is still counted.
#define COUNTING_SLOTS(Type, Word)                                                                                    \
    void Declare##Word##Datum(const std::string& name, Type initial) override                                       \
    {                                                                                                                \
        ++declares;                                                                                                  \
        LocalTestFactory::Declare##Word##Datum(name, initial);                                                       \
    }                                                                                                                \
    std::shared_ptr<CoreData::Datum<Type>> Get##Word##Datum(const std::string& name) override                        \
    {                                                                                                                \
        ++gets;                                                                                                      \
        return LocalTestFactory::Get##Word##Datum(name);                                                             \
    }
    // The value-type list macro is given COUNTING_SLOTS to generate the overrides, and the name is
    // undefined right after so that it does not leak into including files.
    COREDATA_STORE_VALUE_TYPES(COUNTING_SLOTS)
#undef COUNTING_SLOTS

    std::size_t declares = 0;
    // Both counters start at zero and only grow, so a count for one loop is the difference of two
    // readings.
    std::size_t gets = 0;
};

} // namespace coredata::bench
