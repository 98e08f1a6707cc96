#pragma once

#include "CAN/CanMessage.h"
#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Ids.h"
#include "CoreData/ITimer.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace coredata::test {

// The engine sending a parameter group every 100 ms from source address 0, stamped
// with the time it reached the bus, read by the J1939 reader from a bus without
// hardware: the wheel-based speed (CCVS1) at whole km/h, or other traffic. The times
// of its frames are kept. The engine is outside the program: it goes on sending while
// the program stalls (VirtualClock::Stall), and while `held` its frames wait on the bus
// unread, as they do for a program that is held up, until Release. While `silent` it
// sends nothing (the vehicle's bus fell silent); its speed may change at any time.
class J1939Engine {
public:
    static constexpr int PeriodMs = 100;

    J1939Engine(VirtualClock& clock, std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> bus, unsigned kph,
                std::uint32_t pgn = J1939Ids::Ccvs1Pgn)
        : clock_(clock), bus_(std::move(bus))
    {
        frame_.m_Id = (6u << 26) | (pgn << 8);
        frame_.m_Length = 8;
        for (auto& byte : frame_.m_Data)
            byte = 0xFF;
        frame_.m_Data[1] = 0;
        frame_.m_Data[2] = static_cast<std::uint8_t>(kph);
        timer_->handler = [this](CoreData::ITimer&) { Send(); };
        clock_.KeepRunning(*timer_);
    }
    ~J1939Engine()
    {
        timer_->handler = nullptr;
        if (late_)
            late_->handler = nullptr;
    }
    J1939Engine(const J1939Engine&) = delete;
    J1939Engine& operator=(const J1939Engine&) = delete;

    void Send()
    {
        if (silent) {
            late_.reset();
            return;
        }
        const int late = lateMs ? lateMs(sentMs.size()) : 0;
        if (late > 0 && !late_) {
            late_ = CoreData::TimerFactory::Make(late, false);
            clock_.KeepRunning(*late_);
            late_->handler = [this](CoreData::ITimer&) { Send(); };
            return;
        }
        late_.reset();
        const timespec now = clock_.Now();
        frame_.m_Timestamp =
            NanosecondsToTimespec(TimespecToNanoseconds(now) - (reachedEarlyNs ? reachedEarlyNs(sentMs.size()) : 0));
        bus_->m_FramesToReceive.push(frame_);
        sent.push_back(frame_.m_Timestamp);
        sentMs.push_back(clock_.NowMilliseconds());
        sentKph.push_back(Speed());
        if (!held)
            bus_->OnReady();
    }
    // The program reads what waits on the bus.
    void Release()
    {
        held = false;
        bus_->OnReady();
    }
    // The wheel speed of the frames from the next one on, in whole km/h.
    void SetSpeed(unsigned kph) { frame_.m_Data[2] = static_cast<std::uint8_t>(kph); }
    unsigned Speed() const { return frame_.m_Data[2]; }
    // When the last frame was sent, in the clock's milliseconds; -1 before the first.
    std::int64_t LastSentMs() const { return sentMs.empty() ? -1 : sentMs.back(); }

    std::vector<std::int64_t> sentMs;
    // The frames' time stamps: when they reached the bus.
    std::vector<timespec> sent;
    // The wheel speed each frame carried.
    std::vector<unsigned> sentKph;
    bool held = false;
    bool silent = false;
    // How long before the clock's millisecond the nth frame reached the bus (below
    // 1 ms): the bus stamps frames to the nanosecond.
    std::function<long(std::size_t)> reachedEarlyNs;
    // How late the nth frame (from 0) reaches the bus, below the period; none when empty.
    std::function<int(std::size_t)> lateMs;

private:
    VirtualClock& clock_;
    std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> bus_;
    CanMessage frame_;
    std::shared_ptr<CoreData::ITimer> timer_ = CoreData::TimerFactory::Make(PeriodMs, true);
    std::shared_ptr<CoreData::ITimer> late_; // sends a late frame
};

} // namespace coredata::test
