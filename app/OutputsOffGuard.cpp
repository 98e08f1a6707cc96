#include "app/OutputsOffGuard.h"

#include "app/SignalTable.h"

#include "CAN/LinCAN.h"
#include "CoreData/DBus/Watch.h"
#include "kit/Log.h"
#include "modules/PortsOffVisitor.h"
#include "modules/SystemModuleList.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The guard that holds the crash signals, and their earlier handling.
std::atomic<OutputsOffGuard*> Armed{nullptr};
// The writers that may be using the armed guard: its destruction waits for them.
std::atomic<unsigned> ArmedUsers{0};
struct sigaction PreviousHandling[std::size(CrashSignals)];

// A stack for the handler, so that a stack overflow can still write the frames; used
// when the thread has none of its own.
alignas(16) char HandlerStack[64 * 1024];

extern "C" void OnCrashSignal(int signal)
{
    const int saved = errno;
    OutputsOffGuard::WriteArmedFrames();
    errno = saved;
    // The handling went back to the default as the handler started (SA_RESETHAND); the
    // signal, blocked while the handler runs, ends the process as it returns (and a
    // fault raises it again at the same instruction).
    raise(signal);
}

} // namespace

OutputsOffGuard::OutputsOffGuard(std::shared_ptr<SystemModuleList> modules, std::shared_ptr<LinCAN> bus)
    : m_Modules(std::move(modules)), m_Bus(std::move(bus))
{
    Refresh();
    m_NoticeWatch = CoreData::DBus::Watch::Create(m_Noticed.ReadEnd());
    m_NoticeWatch->handler = [this](CoreData::IWatch&) { OnStallNoticed(); };
}

OutputsOffGuard::~OutputsOffGuard()
{
    if (m_Watchdog.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        m_Watchdog.join();
    }
    if (m_CrashSignalsTaken) {
        GiveSignalsBack(CrashSignals, PreviousHandling);
        Armed.store(nullptr);
        // A writer that found this guard armed (the stop's last resort on its thread, a
        // crash on another thread) still sends its frames: they stay until it is done.
        while (ArmedUsers.load() != 0)
            std::this_thread::yield();
    }
    m_NoticeWatch.reset();
}

void OutputsOffGuard::Refresh()
{
    PortsOffVisitor visitor;
    m_Modules->Accept(visitor);
    // A set neither given out nor pinned. One is free unless writers on two other
    // threads pin the other two at once (the watchdog and a crash elsewhere); their
    // writes end soon.
    std::size_t spare = m_Live.load();
    for (;;) {
        for (std::size_t set = 0; set < SetCount; ++set)
            if (set != m_Live.load() && m_Writers[set].load() == 0)
                spare = set;
        if (spare != m_Live.load())
            break;
        std::this_thread::yield();
    }
    std::vector<can_frame>& frames = m_Sets[spare];
    frames.clear();
    for (const CanMessage& frame : visitor.Frames())
        frames.push_back(LinCAN::RawFrame(frame));
    m_Live.store(spare);
    // The bus knows its port frames, so that a stop holds them at 0.
    m_Bus->SetPortFrames(frames.data(), frames.size());
}

std::size_t OutputsOffGuard::PreparedFrames() const
{
    return m_Sets[m_Live.load()].size();
}

std::size_t OutputsOffGuard::PinLive() const noexcept
{
    // Pinned, then still the one given out: no Refresh fills it until Unpin. (A Refresh
    // that chose it before the pin has not given it out yet, so the check fails.)
    for (;;) {
        const std::size_t set = m_Live.load();
        ++m_Writers[set];
        if (m_Live.load() == set)
            return set;
        --m_Writers[set];
    }
}

void OutputsOffGuard::Unpin(std::size_t set) const noexcept
{
    --m_Writers[set];
}

void OutputsOffGuard::TakeCrashSignals()
{
    OutputsOffGuard* none = nullptr;
    if (!Armed.compare_exchange_strong(none, this))
        throw std::runtime_error("OutputsOffGuard: the crash signals are taken already");
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own = {};
        own.ss_sp = HandlerStack;
        own.ss_size = sizeof HandlerStack;
        sigaltstack(&own, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = OnCrashSignal;
    sigemptyset(&action.sa_mask);
    // No other crash signal and no SIGPIPE (a peer of the simulated bus that goes
    // away) interrupts the frames.
    for (int other : CrashSignals)
        sigaddset(&action.sa_mask, other);
    sigaddset(&action.sa_mask, SIGPIPE);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    if (const int failed = TakeSignals(CrashSignals, PreviousHandling, [&action](int) { return action; })) {
        const std::string error =
            std::string("OutputsOffGuard: cannot handle ") + strsignal(failed) + ": " + std::strerror(errno);
        Armed.store(nullptr);
        throw std::runtime_error(error);
    }
    m_CrashSignalsTaken = true;
}

void OutputsOffGuard::Watch(const std::atomic<std::int64_t>& busySince, Clock now)
{
    // The watchdog takes no signal: they stay the main thread's, and a SIGPIPE its
    // writes may raise stays pending on it.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    m_Watchdog = std::thread([this, &busySince, now = std::move(now)] { RunWatchdog(busySince, now); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void OutputsOffGuard::RunWatchdog(const std::atomic<std::int64_t>& busySince, const Clock& now)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Stopping) {
        const std::int64_t next = Look(busySince.load(std::memory_order_relaxed), now());
        // The stamp's clock is CLOCK_MONOTONIC, the steady clock's.
        const std::chrono::steady_clock::time_point due{std::chrono::nanoseconds(next)};
        m_Wake.wait_until(lock, due, [this] { return m_Stopping; });
    }
}

std::int64_t OutputsOffGuard::Look(std::int64_t busySince, std::int64_t now) noexcept
{
    if (busySince == 0)
        return now + StallNanoseconds;
    const std::int64_t stalled = busySince + StallNanoseconds;
    if (now < stalled)
        return stalled;
    if (m_WrittenFor.exchange(busySince) != busySince) {
        WriteFrames();
        ++m_Stalls;
        SelfPipe::Poke(m_Noticed.WriteEnd());
    }
    return now + StallNanoseconds;
}

void OutputsOffGuard::WriteArmedFrames() noexcept
{
    // Counted before the guard is looked up: the destructor, which disarms before it
    // looks at the count, either finds this writer or is not found by it.
    ++ArmedUsers;
    if (const OutputsOffGuard* guard = Armed.load())
        guard->WriteFrames();
    --ArmedUsers;
}

void OutputsOffGuard::EndWithArmedFrames() noexcept
{
    LinCAN::HoldSends();
    WriteArmedFrames();
}

void OutputsOffGuard::StopWithArmedFrames() noexcept
{
    LinCAN::PutPortsAtZero(&WriteArmedFrames);
}

void OutputsOffGuard::WriteFrames() const noexcept
{
    const std::size_t set = PinLive();
    const std::vector<can_frame>& frames = m_Sets[set];
    if (!frames.empty())
        m_Bus->SendUrgently(frames.data(), frames.size());
    Unpin(set);
}

void OutputsOffGuard::OnStallNoticed()
{
    unsigned char stall = 0;
    while (m_Noticed.Take(stall)) {
    }
    const unsigned seen = m_Stalls.load();
    if (seen == m_StallsLogged)
        return;
    kit::Log::Error("Outputs off: the main loop did not run for more than 1 s; every output port was set to 0 until "
                    "it ran again (%u port frames, %u stalls so far)",
                    static_cast<unsigned>(PreparedFrames()), seen);
    m_StallsLogged = seen;
}
