/*
 * Builds the vehicle speed frame and has a timer send it, reading the current speed at each tick.
 */
#include "tools/canopen-node-sim/J1939Vehicle.h"

#include "CAN/J1939Ids.h"
#include "CoreData/TimerFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace canopensim {

namespace {

const std::uint32_t Priority = 6;
const std::uint32_t EngineAddress = 0x00;
// 0xFAFF: the largest value that is a speed; from 0xFB00 up it is an error or "not
// available" indicator.
const double MaxSpeedCount = 0xFAFF;

} // namespace

J1939Vehicle::J1939Vehicle(Send send, std::function<double()> speedKph)
    : m_Timer(CoreData::TimerFactory::Make(PeriodMilliseconds, true))
{
    m_Timer->handler = [send = std::move(send), speed = std::move(speedKph)](CoreData::ITimer&) {
        send(SpeedFrame(speed()));
    };
}

J1939Vehicle::~J1939Vehicle()
{
    // Clearing the handler drops the captured send and speed functions along with it.
    m_Timer->handler = nullptr;
}

CanMessage J1939Vehicle::SpeedFrame(double speedKph)
{
    CanMessage frame;
    frame.m_Id = (Priority << 26) | (J1939Ids::Ccvs1Pgn << 8) | EngineAddress;
    std::fill(std::begin(frame.m_Data), std::end(frame.m_Data), 0xFF);
    // The speed is counted in 1/256 km/h and clamped to 0..0xFAFF; NaN and infinities become 0.
    const double held = std::isfinite(speedKph) ? std::clamp(speedKph * 256.0, 0.0, MaxSpeedCount) : 0.0;
    // For example, 50 km/h gives 12800 = 0x3200, so byte 1 is 00 and byte 2 is 32.
    const long count = std::lround(held);
    frame.m_Data[1] = static_cast<unsigned char>(count & 0xFF);
    frame.m_Data[2] = static_cast<unsigned char>(count >> 8);
    frame.m_Length = 8;
    return frame;
}

} // namespace canopensim
