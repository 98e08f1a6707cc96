/*
 * Timers made through the factory while a VirtualClock lives are VirtualTimers. Each one enters
 * the clock's shared State under a creation id and leaves it in its destructor. Run keeps picking
 * the earliest timer due by the target, moves the clock to its due time and fires, in one round,
 * every timer due at that instant. The rounds go in due, id and arming order. Each arming takes a
 * fresh number from State, so a timer that is re-armed or disabled during a round is skipped there
 * and waits for its new due time. While stalled, only timers marked KeepRunning fire, and at the
 * end the clock rests at the target.
 */
#include "support/VirtualClock.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace coredata::test {

namespace {

class VirtualTimer;

} // namespace

// Held by shared_ptr in the clock, in the factory's maker and in every timer, so a timer that
// outlives the clock still erases itself from a live map.
struct VirtualClock::State {
    std::int64_t now = 0;
    std::uint64_t nextId = 0;
    // One counter for all timers; each ArmAt takes the next value, so no two armings share a
    // number.
    std::uint64_t armings = 0;
    // Holds no ownership; the destructor's erase keeps only live timers here.
    std::map<std::uint64_t, VirtualTimer*> timers; // by creation order
};

namespace {

class VirtualTimer : public CoreData::ITimer {
public:
    // id_ is read through state_ after the move, which works only because state_ is declared, and
    // so initialised, before id_.
    VirtualTimer(std::shared_ptr<VirtualClock::State> state, int interval, bool repeat)
        : state_(std::move(state)), id_(state_->nextId++), interval_(interval), repeat_(repeat)
    {
        state_->timers[id_] = this;
        // A new timer starts enabled, due one interval from now: made at 40 ms with interval 100,
        // it is due at 140.
        SetEnabled(true);
    }
    ~VirtualTimer() override { state_->timers.erase(id_); }

    bool IsEnabled() const override { return enabled_; }
    // Enabling again restarts the period from now. Disabling leaves due_ as it is, but MayFire
    // then skips the timer.
    void SetEnabled(bool on) override
    {
        enabled_ = on;
        if (on)
            ArmAt(state_->now + std::max(interval_, 0));
    }
    int Interval() const override { return interval_; }
    // While enabled, a new interval restarts the period from now rather than from the last firing.
    void SetInterval(int milliseconds) override
    {
        interval_ = milliseconds;
        if (enabled_)
            ArmAt(state_->now + std::max(interval_, 0));
    }
    bool IsRepeating() const override { return repeat_; }
    void SetRepeating(bool on) override { repeat_ = on; }

    std::int64_t Due() const { return due_; }
    std::uint64_t Arming() const { return arming_; }
    bool KeepsRunning() const { return keepsRunning_; }
    void KeepRunning() { keepsRunning_ = true; }

    void Fire()
    {
        // Late (after a stall), the next period starts now.
        const std::int64_t interval = std::max(interval_, 0);
        // On time, due 100 with interval 100 gives 200. After a stall to 1600, 200 is not past
        // 1600, so the next due is 1700, and a missed period fires once, not once per period.
        if (repeat_)
            ArmAt(due_ + interval > state_->now ? due_ + interval : state_->now + interval);
        else
            enabled_ = false;
        // The timer is re-armed or disabled before the call, so a handler that re-enables or
        // re-arms it sets the state that counts.
        Handler call = handler; // the handler may destroy the timer
        if (call)
            call(*this);
    }

private:
    // Run compares this number with the one it collected, which tells it the entry went stale
    // during the round.
    void ArmAt(std::int64_t due)
    {
        due_ = due;
        arming_ = ++state_->armings;
    }

    std::shared_ptr<VirtualClock::State> state_;
    std::uint64_t id_;
    int interval_;
    bool repeat_;
    bool enabled_ = false;
    bool keepsRunning_ = false;
    std::int64_t due_ = 0;
    std::uint64_t arming_ = 0;
};

// During a stall only timers marked KeepRunning may fire; otherwise every enabled one may.
bool MayFire(const VirtualTimer& timer, bool stalled) { return timer.IsEnabled() && (!stalled || timer.KeepsRunning()); }

// The timer that fires next (earliest due, then oldest), if any is due by the limit.
VirtualTimer* NextDue(const VirtualClock::State& state, std::int64_t limit, bool stalled)
{
    // The map runs in ascending id and only a strictly earlier due replaces the choice, so at
    // equal due times the oldest timer wins.
    VirtualTimer* next = nullptr;
    for (const auto& [id, timer] : state.timers)
        if (MayFire(*timer, stalled) && timer->Due() <= limit && (!next || timer->Due() < next->Due()))
            next = timer;
    return next;
}

} // namespace

VirtualClock::VirtualClock() : state_(std::make_shared<State>())
{
    // The maker captures the shared State, not this, so timers it makes never point at the clock
    // object.
    previous_ = CoreData::TimerFactory::SetMaker([state = state_](int interval, bool repeat) {
        return std::make_shared<VirtualTimer>(state, interval, repeat);
    });
}

VirtualClock::~VirtualClock()
{
    // Timers made earlier keep running on the State; only new timers come from the previous maker.
    CoreData::TimerFactory::SetMaker(std::move(previous_));
}

void VirtualClock::Advance(std::int64_t milliseconds) { Run(milliseconds, false); }

void VirtualClock::Stall(std::int64_t milliseconds) { Run(milliseconds, true); }

void VirtualClock::KeepRunning(const CoreData::ITimer& timer)
{
    // The timer is found by its address among the live timers of this clock.
    for (const auto& [id, made] : state_->timers)
        if (made == &timer) {
            made->KeepRunning();
            return;
        }
    throw std::logic_error("VirtualClock: the timer was not made on this clock");
}

void VirtualClock::Run(std::int64_t milliseconds, bool stalled)
{
    State& state = *state_;
    // A negative amount counts as 0, so Advance(0) fires only what is already due, such as timers
    // left late by a stall.
    const std::int64_t target = state.now + std::max<std::int64_t>(milliseconds, 0);
    int roundsAtThisInstant = 0;
    while (VirtualTimer* first = NextDue(state, target, stalled)) {
        // Time only moves forward; a late timer fires at the current time, not at its older due
        // time.
        if (first->Due() > state.now) {
            state.now = first->Due();
            roundsAtThisInstant = 0;
        }
        // A repeating timer with interval <= 0 re-arms at this same instant on every round, so
        // only this count stops the loop.
        if (++roundsAtThisInstant > 100000)
            throw std::logic_error("VirtualClock: a timer keeps firing without letting time move on");
        // One round: every timer due now, as armed before the round began.
        std::vector<std::tuple<std::int64_t, std::uint64_t, std::uint64_t>> round; // due, id, arming
        for (const auto& [id, timer] : state.timers)
            if (MayFire(*timer, stalled) && timer->Due() <= state.now)
                round.emplace_back(timer->Due(), id, timer->Arming());
        // The tuples sort by due time first, then id, which is creation order.
        std::sort(round.begin(), round.end());
        for (const auto& [due, id, arming] : round) {
            auto it = state.timers.find(id);
            // An earlier handler in this round may have destroyed, disabled or re-armed this
            // timer; any of these makes the entry stale.
            if (it != state.timers.end() && it->second->IsEnabled() && it->second->Arming() == arming)
                it->second->Fire();
        }
    }
    // Once nothing is due by the target, the clock jumps there even if no timer fired.
    state.now = target;
}

std::int64_t VirtualClock::NowMilliseconds() const
{
    return state_->now;
}

timespec VirtualClock::Now()
{
    // 2500 ms gives 2 s and 500000000 ns.
    return timespec{static_cast<time_t>(state_->now / 1000), static_cast<long>(state_->now % 1000) * 1000000L};
}

int VirtualClock::LiveTimers() const
{
    return static_cast<int>(state_->timers.size());
}

int VirtualClock::EnabledTimers() const
{
    return static_cast<int>(std::count_if(state_->timers.begin(), state_->timers.end(),
                                          [](const auto& entry) { return entry.second->IsEnabled(); }));
}

} // namespace coredata::test
