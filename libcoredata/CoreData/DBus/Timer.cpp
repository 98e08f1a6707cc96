/*
 * Runs one timer on its loop's shared TimerQueue. Construction attaches it to the queue of the
 * chosen loop and enables it. Enabling sets the due time one interval from now on the monotonic
 * clock and schedules it, and disabling cancels it. When the queue finds it due, Expired schedules
 * a repeating timer again, or disables a one-shot one, and then calls the handler.
 */
#include "CoreData/DBus/Timer.h"

#include "CoreData/DBus/StandaloneDataClient.h"

#include <dbus-c++/dispatcher.h>
#include <dbus-c++/eventloop.h>
#include <stdexcept>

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
    // A zero or negative interval keeps the time unchanged, so such a timer is due at once.
    if (milliseconds <= 0)
        return t;
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // One carry is enough, since each part is below a second: 0.9 s plus 250 ms gives 1.15 s,
    // which becomes 0.15 s and one more second.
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

Timer::~Timer()
{
    // Cancelling an entry that is not scheduled does nothing, so this also holds for a disabled
    // timer.
    if (queue_)
        queue_->Cancel(entry_);
}

void Timer::Attach(::DBus::DefaultMainLoop& loop)
{
    queue_ = TimerQueue::For(loop);
    entry_ = queue_->NewEntry();
    SetEnabled(true);
}

bool Timer::IsEnabled() const
{
    return enabled_;
}

void Timer::SetEnabled(bool on)
{
    // Enabling a timer that is already on restarts its interval from now; disabling it twice does
    // nothing.
    if (!on && !enabled_)
        return;
    enabled_ = on;
    if (on) {
        due_ = Plus(Now(), interval_);
        queue_->Schedule(entry_, due_, *this);
    } else {
        queue_->Cancel(entry_);
    }
}

int Timer::Interval() const
{
    return interval_;
}

void Timer::SetInterval(int milliseconds)
{
    interval_ = milliseconds;
    // A running timer takes the new interval at once, counted from now.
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

// Called by the queue, which has taken the timer out already.
void Timer::Expired()
{
    if (!enabled_)
        return;
    if (repeat_) {
        // Keep the period's phase; a period missed entirely is not made up for.
        timespec now = Now();
        due_ = Plus(due_, interval_);
        // E.g. interval 100 and due 1000 give 1100 next; if it is already 1250, the next due time
        // is 1350.
        if (NotAfter(due_, now))
            due_ = Plus(now, interval_);
        queue_->Schedule(entry_, due_, *this);
    } else {
        enabled_ = false;
    }
    // A copy, so that the handler may destroy the timer, and with it the original.
    Handler call = handler;
    if (call)
        call(*this);
}

} // namespace CoreData::DBus
