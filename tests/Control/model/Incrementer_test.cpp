/*
 * Tests incrementers that turn a counter item into a running total. The fixture builds a distance
 * or a displacement incrementer over the same counter, chosen by the parameter 0 or 1. Count
 * writes a timestamped sample, so the counter's changed handler fires. Counts seen while running
 * add factor / divisor each, here 2 / 10 = 0.2, and the difference wraps at 16 bits.
 * TimeIncrementer is tested apart on a virtual clock, summing its running spans.
 */
#include "Control/model/DisplacementIncrementer.h"
#include "Control/model/DistanceIncrementer.h"
#include "Control/model/TimeIncrementer.h"
#include "CoreData/DiscreteDatum.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using CoreData::DiscreteDatum;
using Counter = DiscreteDatum<CoreData::Timestamped<int>>;

// Distance and displacement share one behaviour over their counter; each test runs
// against both, with a divisor of 10 and a factor of 2 (0.2 per count).
class CounterIncrementers : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == 0) {
            incrementer = std::make_unique<DistanceIncrementer>(counter, pulsesPerDistance, scale);
        } else {
            // Displacement reads an int divisor and a per-revolution factor; both hold the same 10
            // and 2 as the distance items.
            incrementer = std::make_unique<DisplacementIncrementer>(counter, pulsesPerRevolution, perRevolution);
        }
    }

    void Count(int value)
    {
        CoreData::Timestamped<int> sample;
        sample.value = value;
        counter->Write(sample);
    }

    void SetDivisor(double divisor)
    {
        pulsesPerDistance->Write(divisor);
        // Both divisors are written so one test drives either kind; the cast turns -10.0 into -10.
        pulsesPerRevolution->Write(static_cast<int>(divisor));
    }

    std::shared_ptr<Counter> counter = Counter::Create();
    std::shared_ptr<DiscreteDatum<double>> pulsesPerDistance = Make<double>(10.0);
    std::shared_ptr<DiscreteDatum<double>> scale = Make<double>(2.0);
    std::shared_ptr<DiscreteDatum<int>> pulsesPerRevolution = Make<int>(10);
    std::shared_ptr<DiscreteDatum<double>> perRevolution = Make<double>(2.0);
    std::unique_ptr<CounterIncrementer> incrementer;

    template <typename T>
    static std::shared_ptr<DiscreteDatum<T>> Make(T value)
    {
        auto item = DiscreteDatum<T>::Create();
        item->Write(value);
        return item;
    }
};

TEST_P(CounterIncrementers, WrapDoubleStartAndStoppedChanges)
{
    Count(65530);
    incrementer->Start();
    Count(65535);
    // The snapshot stays at 65530, which gives 5 counts to 65535. Then (10 - 65535) mod 65536 = 11
    // counts, so 16 in all.
    incrementer->Start(); // a second start keeps the snapshot
    Count(10);            // 65535 -> 10 is 11 counts
    EXPECT_DOUBLE_EQ(incrementer->Get(), (5 + 11) * 0.2);

    incrementer->Stop();
    Count(500); // ignored while stopped
    Count(600);
    EXPECT_DOUBLE_EQ(incrementer->Get(), 16 * 0.2);
    // The new baseline is 600, so 610 adds 10 to the 16 already booked.
    incrementer->Start(); // counting begins from 600
    Count(610);
    EXPECT_DOUBLE_EQ(incrementer->Get(), 26 * 0.2);
}

TEST_P(CounterIncrementers, StopBooksTheCountsSinceTheLastUpdate)
{
    Count(100);
    incrementer->Start();
    // A counter change that the handler does not see (the item is written past it).
    CoreData::Timestamped<int> quiet;
    quiet.value = 150;
    // The handler is saved and cleared so the write of 150 goes unseen. Stop still books the 50
    // counts from 100 by reading the counter itself.
    auto handler = counter->changed;
    counter->changed = nullptr;
    counter->Write(quiet);
    counter->changed = handler;
    incrementer->Stop();
    EXPECT_DOUBLE_EQ(incrementer->Get(), 50 * 0.2);
    // SetRunning true and false act as Start and Stop: 150 to 160 adds 10.
    incrementer->SetRunning(true);
    Count(160);
    incrementer->SetRunning(false);
    EXPECT_DOUBLE_EQ(incrementer->Get(), 60 * 0.2);
}

TEST_P(CounterIncrementers, ResetWhileRunningCountsOnFromNow)
{
    Count(0);
    incrementer->Start();
    Count(40);
    incrementer->Reset();
    EXPECT_DOUBLE_EQ(incrementer->Get(), 0.0);
    Count(45);
    EXPECT_DOUBLE_EQ(incrementer->Get(), 5 * 0.2);
}

TEST_P(CounterIncrementers, DivisorZeroOrLessAddsNothingButMovesOn)
{
    Count(0);
    incrementer->Start();
    for (double divisor : {0.0, -10.0}) {
        SetDivisor(divisor);
        // A divisor of zero or less adds nothing but still moves the baseline. After restoring 10,
        // only the last 10 counts are added.
        Count(counter->Read().value + 30);
        EXPECT_DOUBLE_EQ(incrementer->Get(), 0.0);
    }
    SetDivisor(10.0);
    Count(counter->Read().value + 10);
    EXPECT_DOUBLE_EQ(incrementer->Get(), 10 * 0.2);
}

TEST_P(CounterIncrementers, ACounterOutlivingTheIncrementerCallsNothing)
{
    incrementer->Start();
    incrementer.reset();
    Count(5);
    // Destroying the incrementer cleared the counter's handler.
    EXPECT_FALSE(counter->changed);
}

INSTANTIATE_TEST_SUITE_P(DistanceAndDisplacement, CounterIncrementers, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Distance") : std::string("Displacement");
                         });

TEST(TimeIncrementer, AddsTheRunningSpans)
{
    coredata::test::VirtualClock clock;
    // The empty deleter stops the shared pointer from deleting the clock on the stack.
    TimeIncrementer time(std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
    time.Start();
    clock.Advance(1500);
    time.Stop();
    clock.Advance(2000);
    time.Start();
    clock.Advance(300);
    time.Start(); // already running
    time.Update();
    clock.Advance(400);
    time.Stop();
    time.Stop();
    // 1500 + 300 + 400 ms is 2.2 s. The 2000 ms stopped span, the repeated Start and Stop, and the
    // mid-run Update add nothing extra.
    EXPECT_EQ(time.Get().tv_sec, 2);
    EXPECT_EQ(time.Get().tv_nsec, 200000000);

    time.Start();
    clock.Advance(700);
    // Only the 250 ms after the reset remain.
    time.Reset(); // running on from now with a total of 0
    clock.Advance(250);
    time.Update();
    EXPECT_EQ(time.Get().tv_sec, 0);
    EXPECT_EQ(time.Get().tv_nsec, 250000000);
}

} // namespace
