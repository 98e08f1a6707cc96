#include "CoreData/StringsFor.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(StringsFor, DataLoggingClearDataOptions)
{
    EXPECT_EQ(StringsFor<DataLoggingClearDataOptions>::Get(NO_CLEAR), "NO_CLEAR");
    EXPECT_EQ(StringsFor<DataLoggingClearDataOptions>::Get(4), "CLEAR_DRIVER_SEASON");
    try {
        StringsFor<DataLoggingClearDataOptions>::Get(5);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "StringsFor::Get(int): value 5 not in series");
    }
}

} // namespace
