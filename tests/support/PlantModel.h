#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Timestamped.h"
#include "VirtualClock.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace coredata::test {

// A hydraulic motor with a feedback sensor, for closed-loop tests: at a duty of d %
// it turns out gain x d / 100 x the full-scale counts per minute, optionally
// reaching a new duty through a first-order lag. Sample runs it from the previous
// sample to the clock's now at the duty the duty item reads, then writes its 16-bit
// counter, stamped with the clock's now, to the counter item.
//
//   PlantModel plant(clock, controller.currentPercentage, controller.feedback, 25000, 0.8);
//   clock.Advance(100);
//   plant.Sample();
class PlantModel {
public:
    using Counter = std::shared_ptr<CoreData::Datum<CoreData::Timestamped<int>>>;

    PlantModel(VirtualClock& clock, std::shared_ptr<CoreData::Datum<double>> duty, Counter counter,
               double fullScaleCountsPerMinute, double gain, double lagMilliseconds = 0.0,
               std::uint16_t startCount = 0)
        : m_Clock(clock), m_Duty(std::move(duty)), m_Counter(std::move(counter)),
          m_FullScale(fullScaleCountsPerMinute), m_Gain(gain), m_Lag(lagMilliseconds), m_Total(startCount),
          m_Last(clock.NowMilliseconds())
    {
    }

    void Sample()
    {
        Run();
        CoreData::Timestamped<int> sample;
        sample.value = static_cast<int>(static_cast<std::uint16_t>(static_cast<std::int64_t>(std::floor(m_Total))));
        sample.stamp = m_Clock.Now();
        m_Counter->Write(sample);
    }

    // Runs the motor from the previous sample (or run) to the clock's now at the duty the
    // duty item reads, without a sample: before a new duty takes over.
    void Run()
    {
        const std::int64_t now = m_Clock.NowMilliseconds();
        const double dt = static_cast<double>(now - m_Last);
        m_Last = now;
        const double duty = m_Duty->Read();
        // Duty-milliseconds over the interval, with the effective duty lagging behind.
        double dutyTime = duty * dt;
        if (m_Lag > 0.0) {
            const double decay = std::exp(-dt / m_Lag);
            dutyTime += (m_Effective - duty) * m_Lag * (1.0 - decay);
            m_Effective = duty + (m_Effective - duty) * decay;
        } else {
            m_Effective = duty;
        }
        m_Total += m_Gain * m_FullScale / 60000.0 * dutyTime / 100.0;
    }

    // Counts turned out so far, without the 16-bit wrap.
    double Total() const { return m_Total; }

    // The counter jumps by `counts`, the motor turning on as it did.
    void Jump(double counts) { m_Total += counts; }

private:
    VirtualClock& m_Clock;
    std::shared_ptr<CoreData::Datum<double>> m_Duty;
    Counter m_Counter;
    double m_FullScale;
    double m_Gain;
    double m_Lag;
    double m_Total;
    double m_Effective = 0.0;
    std::int64_t m_Last;
};

} // namespace coredata::test
