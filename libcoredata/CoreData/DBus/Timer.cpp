#include "CoreData/DBus/Timer.h"

#include "CoreData/DBus/LoopWatch.h"
#include "CoreData/DBus/StandaloneDataClient.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dbus-c++/dispatcher.h>
#include <dbus-c++/eventloop.h>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

namespace CoreData::DBus {

namespace {

timespec Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec Plus(timespec t, int milliseconds)
{
    if (milliseconds <= 0)
        return t;
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}

bool NotAfter(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

::DBus::DefaultMainLoop& DefaultLoop()
{
    auto* loop = dynamic_cast<::DBus::DefaultMainLoop*>(::DBus::default_dispatcher);
    if (!loop)
        throw std::runtime_error(
            "Cannot use a CoreData::DBus::Timer with a DBus dispatcher that is not derived from DBus::DefaultMainLoop.");
    return *loop;
}

} // namespace

Timer::Timer(int intervalMilliseconds, bool repeat) : interval_(intervalMilliseconds), repeat_(repeat)
{
    Attach(DefaultLoop());
}

Timer::Timer(int intervalMilliseconds, bool repeat, StandaloneDataClient& client)
    : interval_(intervalMilliseconds), repeat_(repeat)
{
    Attach(client.dispatcher);
}

Timer::~Timer() = default;

void Timer::Attach(::DBus::DefaultMainLoop& loop)
{
    int descriptor = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
    try {
        watch_ = std::make_unique<LoopWatch>(loop, descriptor, true, [this] { Expired(); });
    } catch (...) {
        close(descriptor);
        throw;
    }
    SetEnabled(true);
}

bool Timer::IsEnabled() const
{
    return enabled_;
}

void Timer::SetEnabled(bool on)
{
    if (!on && !enabled_)
        return;
    enabled_ = on;
    if (on)
        due_ = Plus(Now(), interval_);
    Arm();
}

int Timer::Interval() const
{
    return interval_;
}

void Timer::SetInterval(int milliseconds)
{
    interval_ = milliseconds;
    if (enabled_)
        SetEnabled(true);
}

bool Timer::IsRepeating() const
{
    return repeat_;
}

void Timer::SetRepeating(bool on)
{
    repeat_ = on;
}

// Sets the descriptor to expire at due_ while enabled, or disarms it. Re-arming also
// clears an expiry that the loop has seen but not yet delivered. Once the loop has
// gone, the descriptor is closed and its number may be another's: nothing is done.
void Timer::Arm()
{
    const int descriptor = watch_->Descriptor();
    if (descriptor < 0)
        return;
    itimerspec setting{};
    if (enabled_) {
        setting.it_value = due_;
        if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
            setting.it_value.tv_nsec = 1; // zero would disarm
    }
    timerfd_settime(descriptor, enabled_ ? TFD_TIMER_ABSTIME : 0, &setting, nullptr);
    watch_->SetEnabled(enabled_);
}

void Timer::Expired()
{
    std::uint64_t expirations = 0;
    if (read(watch_->Descriptor(), &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        return; // disarmed or re-armed since the loop polled
    if (!enabled_)
        return;
    if (repeat_) {
        // Keep the period's phase; a period missed entirely is not made up for.
        timespec now = Now();
        due_ = Plus(due_, interval_);
        if (NotAfter(due_, now))
            due_ = Plus(now, interval_);
    } else {
        enabled_ = false;
    }
    Arm();
    // A copy, so that the handler may destroy the timer, and with it the original.
    Handler call = handler;
    if (call)
        call(*this);
}

} // namespace CoreData::DBus
