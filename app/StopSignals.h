#pragma once

#include "app/SelfPipe.h"
#include "CoreData/IWatch.h"

#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <thread>

// Ends the control program on SIGTERM, SIGINT, SIGHUP (a closed terminal) or SIGQUIT.
//
// Once the main loop runs, the signal's handler only writes the signal's number into a
// pipe (an async-signal-safe write, nothing else); a watch of the main loop reads the
// pipe, so the stop runs as an ordinary callback of a loop pass, which leaves the loop
// and ends the run through its ordinary way out. The stop is taken once: a later stop
// signal is logged and changes nothing, so that it leaves no loop the way out runs (the
// motors' run-down, which it reads while the ports are at 0 already, at most a second).
//
// During the start (until StartIsOver) the handler notes the signal too: the start asks
// at its steps (ThrowIfStopped) and ends by throwing StartStopped, so that what it built
// goes in reverse order, the valve modules' zero frames first where they exist.
//
// A stop is not waited for beyond its deadline: a step of the start, a loop pass or a
// step of the way out that does not come back (a store call to a data store that does
// not answer, a long run of frames) cannot hold it. The first stop signal wakes a
// thread of this object, which forces the stop when the start is still on
// StartDeadlineMilliseconds after a signal during the start; otherwise once the
// deadline (StopDeadlineMilliseconds after a later signal) has passed and the main
// thread neither ran nor was ready to run for ProgressWindowMilliseconds (it waits for
// something that does not come), or at the latest StopLimitMilliseconds after the
// signal, unless the object has gone by then. The way out may read the motors' run-down
// after the zero frames (RunDownBegins, RunDownEnds: OutputsOffAtEnd): once it has, the
// deadline moves on by the time that took, at most RunDownAllowanceMilliseconds, so that
// the rest of the way out has the time it had before; while it reads it, the loop is
// judged from the stop's own deadline on (it wakes for the run-down's looks): one that
// waits for RunDownWaitingWindows progress windows in a row (a stalled data store) is
// forced, a few hundred milliseconds later at most, not held back by the run-down. Forcing runs the last resort given to
// the constructor (the valves' zero frames), logs the stop and that it was forced, and
// ends the process as the signal's default action ends it. The data store takes no
// part in such an end: nothing is written to it, and no fatal error is reported for an
// operator's stop.
//
// What must hold from the moment of the signal on (the valves' ports driven no more) is
// done in the handler itself, by the work given to the constructor for the first signal.
//
// The signal mask is left alone, so the programs the control program runs get the
// signals as usual.
class StopSignals {
public:
    // Called with the signal's number, once, for the first stop signal taken in the loop.
    using Handler = std::function<void(int signal)>;
    // Async-signal-safe work before the process ends at the stop's deadline.
    using LastResort = void (*)() noexcept;
    // Async-signal-safe work at the first stop signal, in its handler, before the start
    // or the loop can learn of the stop.
    using AtFirstSignal = void (*)() noexcept;

    // Thrown by ThrowIfStopped; deliberately no std::exception, so that no handler for
    // failures takes it for one.
    struct StartStopped {
        int signal;
    };

    static constexpr int StartDeadlineMilliseconds = 700;
    static constexpr int StopDeadlineMilliseconds = 800;
    static constexpr int ProgressWindowMilliseconds = 100;
    static constexpr int ProgressLooks = 10;
    static constexpr int StopLimitMilliseconds = 10000;
    // The run-down's own limit (CoreData::CounterRunDown::StopLimitMs) and a margin.
    static constexpr int RunDownAllowanceMilliseconds = 1200;
    // While the run-down is read, the loop is forced after this many progress windows in
    // a row in which it waited (a stalled data store), not after one.
    static constexpr int RunDownWaitingWindows = 3;

    // Needs the default main loop (the watch). One at a time in a process. Throws
    // std::runtime_error when the pipes or the handlers cannot be set up, or when another
    // one lives; the signals' handling is then as it was.
    explicit StopSignals(Handler onStop, LastResort lastResort = nullptr, AtFirstSignal atFirstSignal = nullptr);
    // Calls off the deadline, gives the signals back their earlier handling and closes
    // the pipes.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The stop signal taken during the start, or 0.
    static int StoppedDuringStart();
    // Throws StartStopped when a stop signal came during the start.
    static void ThrowIfStopped();
    // The main loop is about to run: a stop is the loop's from now on (the loop's first
    // pass takes a stop of the start from the pipe, within that stop's deadline).
    void StartIsOver();
    // The way out reads the motors' run-down from now on, and no more (async-safe, any
    // thread; without a living object they do nothing that matters).
    static void RunDownBegins();
    static void RunDownEnds();

    // From when on the way out is judged (CLOCK_MONOTONIC, nanoseconds): the stop's
    // deadline after the signal at `signalledAt`, moved on by the run-down the way out
    // read from `runDownFrom` to `runDownUntil` (0: not begun, not over), at most
    // RunDownAllowanceMilliseconds. A run-down still read does not move it: the loop is
    // judged working or waiting meanwhile.
    static std::int64_t JudgedFrom(std::int64_t signalledAt, bool duringStart, std::int64_t runDownFrom,
                                   std::int64_t runDownUntil);

private:
    void OnReadable();
    void WatchDeadline();
    bool Sleep(int milliseconds);
    bool MainThreadRunnable() const;
    std::int64_t MainThreadCpu() const;
    [[noreturn]] void ForceStop(int signal, bool duringStart, std::int64_t signalledAt);

    Handler m_OnStop;
    // The loop has taken the stop.
    bool m_Taken = false;
    LastResort m_LastResort;
    SelfPipe m_Stops{"StopSignals"};
    SelfPipe m_Wake{"StopSignals"};
    struct sigaction m_Previous[4] = {};
    std::shared_ptr<CoreData::IWatch> m_Watch;
    pid_t m_MainThreadId = 0;
    clockid_t m_MainThreadClock = CLOCK_MONOTONIC;
    std::thread m_Deadline;
};
