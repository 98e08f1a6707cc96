#include "CoreData/SequenceCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// One thread writes two figures that are always equal, a fresh pair each time; another
// reads them as a whole meanwhile. A read that came back with a pair is never torn: its
// two figures are of one write. (On a weakly ordered CPU, the cab controller's ARM, a
// writer that stored the figures before its odd count was seen would let a reader keep
// half of a new pair; x86 keeps stores in order and cannot show it.)
TEST(SequenceCounter, AReaderNeverKeepsATornPair)
{
    constexpr std::int64_t Writes = 50000;
    CoreData::SequenceCounter sequence;
    std::atomic<std::int64_t> first{0};
    std::atomic<std::int64_t> second{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // A write now and then, as the program's writers make them, not one after another
        // without end (a reader that meets a change at every try keeps what it read last).
        for (std::int64_t i = 1; i <= Writes; ++i) {
            sequence.Write([&] {
                first.store(i, std::memory_order_relaxed);
                second.store(i, std::memory_order_relaxed);
            });
            std::this_thread::yield();
        }
        done.store(true);
    });
    std::int64_t reads = 0, torn = 0, older = 0, newest = 0;
    while (!done.load() || reads == 0) {
        std::int64_t a = -1, b = -1;
        sequence.Read(
            [&] {
                a = first.load(std::memory_order_relaxed);
                b = second.load(std::memory_order_relaxed);
            },
            1000);
        // Every try met the writer at work (a writer held up within its write): nothing read.
        if (a < 0 && b < 0)
            continue;
        ++reads;
        torn += a != b;
        // Never an older pair than one read before.
        older += a < newest;
        newest = std::max(newest, a);
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(older, 0) << "of " << reads << " reads";
}

} // namespace
