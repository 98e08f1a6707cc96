#include "app/StopSignals.h"

#include "app/SignalTable.h"

#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/WaitingCall.h"
#include "CoreData/DBus/Watch.h"
#include "kit/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <unistd.h>

namespace {

// The signals that end the program; m_Previous keeps their earlier handling in this order.
const int Taken[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// What wakes the deadline's thread.
const unsigned char WakeForStop = 'S';
const unsigned char WakeToQuit = 'Q';

// The write ends of the living object's pipes, or -1.
volatile std::sig_atomic_t StopPipe = -1;
volatile std::sig_atomic_t WakePipe = -1;
// Set from the construction to StartIsOver.
volatile std::sig_atomic_t InStart = 0;
// The first stop signal, set once however many arrive and however they nest, with its
// time (CLOCK_MONOTONIC, nanoseconds) and whether it came during the start.
std::atomic<int> FirstStop{0};
std::atomic<std::int64_t> FirstStopAt{0};
std::atomic<bool> FirstStopInStart{false};
// When the way out began and ended reading the motors' run-down (CLOCK_MONOTONIC,
// nanoseconds), 0 before.
std::atomic<std::int64_t> RunDownFrom{0};
std::atomic<std::int64_t> RunDownUntil{0};
// The stop's line is logged once, by the loop or by a forced end.
std::atomic<bool> StopLogged{false};
// The living object's work at the first stop signal, or null.
std::atomic<StopSignals::AtFirstSignal> AtFirst{nullptr};
// SIGPIPE's handling before the first stop signal had it ignored, given back with the object.
struct sigaction PipeBefore = {};
volatile std::sig_atomic_t PipeIgnored = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free &&
                  std::atomic<StopSignals::AtFirstSignal>::is_always_lock_free,
              "the signal handler uses these atomics");

constexpr std::int64_t Nanoseconds(int milliseconds)
{
    return std::int64_t{milliseconds} * 1000000;
}

// From the first stop signal on no SIGPIPE ends the program: a write to a peer that has
// gone (a peer of the simulated bus between the zero frames' open and write) fails with
// EPIPE instead. One the handler's writes raise while it is blocked is dropped when it is
// let through. Async-signal-safe.
void IgnoreSigpipe()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, &PipeBefore) == 0)
        PipeIgnored = 1;
}

extern "C" void OnStopSignal(int signal)
{
    // The code the signal interrupts may be between a call and its look at errno.
    const int saved = errno;
    int none = 0;
    const bool first = FirstStop.compare_exchange_strong(none, signal);
    if (first) {
        if (!PipeIgnored)
            IgnoreSigpipe();
        if (const StopSignals::AtFirstSignal atFirst = AtFirst.load())
            atFirst();
    }
    SelfPipe::Poke(StopPipe, static_cast<unsigned char>(signal));
    if (first) {
        FirstStopAt.store(CoreData::DBus::MainLoop::Now());
        FirstStopInStart.store(InStart != 0);
        SelfPipe::Poke(WakePipe, WakeForStop);
    }
    errno = saved;
}

std::runtime_error Failure(const std::string& what)
{
    return std::runtime_error("StopSignals: " + what + ": " + std::strerror(errno));
}

} // namespace

StopSignals::StopSignals(Handler onStop, LastResort lastResort, AtFirstSignal atFirstSignal)
    : m_OnStop(std::move(onStop)), m_LastResort(lastResort)
{
    if (StopPipe != -1)
        throw std::runtime_error("StopSignals: the stop signals are taken already");
    m_Watch = CoreData::DBus::Watch::Create(m_Stops.ReadEnd());
    m_Watch->handler = [this](CoreData::IWatch&) { OnReadable(); };

    FirstStop = 0;
    FirstStopAt = 0;
    RunDownFrom = 0;
    RunDownUntil = 0;
    StopLogged = false;
    // The thread takes no signal: they stay the main thread's.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    m_Deadline = std::thread([this] { WatchDeadline(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    AtFirst = atFirstSignal;
    StopPipe = m_Stops.WriteEnd();
    WakePipe = m_Wake.WriteEnd();
    InStart = 1;
    const int failed = TakeSignals(Taken, m_Previous, [](int) {
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // No SIGPIPE interrupts the zero frames.
        sigaddset(&action.sa_mask, SIGPIPE);
        // Interrupted system calls go on; the loop learns of the stop from the pipe.
        action.sa_flags = SA_RESTART;
        return action;
    });
    if (failed != 0) {
        const std::runtime_error error = Failure(std::string("cannot handle ") + strsignal(failed));
        InStart = 0;
        StopPipe = -1;
        WakePipe = -1;
        AtFirst = nullptr;
        SelfPipe::Poke(m_Wake.WriteEnd(), WakeToQuit);
        m_Deadline.join();
        throw error;
    }
}

StopSignals::~StopSignals()
{
    StartIsOver();
    GiveSignalsBack(Taken, m_Previous);
    if (PipeIgnored) {
        sigaction(SIGPIPE, &PipeBefore, nullptr);
        PipeIgnored = 0;
    }
    StopPipe = -1;
    WakePipe = -1;
    AtFirst = nullptr;
    SelfPipe::Poke(m_Wake.WriteEnd(), WakeToQuit);
    m_Deadline.join();
    m_Watch.reset();
}

void StopSignals::TellAtForcedEnd(Tell tell)
{
    const std::lock_guard<std::mutex> lock(m_TellMutex);
    m_Tell = std::move(tell);
}

int StopSignals::StoppedDuringStart()
{
    return InStart && FirstStopInStart.load() ? FirstStop.load() : 0;
}

void StopSignals::ThrowIfStopped()
{
    if (const int signal = StoppedDuringStart())
        throw StartStopped{signal};
}

void StopSignals::StartIsOver()
{
    InStart = 0;
}

void StopSignals::RunDownBegins()
{
    RunDownUntil = 0;
    RunDownFrom = CoreData::DBus::MainLoop::Now();
}

void StopSignals::RunDownEnds()
{
    if (RunDownFrom.load() != 0 && RunDownUntil.load() == 0)
        RunDownUntil = CoreData::DBus::MainLoop::Now();
}

void StopSignals::OnReadable()
{
    unsigned char number = 0;
    while (m_Stops.Take(number)) {
        // One stop: a later signal leaves no loop the way out runs (the motors' run-down
        // it reads) and hurries nothing; the stop's deadline bounds the end as before.
        if (std::exchange(m_Taken, true)) {
            kit::Log::Notice("Signal %d (%s) during the stop: the stop goes on as it was", number, strsignal(number));
            continue;
        }
        StopLogged = true;
        kit::Log::Notice("Stopping on signal %d (%s)", number, strsignal(number));
        if (m_OnStop)
            m_OnStop(number);
    }
}

// The deadline's thread: waits for the first stop signal, then judges the start or the
// way out at the times the verdict names, unless the object goes first.
void StopSignals::WatchDeadline()
{
    int timeout = -1;
    for (;;) {
        if (!Sleep(timeout))
            return;
        const std::int64_t at = FirstStopAt.load();
        if (FirstStop.load() == 0 || at == 0)
            continue;
        const std::int64_t now = CoreData::DBus::MainLoop::Now();
        const CoreData::DBus::WaitingCall::Seen waiting = CoreData::DBus::WaitingCall::Current();
        const Verdict verdict =
            Judge(now, at, FirstStopInStart.load() && InStart, RunDownFrom.load(), RunDownUntil.load(), waiting.since);
        if (verdict.force != Force::None)
            ForceStop(FirstStop.load(), verdict.force, at, waiting);
        timeout = static_cast<int>(std::max<std::int64_t>(verdict.next - now + 999999, 0) / 1000000);
    }
}

// A start still on at its deadline is forced. Once the loop has the stop, its way out
// is forced when it waits, after the deadline, for a call to the data store that has not
// answered for UnansweredMilliseconds, and whatever it does at the limit.
StopSignals::Verdict StopSignals::Judge(std::int64_t now, std::int64_t signalledAt, bool startStillOn,
                                        std::int64_t runDownFrom, std::int64_t runDownUntil,
                                        std::int64_t waitingSince)
{
    if (startStillOn) {
        const std::int64_t due = JudgedFrom(signalledAt, true, 0, 0);
        return now >= due ? Verdict{Force::Start, 0} : Verdict{Force::None, due};
    }
    const std::int64_t limit = signalledAt + Nanoseconds(StopLimitMilliseconds);
    if (now >= limit)
        return {Force::Limit, 0};
    const std::int64_t due = JudgedFrom(signalledAt, false, runDownFrom, runDownUntil);
    // A wait that begins after this look is judged once it may have lasted long enough.
    const std::int64_t unanswered = (waitingSince != 0 ? waitingSince : now) + Nanoseconds(UnansweredMilliseconds);
    if (now >= due && waitingSince != 0 && now >= unanswered)
        return {Force::Store, 0};
    return {Force::None, std::min(limit, std::max(due, unanswered))};
}

// The stop's deadline: StartDeadlineMilliseconds or StopDeadlineMilliseconds after the
// signal, and for the loop's stop, once the way out has read the motors' run-down, as
// much later as that took, at most RunDownAllowanceMilliseconds.
std::int64_t StopSignals::JudgedFrom(std::int64_t signalledAt, bool duringStart, std::int64_t runDownFrom,
                                     std::int64_t runDownUntil)
{
    std::int64_t runDown = 0;
    if (!duringStart && runDownFrom != 0 && runDownUntil >= runDownFrom)
        runDown = std::min(runDownUntil - runDownFrom, Nanoseconds(RunDownAllowanceMilliseconds));
    return signalledAt + Nanoseconds(duringStart ? StartDeadlineMilliseconds : StopDeadlineMilliseconds) + runDown;
}

// Waits for a wake or the time-out (-1: none); false when the object goes.
bool StopSignals::Sleep(int milliseconds)
{
    pollfd wake = {m_Wake.ReadEnd(), POLLIN, 0};
    poll(&wake, 1, milliseconds);
    unsigned char byte = 0;
    while (m_Wake.Take(byte))
        if (byte == WakeToQuit)
            return false;
    return true;
}

void StopSignals::ForceStop(int signal, Force why, std::int64_t signalledAt,
                            const CoreData::DBus::WaitingCall::Seen& waiting)
{
    if (m_LastResort)
        m_LastResort();
    const std::int64_t now = CoreData::DBus::MainLoop::Now();
    const auto took = static_cast<long>((now - signalledAt) / 1000000);
    if (why == Force::Start)
        kit::Log::Notice("Start-up ended on signal %d (%s)", signal, strsignal(signal));
    else if (!StopLogged.exchange(true))
        kit::Log::Notice("Stopping on signal %d (%s)", signal, strsignal(signal));
    std::string reason;
    if (waiting.since != 0)
        reason = "the data store has not answered the call " + waiting.what + " for " +
                 std::to_string((now - waiting.since) / 1000000) + " ms";
    else if (why == Force::Start)
        reason = "a step of the start has not come back";
    else
        reason = "it was not waiting for the data store";
    Tell tell;
    {
        const std::lock_guard<std::mutex> lock(m_TellMutex);
        tell = m_Tell;
    }
    std::string told;
    if (tell) {
        try {
            told = tell(signalledAt);
        } catch (const std::exception& error) {
            told = std::string("what the program holds could not be told: ") + error.what();
        }
    }
    kit::Log::Error("Stop forced: the program did not end within %ld ms of signal %d (%s): %s; the output ports' zero "
                    "frames went out and the program ends without the data store%s%s",
                    took, signal, strsignal(signal), reason.c_str(), told.empty() ? "" : "; ", told.c_str());
    // The end the signal makes by default, taken on this thread.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}
