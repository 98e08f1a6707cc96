#pragma once

#include "CoreData/ITimer.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/Timestamped.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace coredata::test {

class VirtualClock;

// A truck driving at a set speed, as the speedometer controller sees it: on a timer
// of the virtual clock it writes, once per sample period, either the hub's 16-bit
// pulse counter "SpeedoFeedbackCnts" (wrapping at 65536) or the J1939 wheel speed
// "J1939_WSpeed" in whole km/h, each stamped with the clock's time. A sample may reach
// the program late (lateMs): its counts are the ones of its period, and it is written,
// and stamped, that many milliseconds later.
//
//   VirtualClock clock;
//   SpeedSource truck(clock, SpeedSource::Kind::Pulses, 36.0, 100, 3600.0);
//   clock.Advance(1000);     // ten samples, 36 pulses
//   truck.SetSpeed(0.0);     // standing from the next sample on
class SpeedSource {
public:
    enum class Kind { Pulses, J1939 };

    // The first sample is written one period after construction.
    SpeedSource(VirtualClock& clock, Kind kind, double kph, int periodMs, double pulsesPerKm,
                std::uint16_t startCount = 0);
    SpeedSource(const SpeedSource&) = delete;
    SpeedSource& operator=(const SpeedSource&) = delete;
    ~SpeedSource();

    void SetSpeed(double kph) { kph_ = kph; }
    double Speed() const { return kph_; }
    // Writes one sample now, outside the timer (the clock does not move).
    void WriteSample();
    // The pulse counter as last written (Pulses only).
    std::uint16_t Counter() const { return counter_; }
    // Samples written so far.
    int Samples() const { return samples_; }

    // How late the nth sample (from 0) reaches the program, below the period; none
    // when empty.
    std::function<int(int)> lateMs;

private:
    VirtualClock& clock_;
    const Kind kind_;
    double kph_;
    const int periodMs_;
    const double pulsesPerKm_;
    double pulses_ = 0.0; // pulses not yet counted, below 1
    std::uint16_t counter_;
    int samples_ = 0;
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> item_;
    std::shared_ptr<CoreData::ITimer> timer_;
    std::shared_ptr<CoreData::ITimer> late_; // writes a late sample
    int lateValue_ = 0;
};

} // namespace coredata::test
