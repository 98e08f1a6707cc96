#pragma once

#include "app/SelfPipe.h"
#include "CoreData/IWatch.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <linux/can.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LinCAN;
class SystemModuleList;

// Sets every output module's ports to 0 on the bus where the orderly way out
// (OutputsOffAtEnd) cannot run:
// - a crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, which abort and
//   std::terminate raise): its handler writes the frames and the process then ends as
//   the signal ends it by default (core dump and exit status kept);
// - a main loop that does not come back to its wait for StallNanoseconds (a store call
//   that does not return, a handler that blocks): a watchdog thread writes the frames
//   once for that pass. When the loop runs again its node mappings send their port
//   frames as ever (every port message at least every 300 ms), so the valves follow
//   the controllers again; the watchdog writes nothing for a pass that has ended, and the
//   loop's first pass after a stall logs it.
//
// The frames (PortsOffVisitor) are prepared on the loop's thread, at the construction
// and by Refresh whenever the modules' messages may have changed; the handler and the
// watchdog only read them and write them with the bus's urgent path
// (LinCAN::SendUrgently): no allocation, no lock, no log line. A writer pins the set it
// writes; a Refresh fills a set that is neither the one given out nor pinned, so that a
// write always sends one whole set, however many refreshes come meanwhile.
//
// The watchdog reads the loop's "busy since" stamp (MainLoop::BusySince): an idle loop
// is never a stall, and the loop pays nothing but the stamp. It wakes about once a
// second and never wakes the loop, except once after a stall.
class OutputsOffGuard {
public:
    // CLOCK_MONOTONIC in nanoseconds, as MainLoop stamps.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t StallNanoseconds = 1000000000;

    // Prepares the frames of the modules' mappings built so far. Needs the default main
    // loop (the watch that logs a stall).
    OutputsOffGuard(std::shared_ptr<SystemModuleList> modules, std::shared_ptr<LinCAN> bus);
    // Stops the watchdog and gives the crash signals back their earlier handling; waits
    // for a write of the frames under way on another thread (WriteArmedFrames) to end.
    ~OutputsOffGuard();
    OutputsOffGuard(const OutputsOffGuard&) = delete;
    OutputsOffGuard& operator=(const OutputsOffGuard&) = delete;

    // Prepares the frames afresh from the modules (the loop's thread only), and tells the
    // bus its port frames (LinCAN::SetPortFrames): once a stop holds the ports at 0, the
    // bus sends them with every port at 0 only.
    void Refresh();
    // The frames prepared now.
    std::size_t PreparedFrames() const;

    // Takes the crash signals; one guard at a time holds them. Throws std::runtime_error
    // when another one does or a handler cannot be set.
    void TakeCrashSignals();
    // Starts the watchdog thread over the loop's stamp (which must outlive the guard),
    // with the clock of the stamp.
    void Watch(const std::atomic<std::int64_t>& busySince, Clock now);

    // One look of the watchdog at a stamp at a time: writes the frames when the pass
    // busy since then has been busy for StallNanoseconds and they were not written for
    // it yet. Returns the time of the next look. The watchdog thread's step, open to
    // tests that play the clock.
    std::int64_t Look(std::int64_t busySince, std::int64_t now) noexcept;
    // Passes that stalled so far.
    unsigned Stalls() const { return m_Stalls.load(); }

    // The frames of the guard that holds the crash signals, if any; async-signal-safe.
    // A guard that is being destroyed waits until a write of its frames has ended.
    static void WriteArmedFrames() noexcept;
    // The last resort of a stop that is forced (StopSignals): no frame the program's
    // main thread may still send goes out after this (LinCAN::HoldSends), then the
    // armed frames go; so the ports' last command from this process is 0.
    // Async-signal-safe.
    static void EndWithArmedFrames() noexcept;
    // The work of a stop signal, in its handler (StopSignals' work at the first signal):
    // from now on the bus sends the port frames with every port at 0 only, and the armed
    // frames go at once (LinCAN::PutPortsAtZero), so that the ports are at 0 at the
    // signal whatever the main thread waits for (a store call to a data store that does
    // not answer). Async-signal-safe.
    static void StopWithArmedFrames() noexcept;

private:
    void WriteFrames() const noexcept;
    // The set given out now, pinned against refreshes until Unpin.
    std::size_t PinLive() const noexcept;
    void Unpin(std::size_t set) const noexcept;
    void RunWatchdog(const std::atomic<std::int64_t>& busySince, const Clock& now);
    void OnStallNoticed();

    std::shared_ptr<SystemModuleList> m_Modules;
    std::shared_ptr<LinCAN> m_Bus;
    // One set given out, one a writer may still be sending, one to fill.
    static constexpr std::size_t SetCount = 3;
    std::vector<can_frame> m_Sets[SetCount];
    std::atomic<std::size_t> m_Live{0};
    mutable std::atomic<unsigned> m_Writers[SetCount] = {};

    // The stamp of the pass whose stall was written, 0 for none.
    std::atomic<std::int64_t> m_WrittenFor{0};
    std::atomic<unsigned> m_Stalls{0};
    SelfPipe m_Noticed{"OutputsOffGuard"};
    std::shared_ptr<CoreData::IWatch> m_NoticeWatch;
    unsigned m_StallsLogged = 0;

    bool m_CrashSignalsTaken = false;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stopping = false;
    std::thread m_Watchdog;
};
