#pragma once

#include <atomic>

namespace CoreData {

// Figures that one thread writes and any other thread reads without a lock, each of
// them an atomic of its own, read as a whole: the writer makes its stores within Write,
// which keeps the count odd meanwhile; a reader makes its loads within Read, which reads
// again while the count is odd or has changed under it. A reader never waits for the
// writer: after `tries` readings that met a change it keeps what it read last (nothing,
// when every one met the writer at work).
//
// One writer at a time; loads and stores of the figures within are relaxed. The odd count
// is published before any figure (a release fence after it, which a reader's acquire
// fence after its loads pairs with): a reader that took a figure of the write under way
// sees the count changed and reads again, on a weakly ordered CPU too.
class SequenceCounter {
public:
    template <typename Stores>
    void Write(Stores stores)
    {
        m_Sequence.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        stores();
        m_Sequence.fetch_add(1, std::memory_order_release);
    }

    template <typename Loads>
    void Read(Loads loads, int tries) const
    {
        for (int i = 0; i < tries; ++i) {
            const unsigned before = m_Sequence.load(std::memory_order_acquire);
            if (before % 2 != 0)
                continue;
            loads();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_Sequence.load(std::memory_order_relaxed) == before)
                return;
        }
    }

private:
    std::atomic<unsigned> m_Sequence{0};
};

} // namespace CoreData
