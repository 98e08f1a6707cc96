/*
 * Accumulates the elapsed clock time and the travelled distance since the last logged record.
 * Speed samples convert pulse deltas to kilometres with the latest pulses-per-kilometre value.
 * FillRecord copies both totals into a record and starts a new interval.
 */
#include "Control/supervision/SystemStateLogger.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <utility>

timespec AccumulateElapsedTime(const timespec& now, const timespec& last, timespec& accumulated)
{
    accumulated = accumulated + (now - last);
    // Returns now so the caller stores it as the start of the next interval.
    return now;
}

SystemStateLogger::SystemStateLogger(std::shared_ptr<ITimeProvider> clock)
    : m_Clock(std::move(clock)),
      m_Speed(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("CookedSpeedoCnts", false)),
      m_PulsesPerDistanceItem(CoreData::Factory::latest()->Get<double>("SpeedoPulsePerDist"))
{
    m_LastTime = m_Clock->Now();
    m_LastSample = m_Speed->Read();
    m_LastCount = static_cast<std::uint16_t>(m_LastSample.value);
    m_PulsesPerDistance = m_PulsesPerDistanceItem->Read();
    m_Speed->changed = [this](CoreData::Datum<CoreData::Timestamped<int>>&, const CoreData::Timestamped<int>& sample) {
        OnSpeedoCounts(sample);
    };
    m_PulsesPerDistanceItem->changed = [this](CoreData::Datum<double>&, const double& value) { OnPulsesPerDistance(value); };
}

SystemStateLogger::~SystemStateLogger()
{
    m_Speed->changed = nullptr;
    m_PulsesPerDistanceItem->changed = nullptr;
}

// Example: 500 pulses at 2000 pulses per km add 0.25 km; a later calibration change does not
// rescale distance already counted.
void SystemStateLogger::OnSpeedoCounts(const CoreData::Timestamped<int>& sample)
{
    m_LastSample = sample;
    const auto count = static_cast<std::uint16_t>(sample.value);
    // The same 16-bit wrap bridging as the counter: 65530 then 4 adds 10 pulses.
    const auto delta = static_cast<std::uint16_t>(count - m_LastCount);
    m_LastCount = count;
    // An uncalibrated speedometer measures no distance rather than an infinite one.
    if (m_PulsesPerDistance > 0.0)
        m_AccumulatedDistance += delta / m_PulsesPerDistance;
}

void SystemStateLogger::OnPulsesPerDistance(double pulsesPerKm)
{
    m_PulsesPerDistance = pulsesPerKm;
}

void SystemStateLogger::UpdateElapsedTime()
{
    m_LastTime = AccumulateElapsedTime(m_Clock->Now(), m_LastTime, m_AccumulatedTime);
}

void SystemStateLogger::FillRecord(CoreData::DataLoggingSystemState& record)
{
    UpdateElapsedTime();
    PeekRecord(record);
    // Zeroed only after the copy, so each record holds exactly the interval since the previous
    // FillRecord.
    m_AccumulatedTime = {0, 0};
    m_AccumulatedDistance = 0.0;
}

void SystemStateLogger::PeekRecord(CoreData::DataLoggingSystemState& record) const
{
    // Nothing is reset or updated here, so the time shown reaches only as far as the last
    // UpdateElapsedTime or FillRecord.
    record.delta_system_time_ts = m_AccumulatedTime;
    record.delta_system_distance_km = m_AccumulatedDistance;
}
