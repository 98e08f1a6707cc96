#pragma once

#include "Control/model/CountRing.h"
#include "Control/model/SpeedWindow.h"

#include <cstdint>

// The speedometer's newest samples that measure the truck's speed, from which it gives
// the closed loops' restarts the speed over a window long enough to be true
// (SpeedWindow): the newest samples that span at least the source's least span and hold
// at least EnoughCounts counts, or that span LongestNs (a slow truck on a sparse hub),
// never more. The least span is 0 for the J1939 wheel speed, whose counts are the
// speed integrated over the frames' own stamps, so that a window is true once it holds
// enough counts, and a second for the hub's counter, whose frames may reach the bus tens
// of milliseconds after the hub counted: over a second that is a few percent.
//
// While the samples since the speed became known (the history was cleared: the program's
// start, a stand, a lost speed) do not make such a window, the window is short: what they
// hold for sure over no less than the least span, so that it never gives more than the
// truck's speed. Counts between two samples of a counter may be one more than the truck
// drove between them (a pulse just after the first, one just before the second; a wheel
// speed's fraction of a count carried from before), so a short window holds a count
// less, unless its counts start from a whole count (the wheel speed's reference, from
// which the integration starts afresh): those are never more than it drove.
//
// A window reaches back no further than the truck slowed down (unless set off, for a
// source that says the speed of now by itself): where its older samples
// (of the least span at least) give a speed that the newer ones cannot have been driven
// at, beyond a count either way and ChangeShare (a frame of the hub that reached the bus
// late), the older ones are forgotten, and the window is short again until the newer
// ones make one by themselves. So a restart just after braking starts from the speed of
// now, not from an average over the braking, which would drive the valves at a speed the
// truck left behind. (Speeding up, a window that reaches back gives less than the speed
// of now, as a short one does, and the level rises as it grows.) A fixed ring: a sample
// neither allocates nor walks more than the window.
class SpeedHistory {
public:
    static constexpr int EnoughCounts = 10;
    static constexpr std::int64_t LongestNs = 4000000000;
    static constexpr int Entries = 64;
    // No window holds more counts than a 16-bit counter's sample.
    static constexpr std::int64_t MostCounts = 65535;
    // The speeds before and after a slowing down differ by more than this share of the
    // lower, beyond a count either way of each.
    static constexpr double ChangeShare = 0.25;

    void SetLeastSpan(std::int64_t nanoseconds) { m_LeastNs = nanoseconds; }
    // Whether the window reaches back no further than the truck slowed down (on unless
    // set off: a source that says the speed of now by itself needs none of it).
    void SetForgetsBeforeSlowing(bool on) { m_ForgetsBeforeSlowing = on; }
    // A sample that measures the speed: `counts` over `nanoseconds` (none for 0 ns).
    void Add(int counts, std::int64_t nanoseconds);
    // The history starts afresh; `fromWholeCount`: the counts of its samples start from a
    // whole count, so that they are never more than the truck drove.
    void Clear(bool fromWholeCount = false);
    SpeedWindow Window() const;

private:
    // Forgets the samples before the truck's newest slowing down, if any.
    void ForgetBeforeAChange();
    // Counts over a span that make a true window by themselves.
    bool Enough(std::int64_t counts, std::int64_t nanoseconds) const
    {
        return (nanoseconds >= m_LeastNs && counts >= EnoughCounts) || nanoseconds >= LongestNs;
    }

    CountRing<Entries> m_Ring;
    std::int64_t m_LeastNs = 0;
    bool m_FromWholeCount = false;
    bool m_ForgetsBeforeSlowing = true;
};
