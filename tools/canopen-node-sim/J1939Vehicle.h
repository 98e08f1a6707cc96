#pragma once

#include "CAN/CanMessage.h"
#include "CoreData/ITimer.h"

#include <functional>
#include <memory>

namespace canopensim {

// The truck's engine on the vehicle bus: every 100 ms it sends the wheel-based vehicle
// speed in cruise control / vehicle speed 1 (group 65265, priority 6, source address 0),
// 1/256 km/h per bit in data bytes 1 and 2 (counted from 0), least significant first;
// the other bytes say "not available". Its timer comes from CoreData::TimerFactory.
class J1939Vehicle {
public:
    using Send = std::function<void(const CanMessage&)>;

    static const int PeriodMilliseconds = 100;

    // The speed (km/h) is asked for at each frame.
    J1939Vehicle(Send send, std::function<double()> speedKph);
    ~J1939Vehicle();
    J1939Vehicle(const J1939Vehicle&) = delete;
    J1939Vehicle& operator=(const J1939Vehicle&) = delete;

    // The frame for the speed, held to 0 .. 250.99 km/h (anything else that is not a
    // number: 0).
    static CanMessage SpeedFrame(double speedKph);

private:
    std::shared_ptr<CoreData::ITimer> m_Timer;
};

} // namespace canopensim
