#pragma once

#include "app/SelfPipe.h"
#include "CoreData/DBus/WaitingCall.h"
#include "CoreData/IWatch.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
// What must hold from the moment of the signal on (the valves' ports driven no more) is
// done in the handler itself, by the work given to the constructor for the first signal;
// so the ports are at 0 however long the way out takes. The handler keeps errno for the
// code it interrupts, and from the first signal on no SIGPIPE ends the program (it is
// ignored: a write to a peer that has gone, the handler's own included, fails instead).
//
// A stop is not waited for beyond its limits: the first stop signal wakes a thread of
// this object, which forces the stop
// - when the start is still on StartDeadlineMilliseconds after a signal during the start;
// - once the way out waits for the data store (a blocking call of its client, as
//   CoreData::DBus::WaitingCall marks it) that has not answered for
//   UnansweredMilliseconds, from StopDeadlineMilliseconds after the signal on (moved on
//   by the motors' run-down the way out read: RunDownBegins, RunDownEnds,
//   OutputsOffAtEnd, at most RunDownAllowanceMilliseconds), so that a store that answers
//   within that limit gets the run's last record;
// - at the latest StopLimitMilliseconds after the signal, whatever the way out does.
// A way out that works, or waits for anything but the data store (the run-down's loop
// waiting for the counters' frames), is not judged by its use of the processor.
// Forcing runs the last resort given to the constructor (the valves' zero frames), logs
// the stop and, in one line, that it was forced and why (the data store's call that has
// not come back, with how long it waited), with what the program tells for such an end
// (TellAtForcedEnd: what the records lack), and ends the process as the signal's
// default action ends it. The data store takes no part in such an end: nothing is
// written to it, and no fatal error is reported for an operator's stop.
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
    // The limit for the data store's answer after the signal, the run-down aside.
    static constexpr int StopDeadlineMilliseconds = 3000;
    // From the deadline on, a call to the data store that has waited this long is
    // waited for no more.
    static constexpr int UnansweredMilliseconds = 200;
    static constexpr int StopLimitMilliseconds = 10000;
    // The run-down's own limit (CoreData::CounterRunDown::StopLimitMs) and a margin.
    static constexpr int RunDownAllowanceMilliseconds = 1200;

    // Why a stop is forced, or None.
    enum class Force { None, Start, Store, Limit };
    struct Verdict {
        Force force = Force::None;
        // When to look again (CLOCK_MONOTONIC nanoseconds); with a force, 0.
        std::int64_t next = 0;
    };
    // What the program tells at a forced end, given the signal's time.
    using Tell = std::function<std::string(std::int64_t signalledAt)>;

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

    // What the program tells in the forced end's line, after why it was forced; empty:
    // nothing. Any thread; the deadline's thread calls it when it forces a stop.
    void TellAtForcedEnd(Tell tell);

    // From when on the way out is judged (CLOCK_MONOTONIC, nanoseconds): the stop's
    // deadline after the signal at `signalledAt`, moved on by the run-down the way out
    // read from `runDownFrom` to `runDownUntil` (0: not begun, not over), at most
    // RunDownAllowanceMilliseconds. A run-down still read does not move it: a wait for
    // the data store meanwhile is judged as any.
    static std::int64_t JudgedFrom(std::int64_t signalledAt, bool duringStart, std::int64_t runDownFrom,
                                   std::int64_t runDownUntil);
    // The stop's verdict at `now` (CLOCK_MONOTONIC nanoseconds) after the signal at
    // `signalledAt`: `startStillOn`, the signal came during the start and it is on;
    // the run-down as for JudgedFrom; `waitingSince`, when the wait for the data store
    // under way began (0: none).
    static Verdict Judge(std::int64_t now, std::int64_t signalledAt, bool startStillOn, std::int64_t runDownFrom,
                         std::int64_t runDownUntil, std::int64_t waitingSince);

private:
    void OnReadable();
    void WatchDeadline();
    bool Sleep(int milliseconds);
    // `waiting`: the wait for the data store the verdict saw (since 0: none).
    [[noreturn]] void ForceStop(int signal, Force why, std::int64_t signalledAt,
                                const CoreData::DBus::WaitingCall::Seen& waiting);

    Handler m_OnStop;
    // The loop has taken the stop.
    bool m_Taken = false;
    LastResort m_LastResort;
    SelfPipe m_Stops{"StopSignals"};
    SelfPipe m_Wake{"StopSignals"};
    struct sigaction m_Previous[4] = {};
    std::shared_ptr<CoreData::IWatch> m_Watch;
    std::mutex m_TellMutex;
    Tell m_Tell;
    std::thread m_Deadline;
};
