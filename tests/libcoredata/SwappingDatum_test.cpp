/*
 * Checks SwappingDatum<int>, which joins a bool selector and two int items: reads and writes go to
 * the item the selector picks, and its changed callback reports the selected item's value as if
 * the adapter itself had changed. A step table mixes writes to the adapter, to each item and to
 * the selector, and after each step checks both items, the adapter's read value and what was
 * reported. A second test covers writes with no callback set and items that outlive the adapter.
 */
#include "CoreData/DiscreteDatum.h"
#include "CoreData/SwappingDatum.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using CoreData::Datum;
using CoreData::DiscreteDatum;
using CoreData::SwappingDatum;

// The items are held by shared_ptr, so the test can keep them after the adapter is released.
struct Items {
    std::shared_ptr<DiscreteDatum<bool>> selector = DiscreteDatum<bool>::Create();
    std::shared_ptr<DiscreteDatum<int>> whenFalse = DiscreteDatum<int>::Create();
    std::shared_ptr<DiscreteDatum<int>> whenTrue = DiscreteDatum<int>::Create();
};

TEST(SwappingDatum, FollowsTheSelectedItem)
{
    enum Action { WriteSwapping, WriteFalseItem, WriteTrueItem, Select };
    constexpr int none = -1;
    struct Step {
        Action action;
        int value;
        int reported; // value passed to the holder, or none
        // The expected value of each item after the step; the adapter's read value must match
        // whichever one the selector picks.
        int falseItem, trueItem;
    } steps[] = {
        {WriteSwapping, 7, 7, 7, 20},
        {WriteTrueItem, 21, none, 7, 21},  // not selected: not reported
        {WriteFalseItem, 7, 7, 7, 21},     // an equal value is reported too
        {Select, 1, 21, 7, 21},            // the newly selected item's value
        {Select, 1, 21, 7, 21},            // every report of the selector counts
        {WriteSwapping, 22, 22, 7, 22},
        {WriteFalseItem, 8, none, 8, 22},
        {Select, 0, 8, 8, 22},
    };

    Items items;
    items.whenFalse->Write(10);
    items.whenTrue->Write(20);
    // Created after the items hold 10 and 20; the selector reads false at this point, so the
    // adapter starts on whenFalse and reads 10.
    auto swapping = SwappingDatum<int>::Create(items.selector, items.whenFalse, items.whenTrue);
    EXPECT_EQ(swapping->Read(), 10);
    std::vector<int> reported;
    // The reporter must be the adapter, not the item that changed, so the holder cannot tell which
    // item it came from.
    swapping->changed = [&](Datum<int>& reporter, const int& value) {
        EXPECT_EQ(&reporter, swapping.get());
        reported.push_back(value);
    };

    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << "action " << step.action << " value " << step.value);
        // Cleared on each step, so each expectation covers only the reports that step caused.
        reported.clear();
        switch (step.action) {
        case WriteSwapping: swapping->Write(step.value); break;
        case WriteFalseItem: items.whenFalse->Write(step.value); break;
        case WriteTrueItem: items.whenTrue->Write(step.value); break;
        case Select: items.selector->Write(step.value != 0); break;
        }
        // Each step expects either exactly one report or none; two reports for one step would fail
        // this check.
        EXPECT_EQ(reported, step.reported == none ? std::vector<int>{} : std::vector<int>{step.reported});
        EXPECT_EQ(items.whenFalse->Read(), step.falseItem);
        EXPECT_EQ(items.whenTrue->Read(), step.trueItem);
        // The first step writes 7 through the adapter while the selector is false, so whenFalse
        // becomes 7, 7 is reported and whenTrue stays 20.
        EXPECT_EQ(swapping->Read(), items.selector->Read() ? step.trueItem : step.falseItem);
    }
}

TEST(SwappingDatum, AbsorbsReportsWithoutAHolderAndAfterItsEnd)
{
    Items items;
    auto swapping = SwappingDatum<int>::Create(items.selector, items.whenFalse, items.whenTrue);
    swapping->Write(3);
    items.selector->Write(true);
    // The 3 went to whenFalse, and whenTrue was never written, so once the selector is true the
    // adapter reads 0.
    EXPECT_EQ(swapping->Read(), 0);

    // Items kept beyond the adapter's life stay safe to change.
    swapping.reset();
    items.selector->Write(false);
    items.whenFalse->Write(4);
    items.whenTrue->Write(5);
    EXPECT_EQ(items.whenFalse->Read(), 4);
}

} // namespace
