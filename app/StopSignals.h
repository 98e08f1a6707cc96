#pragma once

#include "CoreData/IWatch.h"

#include <csignal>
#include <functional>
#include <memory>

// Ends the control program on SIGTERM, SIGINT, SIGHUP (a closed terminal) or SIGQUIT.
//
// Once the main loop runs, the signal's handler only writes the signal's number into a
// pipe (an async-signal-safe write, nothing else); a watch of the main loop reads the
// pipe, so the stop runs as an ordinary callback of a loop pass, which leaves the loop
// and ends the run through its ordinary way out.
//
// During the start (until StartIsOver) the handler notes the signal too: the start asks
// at its steps (ThrowIfStopped) and ends by throwing StartStopped, so that what it built
// goes in reverse order, the valve modules' zero frames first where they exist. A step
// that does not come back (a store call that hangs, a long run of frames) is not waited
// for: StartDeadlineMilliseconds after the signal the last resort given to the
// constructor runs and the process ends as the signal's default action ends it.
//
// The signal mask is left alone, so the programs the control program runs get the
// signals as usual.
class StopSignals {
public:
    // Called with the signal's number, once per signal taken in the loop.
    using Handler = std::function<void(int signal)>;
    // Async-signal-safe work before the process ends at the start's deadline.
    using LastResort = void (*)() noexcept;

    // Thrown by ThrowIfStopped; deliberately no std::exception, so that no handler for
    // failures takes it for one.
    struct StartStopped {
        int signal;
    };

    static constexpr int StartDeadlineMilliseconds = 700;

    // Needs the default main loop (the watch). One at a time in a process. Throws
    // std::runtime_error when the pipe or the handlers cannot be set up, or when another
    // one lives; the signals' handling is then as it was.
    explicit StopSignals(Handler onStop, LastResort lastResort = nullptr);
    // Gives the signals (and SIGALRM, the start's deadline) back their earlier handling
    // and closes the pipe.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The stop signal taken during the start, or 0.
    static int StoppedDuringStart();
    // Throws StartStopped when a stop signal came during the start.
    static void ThrowIfStopped();
    // The main loop is about to run: a stop is the loop's from now on, and a deadline
    // armed by a stop during the start is called off (the loop's first pass takes that
    // stop from the pipe).
    void StartIsOver();

private:
    void OnReadable();

    Handler m_OnStop;
    int m_Pipe[2] = {-1, -1};
    struct sigaction m_Previous[5] = {};
    std::shared_ptr<CoreData::IWatch> m_Watch;
};
