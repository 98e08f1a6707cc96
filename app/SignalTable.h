#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>

// Takes the handling of a table of signals at once, or not at all, and gives it back.

// Sets `action(signal)` for each signal of the table in order, keeping the earlier
// handling in `previous`. When one cannot be set, the ones set before it get their
// earlier handling back and that signal is returned, errno telling why; 0 when all
// were set.
template <std::size_t N, typename Action>
int TakeSignals(const int (&signals)[N], struct sigaction (&previous)[N], Action action)
{
    for (std::size_t taken = 0; taken < N; ++taken) {
        const struct sigaction wanted = action(signals[taken]);
        if (sigaction(signals[taken], &wanted, &previous[taken]) != 0) {
            const int failed = signals[taken];
            const int error = errno;
            while (taken > 0) {
                --taken;
                sigaction(signals[taken], &previous[taken], nullptr);
            }
            errno = error;
            return failed;
        }
    }
    return 0;
}

// Gives each signal of the table its earlier handling back, in reverse order.
template <std::size_t N>
void GiveSignalsBack(const int (&signals)[N], const struct sigaction (&previous)[N])
{
    for (std::size_t i = N; i > 0; --i)
        sigaction(signals[i - 1], &previous[i - 1], nullptr);
}
