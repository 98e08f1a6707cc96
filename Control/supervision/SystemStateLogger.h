#pragma once

#include "Control/model/IDataLogger.h"
#include "CoreData/Datum.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/Timestamped.h"

#include <cstdint>
#include <memory>

// Adds now - last to the accumulator and returns now.
timespec AccumulateElapsedTime(const timespec& now, const timespec& last, timespec& accumulated);

// The system's own share of the data-logging record: the time elapsed and the
// distance travelled (speedometer counts over "SpeedoPulsePerDist") since the last
// report.
class SystemStateLogger : public IDataLogger {
public:
    explicit SystemStateLogger(std::shared_ptr<ITimeProvider> clock);
    ~SystemStateLogger() override;
    SystemStateLogger(const SystemStateLogger&) = delete;
    SystemStateLogger& operator=(const SystemStateLogger&) = delete;

    void FillRecord(CoreData::DataLoggingSystemState& record) override;
    // The distance so far; the time as the last record left it (nothing).
    void PeekRecord(CoreData::DataLoggingSystemState& record) const override;

private:
    void OnSpeedoCounts(const CoreData::Timestamped<int>& sample);
    void OnPulsesPerDistance(double pulsesPerKm);
    void UpdateElapsedTime();

    std::shared_ptr<ITimeProvider> m_Clock;
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_Speed;
    std::shared_ptr<CoreData::Datum<double>> m_PulsesPerDistanceItem;
    std::uint16_t m_LastCount = 0;
    timespec m_LastTime{0, 0};
    timespec m_AccumulatedTime{0, 0};
    double m_AccumulatedDistance = 0.0;
    CoreData::Timestamped<int> m_LastSample;
    double m_PulsesPerDistance = 0.0;
};
