#include "CoreData/DBus/TimerQueue.h"

#include "CoreData/DBus/LoopWatch.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace CoreData::DBus {

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

std::int64_t ToNanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * NanosecondsPerSecond + t.tv_nsec;
}

std::int64_t NowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return ToNanoseconds(now);
}

// The queues by loop. A queue lives as long as a timer holds it; an entry whose
// queue has gone, or whose loop has (a new loop may take the same address), is
// replaced.
std::map<::DBus::DefaultMainLoop*, std::weak_ptr<TimerQueue>>& Queues()
{
    static std::map<::DBus::DefaultMainLoop*, std::weak_ptr<TimerQueue>> queues;
    return queues;
}

} // namespace

std::shared_ptr<TimerQueue> TimerQueue::For(::DBus::DefaultMainLoop& loop)
{
    auto& queues = Queues();
    for (auto it = queues.begin(); it != queues.end();)
        it = it->second.expired() ? queues.erase(it) : std::next(it);
    std::weak_ptr<TimerQueue>& slot = queues[&loop];
    if (auto queue = slot.lock(); queue && !queue->IsInert())
        return queue;
    auto queue = std::make_shared<TimerQueue>(loop);
    slot = queue;
    return queue;
}

TimerQueue::TimerQueue(::DBus::DefaultMainLoop& loop)
{
    const int descriptor = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
    try {
        watch_ = std::make_unique<LoopWatch>(loop, descriptor, true, [this] { Ready(); });
    } catch (...) {
        close(descriptor);
        throw;
    }
}

TimerQueue::~TimerQueue() = default;

bool TimerQueue::IsInert() const
{
    return watch_->Descriptor() < 0;
}

std::uint64_t TimerQueue::NewEntry()
{
    return nextEntry_++;
}

void TimerQueue::Schedule(std::uint64_t entry, const timespec& due, Client& client)
{
    Cancel(entry);
    const std::int64_t at = ToNanoseconds(due);
    queue_.emplace(Key{at, entry}, &client);
    scheduled_[entry] = Scheduled{at, ++armings_};
    Arm();
}

// The descriptor is left as it is: waking for nothing once costs less than a
// call for every timer that is switched off.
void TimerQueue::Cancel(std::uint64_t entry)
{
    auto it = scheduled_.find(entry);
    if (it == scheduled_.end())
        return;
    queue_.erase(Key{it->second.due, entry});
    scheduled_.erase(it);
}

// Sets the descriptor to the earliest due time unless it already expires no later.
void TimerQueue::Arm()
{
    if (inPass_ || queue_.empty())
        return;
    const int descriptor = watch_->Descriptor();
    if (descriptor < 0)
        return;
    const std::int64_t first = queue_.begin()->first.first;
    if (armedAt_ >= 0 && armedAt_ <= first)
        return;
    itimerspec setting{};
    setting.it_value.tv_sec = static_cast<time_t>(first / NanosecondsPerSecond);
    setting.it_value.tv_nsec = static_cast<long>(first % NanosecondsPerSecond);
    if (first <= 0)
        setting.it_value.tv_nsec = 1; // zero would disarm
    timerfd_settime(descriptor, TFD_TIMER_ABSTIME, &setting, nullptr);
    armedAt_ = first;
}

std::uint64_t TimerQueue::AddInput(int descriptor, std::function<void()> read)
{
    inputs_.push_back(Input{nextInput_, descriptor, std::move(read)});
    return nextInput_++;
}

void TimerQueue::RemoveInput(std::uint64_t input)
{
    for (auto it = inputs_.begin(); it != inputs_.end(); ++it)
        if (it->id == input) {
            inputs_.erase(it);
            return;
        }
}

void TimerQueue::ReadInputs()
{
    if (inputs_.empty())
        return;
    polled_.clear();
    pollIds_.clear();
    for (const Input& input : inputs_) {
        polled_.push_back(pollfd{input.descriptor, POLLIN, 0});
        pollIds_.push_back(input.id);
    }
    if (poll(polled_.data(), polled_.size(), 0) <= 0)
        return;
    for (std::size_t i = 0; i < polled_.size(); ++i) {
        if (polled_[i].revents == 0)
            continue;
        // An input read before may have removed this one.
        for (const Input& input : inputs_)
            if (input.id == pollIds_[i]) {
                const std::function<void()> read = input.read; // `read` may remove the input
                read();
                break;
            }
    }
}

void TimerQueue::Ready()
{
    // A handler may drop the last timer, and with it this queue.
    const std::shared_ptr<TimerQueue> self = shared_from_this();
    std::uint64_t expirations = 0;
    if (read(watch_->Descriptor(), &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations))
        armedAt_ = -1;

    const std::int64_t now = NowNanoseconds();
    std::vector<std::pair<Key, std::uint64_t>> due; // with the arming the pass saw
    for (auto it = queue_.begin(); it != queue_.end() && it->first.first <= now; ++it)
        due.emplace_back(it->first, scheduled_[it->first.second].arming);

    struct Pass {
        TimerQueue& queue;
        explicit Pass(TimerQueue& q) : queue(q) { queue.inPass_ = true; }
        ~Pass()
        {
            queue.inPass_ = false;
            queue.Arm();
        }
    } pass(*this);
    for (const auto& [key, arming] : due) {
        // Also when the pass was held up between two timers.
        ReadInputs();
        auto found = queue_.find(key);
        if (found == queue_.end() || scheduled_[key.second].arming != arming)
            continue;
        Client* client = found->second;
        queue_.erase(found);
        scheduled_.erase(key.second);
        client->Expired();
    }
}

} // namespace CoreData::DBus
