/*
 * Keeps a speed item fed from a repeating timer. Each tick calls WriteSample, which turns the
 * speed into either an accumulating 16-bit pulse counter or rounded km/h and stamps it with the
 * virtual clock. The sample is written at once, or later through a one-shot timer when lateMs asks
 * for a delay.
 */
#include "support/SpeedSource.h"

#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include <cmath>

namespace coredata::test {

SpeedSource::SpeedSource(VirtualClock& clock, Kind kind, double kph, int periodMs, double pulsesPerKm,
                         std::uint16_t startCount)
    : clock_(clock),
      kind_(kind),
      kph_(kph),
      periodMs_(periodMs),
      pulsesPerKm_(pulsesPerKm),
      counter_(startCount),
      item_(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>(
          kind == Kind::Pulses ? "SpeedoFeedbackCnts" : "J1939_WSpeed", false)),
      timer_(CoreData::TimerFactory::Make(periodMs, true))
{
    timer_->handler = [this](CoreData::ITimer&) { WriteSample(); };
}

SpeedSource::~SpeedSource()
{
    // Drops the handlers that capture this, so neither timer can reach the destroyed object
    // through them.
    timer_->handler = nullptr;
    if (late_)
        late_->handler = nullptr;
}

void SpeedSource::WriteSample()
{
    CoreData::Timestamped<int> sample;
    sample.stamp = clock_.Now();
    if (kind_ == Kind::Pulses) {
        // Pulses in one period are km/h x pulses/km x ms / 3,600,000. For example, 36 km/h, 3600
        // pulses/km and 100 ms give 3.6, so 3 are counted and 0.6 is carried.
        pulses_ += kph_ * pulsesPerKm_ * periodMs_ / 3600000.0;
        const double whole = std::floor(pulses_);
        pulses_ -= whole;
        // The whole pulses are taken mod 65536 and the sum is narrowed to 16 bits, so the counter
        // wraps as the hub's does.
        counter_ = static_cast<std::uint16_t>(counter_ + static_cast<unsigned>(std::fmod(whole, 65536.0)));
        sample.value = counter_;
    } else {
        sample.value = static_cast<int>(std::lround(kph_));
    }
    const int late = lateMs ? lateMs(samples_) : 0;
    ++samples_;
    if (late <= 0) {
        item_->Write(sample);
        return;
    }
    lateValue_ = sample.value;
    // The value is held in lateValue_ and stamped only when the one-shot timer fires, so its stamp
    // is late by the same amount.
    late_ = CoreData::TimerFactory::Make(late, false);
    late_->handler = [this](CoreData::ITimer&) { item_->Write(CoreData::Timestamped<int>{lateValue_, clock_.Now()}); };
}

} // namespace coredata::test
