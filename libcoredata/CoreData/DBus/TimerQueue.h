#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <utility>
#include <vector>

namespace DBus {
class DefaultMainLoop;
}

namespace CoreData::DBus {

class LoopWatch;

// Every timer of one main loop, kept in order of due time behind one monotonic
// timer descriptor, which is set to the earliest due time. However many timers a
// program makes, they cost the loop one descriptor and one watch.
//
// A pass, when the descriptor expires, fires the timers that were due when it began,
// in order of due time and, at equal times, in the order in which their entries were
// made, reading the inputs that wait (see AddInput) before each one. A timer
// scheduled while the pass runs waits for the next pass, even when it is due at once
// (an interval <= 0). Once the loop is gone, the queue keeps its books and nothing
// fires any more.
class TimerQueue : public std::enable_shared_from_this<TimerQueue> {
public:
    // What the queue calls at a timer's due time, after taking the timer out of
    // the queue.
    class Client {
    public:
        virtual void Expired() = 0;

    protected:
        ~Client() = default;
    };

    // The queue of that loop, made on first use and shared by its timers.
    static std::shared_ptr<TimerQueue> For(::DBus::DefaultMainLoop& loop);

    explicit TimerQueue(::DBus::DefaultMainLoop& loop);
    ~TimerQueue();
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;

    // A new entry; the client must cancel it before the client goes.
    std::uint64_t NewEntry();
    // Puts the entry in the queue at the due time (on the monotonic clock), in
    // place of its earlier due time if it had one.
    void Schedule(std::uint64_t entry, const timespec& due, Client& client);
    void Cancel(std::uint64_t entry);

    // An input that a pass reads, when it is readable, before each timer it fires:
    // whatever came in while the loop was held up (a stopped process, a handler that
    // blocked, also between two timers of the pass) is taken in before a timer can
    // judge it missing, whatever the order in which the loop's own pass would call the
    // watches. `read` is called without
    // arguments; the client removes the input before `read` becomes invalid, also
    // from inside `read`.
    std::uint64_t AddInput(int descriptor, std::function<void()> read);
    void RemoveInput(std::uint64_t input);

private:
    using Key = std::pair<std::int64_t, std::uint64_t>; // due in ns, entry

    struct Scheduled {
        std::int64_t due;
        std::uint64_t arming; // tells a rescheduled entry from the one a pass saw
    };

    bool IsInert() const;
    void Ready();
    void Arm();
    void ReadInputs();

    struct Input {
        std::uint64_t id;
        int descriptor;
        std::function<void()> read;
    };

    std::unique_ptr<LoopWatch> watch_;
    std::map<Key, Client*> queue_;
    std::map<std::uint64_t, Scheduled> scheduled_; // by entry
    std::uint64_t nextEntry_ = 0;
    std::uint64_t armings_ = 0;
    std::int64_t armedAt_ = -1; // the descriptor's expiry in ns, -1 when not set
    bool inPass_ = false;
    std::vector<Input> inputs_;
    std::uint64_t nextInput_ = 0;
    // Kept between passes, so that a pass does not allocate.
    std::vector<pollfd> polled_;
    std::vector<std::uint64_t> pollIds_;
};

} // namespace CoreData::DBus
