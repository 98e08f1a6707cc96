/*
 * Checks that a DatumSignal turns each report of its datum item into a call of its handler, and
 * that a bare Signal's Emit calls the handler only when one is set.
 */
#include "CoreData/DatumSignal.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/LocalFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using CoreData::DatumSignal;
using CoreData::Signal;

TEST(DatumSignal, FiresOnEveryReportOfItsItem)
{
    auto item = CoreData::DiscreteDatum<bool>::Create();
    auto signal = DatumSignal<bool>::Create(item);
    item->Write(true); // no handler yet: ignored

    int fired = 0;
    signal->handler = [&] { ++fired; };
    item->Write(true);
    item->Write(true);
    item->Write(false);
    // Equal repeated writes each count, so two trues and a false give exactly three calls.
    EXPECT_EQ(fired, 3);
}

TEST(DatumSignal, ServesAsAPlainSignalOverALocalItem)
{
    auto trigger = CoreData::LocalFactory::GetDatum<int>("SignalTrigger", false);
    auto writer = CoreData::LocalFactory::GetDatum<int>("SignalTrigger", false);
    std::shared_ptr<Signal> signal = DatumSignal<int>::Create(trigger);
    int fired = 0;
    signal->handler = [&] { ++fired; };

    // Both handles name one local item, so a write through the second reaches the signal built on
    // the first; Emit calls the same handler directly.
    writer->Write(0);
    EXPECT_EQ(fired, 1);
    signal->Emit();
    EXPECT_EQ(fired, 2);

    // The item outlives the signal: its reports go nowhere.
    std::weak_ptr<Signal> gone = signal;
    signal.reset();
    EXPECT_TRUE(gone.expired());
    writer->Write(1);
    EXPECT_EQ(fired, 2);
}

TEST(Signal, EmitWithoutHandlerDoesNothing)
{
    Signal signal;
    signal.Emit();
    int fired = 0;
    signal.handler = [&] { ++fired; };
    signal.Emit();
    EXPECT_EQ(fired, 1);
}

} // namespace
