#pragma once

#include <cstdint>
#include <ctime>

// Which samples of a closed loop reached the bus while the program was held up (a
// stopped process, a store call that does not answer) for longer than the outputs-off
// watchdog waits before it sets every output port to 0. The program reads such samples
// late, all of a bus's queue at once and one bus before the other, so the speed and the
// feedback of that time come out of order with each other; and what the motor did then
// is not what the loop drove, the outputs perhaps off. The counts are material
// delivered and are booked, but the loop does not step on them: it holds its level over
// the speed counts of the hold-up, takes no feedback of it (SampleVerdict::feedbackHeldUp),
// and takes its counts up again after it, going on from where it stood.
//
// The controller tells it the clock's time at each of its steps; a gap of more than the
// watchdog's wait between two steps was a hold-up, and a sample stamped after the step
// before the gap, up to the step after it, or a step of a counter that spans any of that
// time, came within it.
class HeldUpWindow {
public:
    // The watchdog sets the outputs to 0 once the loop has not run for this long: a
    // longer gap between two steps is a hold-up.
    static constexpr std::int64_t OutputsOffAfterNs = 1000000000;

    void Step(const timespec& now);
    // A step of a counter to the sample stamped `stamp`, over `interval` from the one
    // before, has counts of the last hold-up: the sample is after the loop's step before
    // it, and the one before not after its end.
    bool Spans(const timespec& stamp, const timespec& interval) const
    {
        return m_FromNs < m_UntilNs && Overlaps(stamp, interval);
    }

private:
    bool Overlaps(const timespec& stamp, const timespec& interval) const;

    std::int64_t m_LastStepNs = -1;
    // The hold-up: (from, until]; empty when equal.
    std::int64_t m_FromNs = 0;
    std::int64_t m_UntilNs = 0;
};
