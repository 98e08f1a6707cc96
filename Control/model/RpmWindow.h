#pragma once

#include "Control/model/CountRing.h"

#include <cstdint>
#include <ctime>

// The feedback samples a motor's average RPM is taken over, judged by time, not by
// count, so that the average holds at any frame period of the module, a few
// milliseconds to a second, and at any speed of the motor:
//
// - the average runs over the newest samples that span at most a second (Window), and
//   always over the newest, however long it is;
// - a motor from which no count came for 150 ms (StoppedAfter) or more, over one sample
//   or a run of them, has stopped: the window empties and the average is 0 until the
//   next count. At the modules' usual 100 ms that is the second sample without counts
//   in a row, as a single one is averaged in.
//
// Samples shorter than 25 ms (ShortestEntry) are joined into one entry until it spans
// that long, so that a fixed ring holds a second of samples at any period and a sample
// neither allocates nor walks more than a few dozen entries. Counts read back to back
// with the newest sample (CounterCheck::BackToBack) came in its time and join it. The
// counts are summed as a 16-bit unsigned value, as the modules' counters run.
class RpmWindow {
public:
    static constexpr std::int64_t WindowNs = 1000000000;
    static constexpr std::int64_t StoppedAfterNs = 150000000;
    static constexpr std::int64_t ShortestEntryNs = 25000000;
    // Every entry but the newest spans ShortestEntry or more.
    static constexpr int Entries = static_cast<int>(WindowNs / ShortestEntryNs) + 2;

    // A sample of `counts` over `nanoseconds`. False when the motor has stopped: the
    // window is empty then.
    bool Add(int counts, std::int64_t nanoseconds);
    // Counts that came in the newest sample's time; nothing while the window is empty.
    void JoinNewest(int counts);
    void Clear();

    bool Empty() const { return m_Ring.Empty(); }
    // The counts of the window, summed in 16 bits, and the time they span.
    std::uint16_t Counts() const { return static_cast<std::uint16_t>(m_Ring.Counts()); }
    timespec Duration() const;

private:
    CountRing<Entries> m_Ring;
    // How long no count came, over the newest samples.
    std::int64_t m_WithoutCountsNs = 0;
};
