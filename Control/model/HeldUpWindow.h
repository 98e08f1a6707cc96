#pragma once

#include <cstdint>
#include <ctime>

// Which feedback samples of a closed loop reached the bus while the program was held
// up (a stopped process, a store call that does not answer) for longer than the
// outputs-off watchdog waits before it sets every output port to 0. Such a sample's
// counts are material delivered and are booked, but what the motor did then is not
// what the loop drove: the loop takes them as unknown (Controller::FeedbackCountsUnknown),
// neither correcting for them nor learning its rate from them, so that it goes on
// from where it stood when the program runs again.
//
// The controller tells it the clock's time at each of its steps; a gap of more than
// the watchdog's wait between two steps was a hold-up, and the samples stamped from the
// end of that wait to the step after the gap came while the outputs may have been off.
class HeldUpWindow {
public:
    // The watchdog sets the outputs to 0 once the loop has not run for this long.
    static constexpr std::int64_t OutputsOffAfterNs = 1000000000;

    void Step(const timespec& now);
    bool OutputsMayHaveBeenOff(const timespec& stamp) const;

private:
    std::int64_t m_LastStepNs = -1;
    // The time the outputs may have been off: (from, until]; empty when equal.
    std::int64_t m_OffFromNs = 0;
    std::int64_t m_OffUntilNs = 0;
};
