#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Enumeration.h"
#include "CoreData/Enumerations.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/Timestamped.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>

// Skip sanding: granular spreading in alternating stretches, a configured distance on
// ("Config_SkipOnDistance_m"), then a distance off ("Config_SkipOffDistance_m"),
// measured in speedometer pulses. "Skipping" is true in the off stretches, and the
// augers drive their output to 0 meanwhile. Active only while skip mode is configured
// and switched on and granular is not manual; an auger starting from off while the
// other is off restarts the pattern with an on stretch.
class SkipSandingSupervisor {
public:
    SkipSandingSupervisor();
    ~SkipSandingSupervisor();
    SkipSandingSupervisor(const SkipSandingSupervisor&) = delete;
    SkipSandingSupervisor& operator=(const SkipSandingSupervisor&) = delete;

    int OnPulses() const { return m_OnPulses; }
    int OffPulses() const { return m_OffPulses; }

private:
    void UpdateOnPulses();
    void UpdateOffPulses();
    void OnSpeedCounts();
    void OnAugerControlState(ControlState state);
    void OnTowPlowAugerControlState(ControlState state);
    void Restart();
    int Pulses(double metres);

    int m_OnPulses = 0;
    int m_OffPulses = 0;
    int m_Accumulated = 0;
    int m_LastMainState = 0;
    int m_LastTowPlowState = 0;
    std::uint16_t m_LastCount = 0;
    std::uint16_t m_LastDelta = 0;

    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_Speed;
    std::shared_ptr<CoreData::Datum<bool>> m_Enabled;
    std::shared_ptr<CoreData::Datum<double>> m_PulsesPerKm;
    std::shared_ptr<CoreData::Datum<double>> m_OnDistance;
    std::shared_ptr<CoreData::Datum<double>> m_OffDistance;
    std::shared_ptr<CoreData::Datum<bool>> m_GranularManual;
    std::shared_ptr<CoreData::Datum<bool>> m_SkipModeActive;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Skipping;
    std::shared_ptr<Enumeration<ControlState>> m_AugerState;
    std::shared_ptr<Enumeration<ControlState>> m_TowPlowAugerState;
};
