#pragma once

#include "Control/model/CountRing.h"

#include <cstdint>
#include <ctime>

// The feedback samples a motor's average RPM is taken over, judged by time, not by
// count, so that the average holds at any frame period of the module, a few
// milliseconds to a second, and at any speed of the motor:
//
// - the average runs over the last second (Window) of the newest samples, an older
//   sample that reaches into it with the part of it that does, its counts in
//   proportion, and always over the newest, however long it is;
// - a motor from which no count came for 150 ms (StoppedAfter) or more, over one sample
//   or a run of them, has stopped: the window empties and the average is 0 until the
//   next count. At the modules' usual 100 ms that is the second sample without counts
//   in a row, as a single one is averaged in.
//
// Samples shorter than 25 ms (ShortestEntry) are joined into one entry until it spans
// that long, so that a fixed ring holds a second of samples at any period and a sample
// neither allocates nor walks more than a few dozen entries. A sample bunched behind the
// newest (less than a frame period after it: one of the two came late, or they were read
// back to back) joins it: their counts were made over their time together. The counts
// are summed as a 16-bit unsigned value, as the modules' counters run.
class RpmWindow {
public:
    static constexpr std::int64_t WindowNs = 1000000000;
    static constexpr std::int64_t StoppedAfterNs = 150000000;
    static constexpr std::int64_t ShortestEntryNs = 25000000;
    // Every entry but the newest spans ShortestEntry or more.
    static constexpr int Entries = static_cast<int>(WindowNs / ShortestEntryNs) + 2;

    // A sample of `counts` over `nanoseconds`; `joinNewest`: it came bunched behind the
    // newest (CounterCheck::Bunched), whose time its counts were made in as much as in its
    // own, and joins it. False when the motor has stopped: the window is empty then.
    bool Add(int counts, std::int64_t nanoseconds, bool joinNewest = false);
    void Clear();

    // The counts of the window, summed in 16 bits, and the time they span.
    std::uint16_t Counts() const { return static_cast<std::uint16_t>(m_Ring.Counts()); }
    timespec Duration() const;

private:
    void KeepWindow();

    CountRing<Entries> m_Ring;
    // How long no count came, over the newest samples.
    std::int64_t m_WithoutCountsNs = 0;
};
