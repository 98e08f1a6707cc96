#include "app/StopSignals.h"

#include "app/SignalTable.h"

#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/Watch.h"
#include "kit/Log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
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

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free &&
                  std::atomic<StopSignals::AtFirstSignal>::is_always_lock_free,
              "the signal handler uses these atomics");

constexpr std::int64_t Nanoseconds(int milliseconds)
{
    return std::int64_t{milliseconds} * 1000000;
}

extern "C" void OnStopSignal(int signal)
{
    int none = 0;
    const bool first = FirstStop.compare_exchange_strong(none, signal);
    if (first)
        if (const StopSignals::AtFirstSignal atFirst = AtFirst.load())
            atFirst();
    SelfPipe::Poke(StopPipe, static_cast<unsigned char>(signal));
    if (first) {
        FirstStopAt.store(CoreData::DBus::MainLoop::Now());
        FirstStopInStart.store(InStart != 0);
        SelfPipe::Poke(WakePipe, WakeForStop);
    }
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
    m_MainThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    if (pthread_getcpuclockid(pthread_self(), &m_MainThreadClock) != 0)
        throw std::runtime_error("StopSignals: the main thread's CPU clock cannot be read");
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
    StopPipe = -1;
    WakePipe = -1;
    AtFirst = nullptr;
    SelfPipe::Poke(m_Wake.WriteEnd(), WakeToQuit);
    m_Deadline.join();
    m_Watch.reset();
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

// The deadline's thread: waits for the first stop signal, then until its deadline,
// unless the object goes first. A start still on at its deadline is forced. The way out
// of the loop is forced after its deadline only when the main thread makes no progress:
// a step that waits (a store call that does not return) is not waited for, while a
// long teardown that works is, up to StopLimitMilliseconds after the signal.
void StopSignals::WatchDeadline()
{
    int timeout = -1;
    for (;;) {
        if (!Sleep(timeout))
            return;
        const std::int64_t at = FirstStopAt.load();
        if (FirstStop.load() == 0 || at == 0)
            continue;
        const bool duringStart = FirstStopInStart.load();
        const std::int64_t now = CoreData::DBus::MainLoop::Now();
        const std::int64_t due = JudgedFrom(at, duringStart, RunDownFrom.load(), RunDownUntil.load());
        if (now < due) {
            timeout = static_cast<int>((due - now + 999999) / 1000000);
            continue;
        }
        // A start that is still on is not waited for; once the loop has the stop, its
        // way out is judged as any.
        if (duringStart && InStart)
            ForceStop(FirstStop.load(), true, at);
        // Windows in a row in which the main thread waited.
        int waited = 0;
        for (;;) {
            // A run-down the way out has read moves the deadline on; one it reads now does
            // not: a loop that waits meanwhile (a stalled data store) is forced as any.
            const std::int64_t looked = CoreData::DBus::MainLoop::Now();
            if (looked < JudgedFrom(at, false, RunDownFrom.load(), RunDownUntil.load())) {
                if (!Sleep(ProgressWindowMilliseconds))
                    return;
                continue;
            }
            // Working: it ran, or it was ready to run at a look (on a loaded machine a
            // thread may wait that long for a processor); waiting: neither.
            const std::int64_t before = MainThreadCpu();
            bool runnable = false;
            for (int look = 0; look < ProgressLooks; ++look) {
                if (!Sleep(ProgressWindowMilliseconds / ProgressLooks))
                    return;
                runnable = runnable || MainThreadRunnable();
            }
            const bool working = runnable || MainThreadCpu() - before >= Nanoseconds(1);
            waited = working ? 0 : waited + 1;
            // While the run-down is read the loop wakes for its looks and its store calls
            // may still meet a loaded store: a few windows of waiting in a row, not one.
            const bool runningDown = RunDownFrom.load() != 0 && RunDownUntil.load() == 0;
            if (waited >= (runningDown ? RunDownWaitingWindows : 1) ||
                CoreData::DBus::MainLoop::Now() >= at + Nanoseconds(StopLimitMilliseconds))
                ForceStop(FirstStop.load(), false, at);
        }
    }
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

// Whether the main thread is running or ready to run, as the kernel's state of it
// says ("R"); false when it sleeps, waits or cannot be read.
bool StopSignals::MainThreadRunnable() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", static_cast<long>(m_MainThreadId));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char stat[512];
    const ssize_t length = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (length <= 0)
        return false;
    stat[length] = '\0';
    // "<id> (<name>) <state> ...": the name may hold blanks and parentheses.
    const char* end = std::strrchr(stat, ')');
    return end && end[1] == ' ' && end[2] == 'R';
}

// The CPU time the main thread has used, in nanoseconds.
std::int64_t StopSignals::MainThreadCpu() const
{
    timespec used{};
    clock_gettime(m_MainThreadClock, &used);
    return static_cast<std::int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec;
}

void StopSignals::ForceStop(int signal, bool duringStart, std::int64_t signalledAt)
{
    if (m_LastResort)
        m_LastResort();
    const auto took = static_cast<long>((CoreData::DBus::MainLoop::Now() - signalledAt) / 1000000);
    if (duringStart)
        kit::Log::Notice("Start-up ended on signal %d (%s)", signal, strsignal(signal));
    else if (!StopLogged.exchange(true))
        kit::Log::Notice("Stopping on signal %d (%s)", signal, strsignal(signal));
    kit::Log::Error("Stop forced: the program did not end within %ld ms of signal %d (a step did not come back, such "
                    "as a call to a data store that does not answer); the output ports' zero frames went out and the "
                    "program ends without the data store",
                    took, signal);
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
