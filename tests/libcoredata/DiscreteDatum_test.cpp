/*
 * Checks that a DiscreteDatum starts at the type's default value and that every Write stores the
 * value. When a changed handler is set, each Write also calls it with the item and the value,
 * equal repeats included.
 */
#include "CoreData/DiscreteDatum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DiscreteDatum, EveryWriteStoresAndNotifies)
{
    auto item = CoreData::DiscreteDatum<int>::Create();
    EXPECT_EQ(item->Read(), 0);
    std::vector<int> heard;
    item->changed = [&](CoreData::Datum<int>& reporter, const int& value) {
        EXPECT_EQ(&reporter, item.get());
        heard.push_back(value);
    };
    item->Write(3);
    item->Write(3);
    EXPECT_EQ(item->Read(), 3);
    EXPECT_EQ(heard, (std::vector<int>{3, 3}));

    // Without a handler a write only stores.
    item->changed = nullptr;
    item->Write(4);
    EXPECT_EQ(item->Read(), 4);
    EXPECT_FALSE(CoreData::DiscreteDatum<bool>::Create()->Read());
}

} // namespace
