#pragma once

#include "CAN/CanMessage.h"
#include "CAN/Interfaces/DummyICANBus.h"
#include "CAN/J1939Ids.h"
#include "CoreData/ITimer.h"
#include "CoreData/TimerFactory.h"
#include "support/VirtualClock.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace coredata::test {

// The engine sending a parameter group every 100 ms from source address 0, stamped
// with the clock, read by the J1939 reader from a bus without hardware: the
// wheel-based speed (CCVS1) at whole km/h, or other traffic. The times of its frames
// are kept.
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
    }
    ~J1939Engine() { timer_->handler = nullptr; }
    J1939Engine(const J1939Engine&) = delete;
    J1939Engine& operator=(const J1939Engine&) = delete;

    void Send()
    {
        frame_.m_Timestamp = clock_.Now();
        bus_->m_FramesToReceive.push(frame_);
        bus_->OnReady();
        sentMs.push_back(clock_.NowMilliseconds());
    }
    // When the last frame was sent, in the clock's milliseconds; -1 before the first.
    std::int64_t LastSentMs() const { return sentMs.empty() ? -1 : sentMs.back(); }

    std::vector<std::int64_t> sentMs;

private:
    VirtualClock& clock_;
    std::shared_ptr<kit::Interfaces::CAN::DummyICANBus> bus_;
    CanMessage frame_;
    std::shared_ptr<CoreData::ITimer> timer_ = CoreData::TimerFactory::Make(PeriodMs, true);
};

} // namespace coredata::test
