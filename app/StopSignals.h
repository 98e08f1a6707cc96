#pragma once

#include "CoreData/IWatch.h"

#include <csignal>
#include <functional>
#include <memory>

// Ends the control program's main loop on SIGTERM or SIGINT without a signal handler:
// while this object lives both signals are blocked and wait in a signal descriptor that
// a watch of the main loop reads, so the stop runs as an ordinary callback of a loop
// pass. A signal that came before the loop ran is taken at its first pass.
class StopSignals {
public:
    // Called with the signal's number, once per signal taken.
    using Handler = std::function<void(int signal)>;

    // Needs the default main loop (the watch). Throws std::runtime_error when the
    // descriptor cannot be made; the signal mask is then as it was.
    explicit StopSignals(Handler onStop);
    // Closes the descriptor and restores the signal mask; a signal still waiting is
    // then delivered as it would have been without this object.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void OnReadable();

    Handler m_OnStop;
    sigset_t m_Previous;
    int m_Descriptor = -1;
    std::shared_ptr<CoreData::IWatch> m_Watch;
};
