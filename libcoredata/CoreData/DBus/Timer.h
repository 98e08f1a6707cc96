#pragma once

#include "CoreData/DBus/TimerQueue.h"
#include "CoreData/ITimer.h"

#include <cstdint>
#include <ctime>
#include <memory>

namespace DBus {
class DefaultMainLoop;
}

namespace CoreData::DBus {

class StandaloneDataClient;

// A timer in the process's main loop (the contract is in CoreData/ITimer.h). All
// timers of a loop share one monotonic timer descriptor through the loop's
// TimerQueue, so their periods are exact, a program may make as many as it likes,
// and a disabled or destroyed timer costs the loop nothing. Most code makes timers
// through CoreData::TimerFactory so that tests can run them on a virtual clock.
class Timer : public ITimer, private TimerQueue::Client {
public:
    // A timer in the loop of the bus library's default dispatcher, which must be a
    // DBus::DefaultMainLoop (std::runtime_error otherwise).
    Timer(int intervalMilliseconds, bool repeat);
    // A timer in the loop of the given client.
    Timer(int intervalMilliseconds, bool repeat, StandaloneDataClient& client);
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool IsEnabled() const override;
    void SetEnabled(bool on) override;
    int Interval() const override;
    void SetInterval(int milliseconds) override;
    bool IsRepeating() const override;
    void SetRepeating(bool on) override;

private:
    void Attach(::DBus::DefaultMainLoop& loop);
    void Expired() override;

    int interval_;
    bool repeat_;
    bool enabled_ = false;
    timespec due_{};
    std::shared_ptr<TimerQueue> queue_;
    std::uint64_t entry_ = 0;
};

} // namespace CoreData::DBus
