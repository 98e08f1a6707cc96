#pragma once

#include "CoreData/IWatch.h"

#include <csignal>
#include <functional>
#include <memory>

// Ends the control program's main loop on SIGTERM or SIGINT. The signal's handler only
// writes the signal's number into a pipe (an async-signal-safe write, nothing else); a
// watch of the main loop reads the pipe, so the stop runs as an ordinary callback of a
// loop pass. A signal that came before the loop ran is taken at its first pass. The
// signal mask is left alone, so the programs the control program runs get the signals
// as usual.
class StopSignals {
public:
    // Called with the signal's number, once per signal taken.
    using Handler = std::function<void(int signal)>;

    // Needs the default main loop (the watch). One at a time in a process. Throws
    // std::runtime_error when the pipe or the handlers cannot be set up, or when another
    // one lives; the signals' handling is then as it was.
    explicit StopSignals(Handler onStop);
    // Gives both signals back their earlier handling and closes the pipe.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void OnReadable();

    Handler m_OnStop;
    int m_Pipe[2] = {-1, -1};
    struct sigaction m_PreviousTerm = {};
    struct sigaction m_PreviousInt = {};
    std::shared_ptr<CoreData::IWatch> m_Watch;
};
